// A window's pixels: RGBA32, row by row, bytes in memory order red, green,
// blue, alpha, and the painter that writes them. The screen has no alpha, so
// every written pixel is opaque.
#ifndef KIT_INTERFACE_FRAME_BUFFER_H
#define KIT_INTERFACE_FRAME_BUFFER_H

#include <vector>

#include <GraphicsDefs.h>

#include "interface/Region.h"

namespace kit {

// Pixel memory of its own, mapped from the kernel: a window's pixels are
// megabytes, and a buffer of 1 MiB or more asks for huge pages, so that
// filling it first costs a fault or two, not one for each 4 KiB.
class PixelMemory {
public:
	PixelMemory() = default;
	PixelMemory(const PixelMemory&) = delete;
	PixelMemory& operator=(const PixelMemory&) = delete;
	~PixelMemory();

	// Bytes of the given value; false (and empty) when the memory cannot be
	// had.
	bool Assign(size_t size, uint8 value);
	void Swap(PixelMemory& other);
	uint8* Data() const { return fData; }
	bool Empty() const { return fSize == 0; }

private:
	uint8* fData = NULL;
	size_t fSize = 0;
	// What is mapped, from fData: the size rounded up to whole pages.
	size_t fMapped = 0;
};

class FrameBuffer {
public:
	FrameBuffer() : fWidth(0), fHeight(0) {}

	// Sides and the area are bounded (32 Mi pixels, 128 MiB: an 8K screen
	// whole); a window larger than that shows its top left part.
	static const int32 kMaxSide = 16384;
	static const int64 kMaxPixels = 32 << 20;

	// Keeps what lies inside both sizes; new pixels are white.
	void Resize(int32 width, int32 height);
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	int32 BytesPerRow() const { return fWidth * 4; }
	IntRect Frame() const { return IntRect(0, 0, fWidth - 1, fHeight - 1); }
	const uint8* Bits() const { return fPixels.Empty() ? NULL : fPixels.Data(); }
	uint8* PixelAt(int32 x, int32 y) { return fPixels.Data() + ((size_t)y * fWidth + x) * 4; }
	rgb_color Pixel(int32 x, int32 y) const;

	status_t WritePNG(const char* path) const;

private:
	int32 fWidth;
	int32 fHeight;
	PixelMemory fPixels;
};

// How a shape is put on the pixels: the pattern picks the high or the low
// colour per pixel, the drawing mode combines it with what is there.
struct PaintState {
	rgb_color high;
	rgb_color low;
	drawing_mode mode;
	pattern pat;
	float penSize;
};

class Painter {
public:
	// Draws into `buffer`, never outside `clip` (window coordinates).
	Painter(FrameBuffer& buffer, const Region& clip, const PaintState& state);

	void FillRect(const IntRect& rect);
	void FillRegion(const Region& region);
	// Both end points are drawn; a pen wider than one pixel is a square
	// around each point of the line.
	void StrokeLine(int32 x0, int32 y0, int32 x1, int32 y1);
	void StrokeRect(const IntRect& rect);
	// Puts a coverage mask (one byte per pixel, rows stride bytes apart,
	// 255 fully covered, zero past the width) with its left top at the
	// point, in the high colour:
	// B_OP_COPY blends it over the low colour, B_OP_ALPHA over the pixels
	// by coverage times the high colour's alpha, every other mode over the
	// pixels by coverage. Uncovered pixels are left alone.
	void FillCoverage(int32 left, int32 top, int32 width, int32 height, int32 stride,
		const uint8* coverage);

	// Puts a colour picture (premultiplied RGBA, rows stride bytes apart)
	// with its left top at the point: B_OP_COPY over the low colour where it
	// has any alpha, every other mode over the pixels; B_OP_ALPHA scales it
	// by the high colour's alpha. Transparent pixels are left alone.
	void DrawColor(int32 left, int32 top, int32 width, int32 height, int32 stride,
		const uint8* rgba);

private:
	void PaintSpan(int32 y, int32 left, int32 right);
	void AddLine(Region& region, int32 x0, int32 y0, int32 x1, int32 y1) const;

	FrameBuffer& fBuffer;
	Region fClip;
	PaintState fState;
};

} // namespace kit

#endif
