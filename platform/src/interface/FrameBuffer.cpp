#include "interface/FrameBuffer.h"

#include <ByteOrder.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <vector>

namespace kit {

// Under AddressSanitizer the pixels are allocated, so that it sees their
// bounds (a mapping's rounding would hide an overrun).
#if defined(__SANITIZE_ADDRESS__)
#define KIT_PIXELS_ALLOCATED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_PIXELS_ALLOCATED 1
#endif
#endif

PixelMemory::~PixelMemory()
{
#ifdef KIT_PIXELS_ALLOCATED
	free(fData);
#else
	if (fData != NULL)
		munmap(fData, fMapped);
#endif
}

bool PixelMemory::Assign(size_t size, uint8 value)
{
	PixelMemory fresh;
#ifdef KIT_PIXELS_ALLOCATED
	if (size > 0) {
		fresh.fData = static_cast<uint8*>(malloc(size));
		if (fresh.fData == NULL)
			return false;
		fresh.fSize = fresh.fMapped = size;
		memset(fresh.fData, value, size);
	}
#else
	const size_t kHugePage = 2 << 20;
	const size_t kHugeFrom = 1 << 20;
	if (size > 0) {
		size_t page = (size_t)sysconf(_SC_PAGESIZE);
		bool huge = size >= kHugeFrom;
		size_t mapped = huge ? (size + kHugePage - 1) & ~(kHugePage - 1)
							 : (size + page - 1) & ~(page - 1);
		// A huge page starts on its own boundary: room to find one, and
		// what lies around it given back.
		size_t asked = huge ? mapped + kHugePage : mapped;
		void* at = mmap(NULL, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (at == MAP_FAILED)
			return false;
		uint8* start = static_cast<uint8*>(at);
		if (huge) {
			uint8* aligned = reinterpret_cast<uint8*>(
				((uintptr_t)start + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1));
			if (aligned > start)
				munmap(start, aligned - start);
			if (start + asked > aligned + mapped)
				munmap(aligned + mapped, start + asked - (aligned + mapped));
			start = aligned;
			// Only a wish: without transparent huge pages it is 4 KiB pages.
			madvise(start, mapped, MADV_HUGEPAGE);
		}
		fresh.fData = start;
		fresh.fSize = size;
		fresh.fMapped = mapped;
		// Fresh pages are zeros: only another value is written.
		if (value != 0)
			memset(start, value, size);
	}
#endif
	Swap(fresh);
	return true;
}

void PixelMemory::Swap(PixelMemory& other)
{
	std::swap(fData, other.fData);
	std::swap(fSize, other.fSize);
	std::swap(fMapped, other.fMapped);
}

void FrameBuffer::Resize(int32 width, int32 height)
{
	width = width < 0 ? 0 : (width > kMaxSide ? kMaxSide : width);
	height = height < 0 ? 0 : (height > kMaxSide ? kMaxSide : height);
	if ((int64)width * height > kMaxPixels)
		height = (int32)(kMaxPixels / width);
	if (width == fWidth && height == fHeight)
		return;
	PixelMemory pixels;
	if (!pixels.Assign((size_t)width * height * 4, 255)) {
		// No memory for the new size: the window keeps no pixels rather
		// than failing in the kit.
		width = 0;
		height = 0;
	}
	int32 keepWidth = width < fWidth ? width : fWidth;
	int32 keepHeight = height < fHeight ? height : fHeight;
	for (int32 y = 0; y < keepHeight && keepWidth > 0; y++)
		memcpy(pixels.Data() + (size_t)y * width * 4, fPixels.Data() + (size_t)y * fWidth * 4,
			keepWidth * 4);
	fPixels.Swap(pixels);
	fWidth = width;
	fHeight = height;
}

rgb_color FrameBuffer::Pixel(int32 x, int32 y) const
{
	if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
		return make_color(0, 0, 0, 0);
	const uint8* p = fPixels.Data() + ((size_t)y * fWidth + x) * 4;
	return make_color(p[0], p[1], p[2], p[3]);
}

// #pragma mark - Painter

Painter::Painter(FrameBuffer& buffer, const Region& clip, const PaintState& state)
	: fBuffer(buffer), fClip(clip), fState(state)
{
	fClip.IntersectWith(buffer.Frame());
}

static inline uint8 clamp_channel(int value)
{
	return value < 0 ? 0 : (value > 255 ? 255 : (uint8)value);
}

void Painter::PaintSpan(int32 y, int32 left, int32 right)
{
	const rgb_color high = fState.high;
	const rgb_color low = fState.low;
	const uint8 row = fState.pat.data[y & 7];
	// Solid copies, the common case, are plain stores of one pixel value.
	if ((row == 0xff || row == 0x00)
		&& (fState.mode == B_OP_COPY
			|| (fState.mode == B_OP_OVER && row == 0xff && high != B_TRANSPARENT_COLOR))) {
		rgb_color color = row == 0xff ? high : low;
		uint8 value[4] = {color.red, color.green, color.blue, 255};
		uint32 pixel;
		memcpy(&pixel, value, 4);
		uint8* p = fBuffer.PixelAt(left, y);
		for (int32 x = left; x <= right; x++, p += 4)
			memcpy(p, &pixel, 4);
		return;
	}
	for (int32 x = left; x <= right; x++) {
		bool useHigh = (row >> (7 - (x & 7))) & 1;
		rgb_color source = useHigh ? high : low;
		uint8* p = fBuffer.PixelAt(x, y);
		switch (fState.mode) {
		case B_OP_COPY:
			p[0] = source.red;
			p[1] = source.green;
			p[2] = source.blue;
			break;
		case B_OP_OVER:
			if (!useHigh || high == B_TRANSPARENT_COLOR)
				continue;
			p[0] = source.red;
			p[1] = source.green;
			p[2] = source.blue;
			break;
		case B_OP_ERASE:
			if (!useHigh)
				continue;
			p[0] = low.red;
			p[1] = low.green;
			p[2] = low.blue;
			break;
		case B_OP_INVERT:
			if (!useHigh)
				continue;
			p[0] = 255 - p[0];
			p[1] = 255 - p[1];
			p[2] = 255 - p[2];
			break;
		case B_OP_ADD:
			p[0] = clamp_channel(p[0] + source.red);
			p[1] = clamp_channel(p[1] + source.green);
			p[2] = clamp_channel(p[2] + source.blue);
			break;
		case B_OP_SUBTRACT:
			p[0] = clamp_channel(p[0] - source.red);
			p[1] = clamp_channel(p[1] - source.green);
			p[2] = clamp_channel(p[2] - source.blue);
			break;
		case B_OP_BLEND:
			p[0] = (p[0] + source.red) / 2;
			p[1] = (p[1] + source.green) / 2;
			p[2] = (p[2] + source.blue) / 2;
			break;
		case B_OP_MIN:
			p[0] = p[0] < source.red ? p[0] : source.red;
			p[1] = p[1] < source.green ? p[1] : source.green;
			p[2] = p[2] < source.blue ? p[2] : source.blue;
			break;
		case B_OP_MAX:
			p[0] = p[0] > source.red ? p[0] : source.red;
			p[1] = p[1] > source.green ? p[1] : source.green;
			p[2] = p[2] > source.blue ? p[2] : source.blue;
			break;
		case B_OP_SELECT: {
			rgb_color here = make_color(p[0], p[1], p[2]);
			rgb_color h = make_color(high.red, high.green, high.blue);
			rgb_color l = make_color(low.red, low.green, low.blue);
			if (here == h) {
				p[0] = low.red;
				p[1] = low.green;
				p[2] = low.blue;
			} else if (here == l) {
				p[0] = high.red;
				p[1] = high.green;
				p[2] = high.blue;
			}
			break;
		}
		case B_OP_ALPHA: {
			if (!useHigh)
				continue;
			int a = source.alpha;
			p[0] = (uint8)((source.red * a + p[0] * (255 - a) + 127) / 255);
			p[1] = (uint8)((source.green * a + p[1] * (255 - a) + 127) / 255);
			p[2] = (uint8)((source.blue * a + p[2] * (255 - a) + 127) / 255);
			break;
		}
		}
		p[3] = 255;
	}
}

void Painter::FillRegion(const Region& region)
{
	for (const IntRect& shape : region.Rects()) {
		for (const IntRect& allowed : fClip.Rects()) {
			IntRect part = shape & allowed;
			if (!part.IsValid())
				continue;
			for (int32 y = part.top; y <= part.bottom; y++)
				PaintSpan(y, part.left, part.right);
		}
	}
}

void Painter::FillRect(const IntRect& rect)
{
	FillRegion(Region(rect));
}

static int32 pen_width(float penSize)
{
	int32 width = round_coordinate(penSize);
	return width < 1 ? 1 : (width > 4096 ? 4096 : width);
}

void Painter::AddLine(Region& region, int32 x0, int32 y0, int32 x1, int32 y1) const
{
	// Only for lines along an axis: one rectangle, however wide the pen.
	int32 width = pen_width(fState.penSize);
	int32 before = (width - 1) / 2;
	int32 after = width - 1 - before;
	IntRect shape((x0 < x1 ? x0 : x1) - before, (y0 < y1 ? y0 : y1) - before,
		(x0 > x1 ? x0 : x1) + after, (y0 > y1 ? y0 : y1) + after);
	region.Include(shape & fClip.Frame());
}

void Painter::StrokeLine(int32 x0, int32 y0, int32 x1, int32 y1)
{
	if (fClip.IsEmpty())
		return;
	if (x0 == x1 || y0 == y1) {
		Region shape;
		AddLine(shape, x0, y0, x1, y1);
		FillRegion(shape);
		return;
	}

	int32 width = pen_width(fState.penSize);
	int32 before = (width - 1) / 2;
	int32 after = width - 1 - before;
	IntRect reach = fClip.Frame();
	// Points whose pen square can touch the clip; the walk ends once the
	// line has left them again (a line never comes back into a rectangle).
	IntRect near(reach.left - after, reach.top - after, reach.right + before,
		reach.bottom + before);
	// A wide pen's squares overlap: they are gathered in a mask first, so
	// that every pixel is painted once whatever the drawing mode.
	// A line far longer than the clip is cut to it first (Liang-Barsky), so
	// that a stray coordinate cannot make a walk of millions of steps. The
	// pixels on screen may then differ by one from the uncut line's.
	int64 span = (int64)(near.right - near.left) + (near.bottom - near.top) + 2;
	int64 length = std::max(std::llabs((int64)x1 - x0), std::llabs((int64)y1 - y0));
	if (length > 4 * span) {
		double t0 = 0, t1 = 1;
		double ox = x0, oy = y0, vx = (double)x1 - x0, vy = (double)y1 - y0;
		const double edges[4][2] = {{-vx, ox - (near.left - 1)}, {vx, (near.right + 1) - ox},
			{-vy, oy - (near.top - 1)}, {vy, (near.bottom + 1) - oy}};
		for (const auto& edge : edges) {
			if (edge[0] == 0) {
				if (edge[1] < 0)
					return;
				continue;
			}
			double t = edge[1] / edge[0];
			if (edge[0] < 0)
				t0 = std::max(t0, t);
			else
				t1 = std::min(t1, t);
		}
		if (t0 > t1)
			return;
		int32 cx0 = (int32)llround(ox + t0 * vx), cy0 = (int32)llround(oy + t0 * vy);
		int32 cx1 = (int32)llround(ox + t1 * vx), cy1 = (int32)llround(oy + t1 * vy);
		x0 = cx0;
		y0 = cy0;
		x1 = cx1;
		y1 = cy1;
		if (x0 == x1 || y0 == y1) {
			Region shape;
			AddLine(shape, x0, y0, x1, y1);
			FillRegion(shape);
			return;
		}
	}

	std::vector<uint8> mask;
	int32 maskWidth = reach.right - reach.left + 1;
	if (width > 1)
		mask.assign((size_t)maskWidth * (reach.bottom - reach.top + 1), 0);

	int64 dx = x1 > x0 ? (int64)x1 - x0 : (int64)x0 - x1;
	int64 dy = y1 > y0 ? (int64)y1 - y0 : (int64)y0 - y1;
	int32 sx = x0 < x1 ? 1 : -1;
	int32 sy = y0 < y1 ? 1 : -1;
	int64 error = dx - dy;
	int32 x = x0;
	int32 y = y0;
	bool entered = false;
	while (true) {
		if (near.Contains(x, y)) {
			entered = true;
			if (width == 1) {
				if (fClip.Contains(x, y))
					PaintSpan(y, x, x);
			} else {
				IntRect square = IntRect(x - before, y - before, x + after, y + after) & reach;
				for (int32 row = square.top; row <= square.bottom; row++) {
					uint8* line = &mask[(size_t)(row - reach.top) * maskWidth];
					for (int32 column = square.left; column <= square.right; column++)
						line[column - reach.left] = 1;
				}
			}
		} else if (entered) {
			break;
		}
		if (x == x1 && y == y1)
			break;
		int64 twice = 2 * error;
		if (twice > -dy) {
			error -= dy;
			x += sx;
		}
		if (twice < dx) {
			error += dx;
			y += sy;
		}
	}
	if (width == 1)
		return;
	for (const IntRect& allowed : fClip.Rects()) {
		for (int32 row = allowed.top; row <= allowed.bottom; row++) {
			const uint8* line = &mask[(size_t)(row - reach.top) * maskWidth];
			int32 column = allowed.left;
			while (column <= allowed.right) {
				if (line[column - reach.left] == 0) {
					column++;
					continue;
				}
				int32 start = column;
				while (column <= allowed.right && line[column - reach.left] != 0)
					column++;
				PaintSpan(row, start, column - 1);
			}
		}
	}
}

void Painter::StrokeRect(const IntRect& rect)
{
	if (!rect.IsValid())
		return;
	Region shape;
	AddLine(shape, rect.left, rect.top, rect.right, rect.top);
	AddLine(shape, rect.left, rect.bottom, rect.right, rect.bottom);
	AddLine(shape, rect.left, rect.top, rect.left, rect.bottom);
	AddLine(shape, rect.right, rect.top, rect.right, rect.bottom);
	FillRegion(shape);
}

// A pixel as a word, red in the low byte, whatever the host's byte order.
static inline uint32 load_pixel(const uint8* p)
{
	uint32 word;
	memcpy(&word, p, 4);
	return B_LENDIAN_TO_HOST_INT32(word);
}

static inline void store_pixel(uint8* p, uint32 word)
{
	word = B_HOST_TO_LENDIAN_INT32(word);
	memcpy(p, &word, 4);
}

// (over * amount + under * (255 - amount)) / 255 per channel, rounded, red
// and blue in one multiplication: exact for every 8-bit input, and no
// channel's sum reaches into the next.
static inline uint32 mix_pixel(uint32 under, uint32 overRedBlue, uint32 overGreen, uint32 amount)
{
	uint32 rest = 255 - amount;
	uint32 redBlue = (under & 0x00ff00ff) * rest + overRedBlue * amount + 0x00800080;
	redBlue = ((redBlue + ((redBlue >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
	uint32 green = ((under >> 8) & 0xff) * rest + overGreen * amount + 0x80;
	green = ((green + (green >> 8)) >> 8) & 0xff;
	return redBlue | (green << 8) | 0xff000000u;
}

#if defined(__SSE2__)
// Four pixels at once, with the same arithmetic as mix_pixel in 16-bit
// lanes. colour holds the high colour for two pixels, low the low one, in
// 16-bit lanes.
static inline void mix_four(uint8* p, const uint8* row, __m128i colour, __m128i low, uint32 scale,
	bool fromLow)
{
	const __m128i zero = _mm_setzero_si128();
	uint32 four;
	memcpy(&four, row, 4);
	__m128i amount = _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)four), zero);
	if (scale != 256)
		amount = _mm_srli_epi16(_mm_mullo_epi16(amount, _mm_set1_epi16((short)scale)), 8);
	__m128i pairs = _mm_unpacklo_epi16(amount, amount);
	__m128i amountLow = _mm_unpacklo_epi32(pairs, pairs);
	__m128i amountHigh = _mm_unpackhi_epi32(pairs, pairs);
	__m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
	__m128i underLow = _mm_unpacklo_epi8(pixels, zero);
	__m128i underHigh = _mm_unpackhi_epi8(pixels, zero);
	if (fromLow) {
		__m128i bareLow = _mm_cmpeq_epi16(amountLow, zero);
		__m128i bareHigh = _mm_cmpeq_epi16(amountHigh, zero);
		underLow = _mm_or_si128(_mm_and_si128(bareLow, underLow), _mm_andnot_si128(bareLow, low));
		underHigh = _mm_or_si128(_mm_and_si128(bareHigh, underHigh),
			_mm_andnot_si128(bareHigh, low));
	}
	const __m128i full = _mm_set1_epi16(255);
	const __m128i half = _mm_set1_epi16(128);
	auto mix = [&](__m128i under, __m128i amount) {
		__m128i value = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(colour, amount),
										  _mm_mullo_epi16(under, _mm_sub_epi16(full, amount))),
			half);
		return _mm_srli_epi16(_mm_add_epi16(value, _mm_srli_epi16(value, 8)), 8);
	};
	__m128i mixed = _mm_packus_epi16(mix(underLow, amountLow), mix(underHigh, amountHigh));
	mixed = _mm_or_si128(mixed, _mm_set1_epi32((int)0xff000000u));
	_mm_storeu_si128(reinterpret_cast<__m128i*>(p), mixed);
}
#endif

void Painter::FillCoverage(int32 left, int32 top, int32 width, int32 height, int32 stride,
	const uint8* coverage)
{
	if (width <= 0 || height <= 0 || stride < width)
		return;
	IntRect shape(left, top, left + width - 1, top + height - 1);
	if (!(shape & fClip.Frame()).IsValid())
		return;
	const rgb_color high = fState.high;
	const rgb_color low = fState.low;
	const bool fromLow = fState.mode == B_OP_COPY;
	// B_OP_ALPHA scales the coverage by the colour's alpha; 256 leaves it.
	const uint32 scale = fState.mode == B_OP_ALPHA ? high.alpha + (high.alpha >> 7) : 256;
	const uint32 overRedBlue = high.red | (uint32)high.blue << 16;
	const uint32 overGreen = high.green;
	const uint32 lowPixel = low.red | (uint32)low.green << 8 | (uint32)low.blue << 16;
#if defined(__SSE2__)
	const __m128i colour16 = _mm_setr_epi16(high.red, high.green, high.blue, 255, high.red,
		high.green, high.blue, 255);
	const __m128i low16 = _mm_setr_epi16(low.red, low.green, low.blue, 255, low.red, low.green,
		low.blue, 255);
#endif
	for (const IntRect& allowed : fClip.Rects()) {
		IntRect part = shape & allowed;
		if (!part.IsValid())
			continue;
		int32 count = part.right - part.left + 1;
		// A whole row runs on into its padding where the clip has room for
		// it: no coverage leaves those pixels as they are.
		if (part.left == shape.left && part.right == shape.right
			&& (int64)left + stride - 1 <= allowed.right)
			count = stride;
		for (int32 y = part.top; y <= part.bottom; y++) {
			const uint8* row = coverage + (size_t)(y - top) * stride + (part.left - left);
			uint8* p = fBuffer.PixelAt(part.left, y);
			// No branch on the coverage, which glyph edges make unpredictable:
			// no coverage mixes to the pixel as it is, full coverage to the
			// colour.
			int32 i = 0;
#if defined(__SSE2__)
			for (; i + 4 <= count; i += 4)
				mix_four(p + 4 * i, row + i, colour16, low16, scale, fromLow);
#endif
			for (; i < count; i++) {
				uint32 amount = (row[i] * scale) >> 8;
				uint32 under = fromLow && amount != 0 ? lowPixel : load_pixel(p + 4 * i);
				store_pixel(p + 4 * i, mix_pixel(under, overRedBlue, overGreen, amount));
			}
		}
	}
}

void Painter::DrawColor(int32 left, int32 top, int32 width, int32 height, int32 stride,
	const uint8* rgba)
{
	if (width <= 0 || height <= 0 || stride < width * 4)
		return;
	IntRect shape(left, top, left + width - 1, top + height - 1);
	if (!(shape & fClip.Frame()).IsValid())
		return;
	const bool fromLow = fState.mode == B_OP_COPY;
	const uint32 scale = fState.mode == B_OP_ALPHA ? fState.high.alpha + (fState.high.alpha >> 7)
												   : 256;
	const uint8 low[3] = {fState.low.red, fState.low.green, fState.low.blue};
	for (const IntRect& allowed : fClip.Rects()) {
		IntRect part = shape & allowed;
		if (!part.IsValid())
			continue;
		for (int32 y = part.top; y <= part.bottom; y++) {
			const uint8* from = rgba + (size_t)(y - top) * stride + (size_t)(part.left - left) * 4;
			uint8* p = fBuffer.PixelAt(part.left, y);
			for (int32 x = part.left; x <= part.right; x++, from += 4, p += 4) {
				uint32 alpha = (from[3] * scale) >> 8;
				if (alpha == 0)
					continue;
				for (int c = 0; c < 3; c++) {
					uint32 under = fromLow ? low[c] : p[c];
					uint32 over = (from[c] * scale) >> 8;
					p[c] = (uint8)std::min<uint32>(255, over + (under * (255 - alpha) + 127) / 255);
				}
				p[3] = 255;
			}
		}
	}
}

} // namespace kit
