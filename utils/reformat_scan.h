// The byte scans of the mail body reformatting. Each has a plain definition
// and, where SSE2 is there, a vector one beside it that gives the same
// answer; a build with KIT_PORTABLE takes the plain ones, and both pass the
// same tests.
#ifndef ORVET_UTILS_REFORMAT_SCAN_H
#define ORVET_UTILS_REFORMAT_SCAN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__) && !defined(KIT_PORTABLE)
#define REFORMAT_SSE2 1
#include <emmintrin.h>
#endif

namespace reformat_scan {

inline bool is_blank(unsigned char c)
{
	return c == ' ' || c == '\t';
}

// Copies p[0, 64) to out and returns where its line ends are: bit i of
// lineFeeds stands for p[i]; `returns` is not 0 when a CR is among them.
// One load serves both.
struct LineMasks {
	uint64_t lineFeeds;
	uint32_t returns;
};

inline LineMasks copy_block64(char* out, const char* p)
{
#ifdef REFORMAT_SSE2
	const __m128i lf = _mm_set1_epi8('\n');
	const __m128i cr = _mm_set1_epi8('\r');
	const __m128i* from = reinterpret_cast<const __m128i*>(p);
	__m128i* to = reinterpret_cast<__m128i*>(out);
	__m128i a = _mm_loadu_si128(from);
	__m128i b = _mm_loadu_si128(from + 1);
	__m128i c = _mm_loadu_si128(from + 2);
	__m128i d = _mm_loadu_si128(from + 3);
	_mm_storeu_si128(to, a);
	_mm_storeu_si128(to + 1, b);
	_mm_storeu_si128(to + 2, c);
	_mm_storeu_si128(to + 3, d);
	auto bits = [](__m128i v) {
		return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v)));
	};
	uint64_t lineFeeds = bits(_mm_cmpeq_epi8(a, lf)) | bits(_mm_cmpeq_epi8(b, lf)) << 16
		| bits(_mm_cmpeq_epi8(c, lf)) << 32 | bits(_mm_cmpeq_epi8(d, lf)) << 48;
	__m128i returns = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(b, cr)),
		_mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(d, cr)));
	return LineMasks{lineFeeds, static_cast<uint32_t>(_mm_movemask_epi8(returns))};
#else
	LineMasks masks = {0, 0};
	for (int i = 0; i < 64; i++) {
		out[i] = p[i];
		masks.lineFeeds |= static_cast<uint64_t>(p[i] == '\n') << i;
		masks.returns |= p[i] == '\r';
	}
	return masks;
#endif
}

// Moves p[1, 65) to p[0, 64): the rest of a block one byte back, in place
// and without a call. All of p[0, 65) must lie in the buffer.
inline void shift_back64(char* p)
{
#ifdef REFORMAT_SSE2
	__m128i* to = reinterpret_cast<__m128i*>(p);
	const __m128i* from = reinterpret_cast<const __m128i*>(p + 1);
	__m128i a = _mm_loadu_si128(from);
	__m128i b = _mm_loadu_si128(from + 1);
	__m128i c = _mm_loadu_si128(from + 2);
	__m128i d = _mm_loadu_si128(from + 3);
	_mm_storeu_si128(to, a);
	_mm_storeu_si128(to + 1, b);
	_mm_storeu_si128(to + 2, c);
	_mm_storeu_si128(to + 3, d);
#else
	memmove(p, p + 1, 64);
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

// Bit i set where p[i] is no blank and p[i + 1] is one, for i in [0, 32):
// the places a line may be broken after. Reads p[0, 33).
inline uint32_t break_points32(const unsigned char* p)
{
#ifdef REFORMAT_SSE2
	uint64_t blanks = blanks16(p) | blanks16(p + 16) << 16
		| static_cast<uint64_t>(is_blank(p[32])) << 32;
	return static_cast<uint32_t>(~blanks & blanks >> 1);
#else
	uint32_t mask = 0;
	for (int i = 0; i < 32; i++)
		mask |= static_cast<uint32_t>(!is_blank(p[i]) && is_blank(p[i + 1])) << i;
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

inline unsigned lowest_bit(uint64_t mask)
{
	return static_cast<unsigned>(__builtin_ctzll(mask));
}

inline unsigned highest_bit(uint32_t mask)
{
	return 31u - static_cast<unsigned>(__builtin_clz(mask));
}

} // namespace reformat_scan

#endif
