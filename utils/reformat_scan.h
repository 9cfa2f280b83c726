// The byte scans of the mail body reformatting. Each has a plain definition
// and, where SSE2 is there, a vector one beside it that gives the same
// answer; a build with KIT_PORTABLE takes the plain ones, and both pass the
// same tests.
#ifndef ORVET_UTILS_REFORMAT_SCAN_H
#define ORVET_UTILS_REFORMAT_SCAN_H

#include <stddef.h>
#include <stdint.h>

#if defined(__SSE2__) && !defined(KIT_PORTABLE)
#define REFORMAT_SSE2 1
#include <emmintrin.h>
#endif

namespace reformat_scan {

inline bool is_blank(unsigned char c)
{
	return c == ' ' || c == '\t';
}

// Bit i set where p[i] is the byte c, for p[0, 32).
inline uint32_t mask32(const char* p, char c)
{
#ifdef REFORMAT_SSE2
	const __m128i wanted = _mm_set1_epi8(c);
	__m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
	__m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
	return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted)))
		| static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted))) << 16;
#else
	uint32_t mask = 0;
	for (int i = 0; i < 32; i++)
		mask |= static_cast<uint32_t>(p[i] == c) << i;
	return mask;
#endif
}

// The places of the bytes the join looks at in p[0, 32), from one load.
struct JoinMasks {
	uint32_t lineFeeds;
	uint32_t returns;
	uint32_t quotes; // '>'
	uint32_t spaces; // ' ' only
};

inline JoinMasks join_masks32(const char* p)
{
#ifdef REFORMAT_SSE2
	__m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
	__m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
	auto places = [&](char c) {
		const __m128i wanted = _mm_set1_epi8(c);
		return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted)))
			| static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted))) << 16;
	};
	return JoinMasks{places('\n'), places('\r'), places('>'), places(' ')};
#else
	JoinMasks masks = {0, 0, 0, 0};
	for (int i = 0; i < 32; i++) {
		masks.lineFeeds |= static_cast<uint32_t>(p[i] == '\n') << i;
		masks.returns |= static_cast<uint32_t>(p[i] == '\r') << i;
		masks.quotes |= static_cast<uint32_t>(p[i] == '>') << i;
		masks.spaces |= static_cast<uint32_t>(p[i] == ' ') << i;
	}
	return masks;
#endif
}

// Bit i set where p[i] is a blank (space or tab), for p[0, 16).
inline uint32_t blanks16(const unsigned char* p)
{
#ifdef REFORMAT_SSE2
	__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
	__m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
		_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
	return static_cast<uint32_t>(_mm_movemask_epi8(blank));
#else
	uint32_t mask = 0;
	for (int i = 0; i < 16; i++)
		mask |= static_cast<uint32_t>(is_blank(p[i])) << i;
	return mask;
#endif
}

// Offset of the first LF or CR in p[0, n), or n.
inline size_t find_line_end(const unsigned char* p, size_t n)
{
	size_t i = 0;
#ifdef REFORMAT_SSE2
	const __m128i lf = _mm_set1_epi8('\n');
	const __m128i cr = _mm_set1_epi8('\r');
	for (; i + 16 <= n; i += 16) {
		__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
		int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
		if (mask != 0)
			return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
	}
#endif
	for (; i < n; i++) {
		if (p[i] == '\n' || p[i] == '\r')
			return i;
	}
	return n;
}

// Number of LF bytes in p[0, n).
inline size_t count_line_feeds(const char* p, size_t n)
{
	size_t count = 0;
	size_t i = 0;
#ifdef REFORMAT_SSE2
	const __m128i lf = _mm_set1_epi8('\n');
	const __m128i zero = _mm_setzero_si128();
	while (i + 16 <= n) {
		// Byte counters are summed at most 255 times before they are folded.
		__m128i counters = zero;
		size_t rounds = 0;
		for (; i + 16 <= n && rounds < 255; i += 16, rounds++) {
			__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
			counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(v, lf));
		}
		__m128i sums = _mm_sad_epu8(counters, zero);
		count += static_cast<size_t>(_mm_cvtsi128_si32(sums))
			+ static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
	}
#endif
	for (; i < n; i++)
		count += p[i] == '\n';
	return count;
}

// Index of the lowest and of the highest bit set; the mask is not 0.
inline unsigned lowest_bit(uint32_t mask)
{
	return static_cast<unsigned>(__builtin_ctz(mask));
}

inline unsigned highest_bit(uint32_t mask)
{
	return 31u - static_cast<unsigned>(__builtin_clz(mask));
}

} // namespace reformat_scan

#endif
