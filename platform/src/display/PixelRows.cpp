#include "display/PixelRows.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {

namespace {

	// Red and blue change places, alpha becomes opaque: the plain definition.
	void swap_red_blue(const uint8* source, uint8* target, int32 count)
	{
		for (int32 x = 0; x < count; x++) {
			target[0] = source[2];
			target[1] = source[1];
			target[2] = source[0];
			target[3] = 0xff;
			source += 4;
			target += 4;
		}
	}

	// The same, four pixels at a time where the processor has SSE2 (every
	// x86-64 one): a whole frame costs about a memcpy instead of four.
	void swap_red_blue_fast(const uint8* source, uint8* target, int32 count)
	{
		int32 x = 0;
#if defined(__SSE2__)
		const __m128i greenAlpha = _mm_set1_epi32((int)0xff00ff00u);
		const __m128i redBlue = _mm_set1_epi32(0x00ff00ff);
		const __m128i opaque = _mm_set1_epi32((int)0xff000000u);
		for (; x + 4 <= count; x += 4) {
			__m128i pixels = _mm_loadu_si128((const __m128i*)(source + (size_t)x * 4));
			__m128i rb = _mm_and_si128(pixels, redBlue);
			rb = _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16));
			__m128i out = _mm_or_si128(_mm_or_si128(_mm_and_si128(pixels, greenAlpha), rb), opaque);
			_mm_storeu_si128((__m128i*)(target + (size_t)x * 4), out);
		}
#endif
		swap_red_blue(source + (size_t)x * 4, target + (size_t)x * 4, count - x);
	}

} // namespace

void copy_pixel_rows(const uint8* from, int32 fromPitch, uint8* to, int32 toPitch, int32 width,
	int32 height, bool swapRedBlue)
{
	for (int32 y = 0; y < height; y++) {
		const uint8* source = from + (size_t)y * fromPitch;
		uint8* target = to + (size_t)y * toPitch;
		if (swapRedBlue)
			swap_red_blue_fast(source, target, width);
		else
			memcpy(target, source, (size_t)width * 4);
	}
}

} // namespace kit
