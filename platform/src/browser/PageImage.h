// Images a page carries inside itself: "data:" URLs of PNG, JPEG or GIF
// (its first frame), decoded into RGBA pixels with Debian's libpng, libjpeg
// and giflib. Nothing else is ever fetched or opened. The encoded bytes and
// the pixels are bounded, and the size in an image's header is checked
// before any pixel memory is taken, so a decompression bomb is refused.
#ifndef KIT_BROWSER_PAGE_IMAGE_H
#define KIT_BROWSER_PAGE_IMAGE_H

#include <stddef.h>

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace kit {

class PageImage {
public:
	static const size_t kMaxEncodedBytes = 8u << 20;
	static const int32 kMaxSide = 8192;
	static const int64 kMaxPixels = 16 << 20;
	// A progressive JPEG's scans: real pictures have about ten, and each
	// costs a pass over the whole picture.
	static const int32 kMaxScans = 500;
	static const int64 kMaxScanWork = 1 << 28; // scans times pixels

	PageImage() : fWidth(0), fHeight(0), fCost(0) {}

	// B_OK, B_UNSUPPORTED (not a data: URL of a known format), B_BAD_DATA
	// (broken bytes, or too many JPEG scans) or B_NO_MEMORY (past the
	// bounds, or more than maxPixels). A failed decode keeps no memory.
	status_t SetToDataURL(const char* url, int64 maxPixels = kMaxPixels);
	// The encoded image itself (PNG, JPEG or GIF, told by its signature).
	status_t SetToBytes(const uint8* bytes, size_t length, int64 maxPixels = kMaxPixels);

	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	// Row by row, bytes red, green, blue, alpha, not premultiplied.
	const uint8* Pixels() const { return fPixels.data(); }
	// The pixels the last decode took memory for, whether it succeeded or
	// not: what a page's budget is charged, so that broken pictures cannot
	// cost more than whole ones.
	int64 Cost() const { return fCost; }

private:
	status_t DecodePNG(const uint8* bytes, size_t length);
	status_t DecodeJPEG(const uint8* bytes, size_t length);
	status_t DecodeGIF(const uint8* bytes, size_t length);
	status_t Allocate(int64 width, int64 height);
	void Reset();

	int32 fWidth;
	int32 fHeight;
	int64 fCost;
	int64 fMaxPixels = kMaxPixels;
	std::vector<uint8> fPixels;
};

} // namespace kit

#endif
