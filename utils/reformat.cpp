// Reshaping mail bodies for replies: join paragraphs, wrap, quote.
//
// Each function is one forward pass that works a line at a time: the line
// end is found by a vector scan and the line is copied whole, so the cost per
// byte stays near that of memcpy. The results are byte for byte those of the
// byte-at-a-time walk the library has always described; the tests hold the
// examples of that walk.
#include "utils/reformat.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

inline bool
IsBlank(unsigned char c)
{
	return c == ' ' || c == '\t';
}

inline bool
IsContinuation(unsigned char c)
{
	return (c & 0xC0) == 0x80;
}

// A counted text is usable when its length is not negative and its bytes
// exist; a bad one is refused rather than read.
inline bool
ValidText(const char* text, const int32* length)
{
	return length != NULL && *length >= 0 && (*length == 0 || text != NULL);
}

// Offset of the first LF or CR in p[0, n), or n.
size_t
FindLineEnd(const unsigned char* p, size_t n)
{
	size_t i = 0;
#ifdef __SSE2__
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
size_t
CountLineFeeds(const char* p, size_t n)
{
	size_t count = 0;
	size_t i = 0;
#ifdef __SSE2__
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

// The join into a buffer of at least `length` bytes; returns the joined
// length. Every byte looked at has a successor, so the walk's pairs are
// taken from the first LF of a run.
size_t
JoinInto(const char* in, size_t length, char* out)
{
	size_t i = 0;
	size_t w = 0;
	while (i < length) {
		const void* found = memchr(in + i, '\n', length - i);
		size_t lf = found != NULL ? static_cast<size_t>(static_cast<const char*>(found) - in)
			: length;
		memcpy(out + w, in + i, lf - i);
		w += lf - i;
		if (lf >= length)
			break;
		if (lf == length - 1) {
			// A final LF has no successor and stays.
			out[w++] = '\n';
			break;
		}
		char next = in[lf + 1];
		if (next == '\n' || next == '>') {
			out[w++] = '\n';
			out[w++] = next;
			i = lf + 2;
			continue;
		}
		if (lf == 0 || in[lf - 1] != ' ')
			out[w++] = ' ';
		i = lf + 1;
	}
	return w;
}

} // namespace

char*
utils_rm_single_returns(const char* text, int32* length)
{
	if (!ValidText(text, length))
		return NULL;
	size_t size = static_cast<size_t>(*length);
	char* out = static_cast<char*>(malloc(size > 0 ? size : 1));
	if (out == NULL)
		return NULL;
	*length = static_cast<int32>(JoinInto(text, size, out));
	return out;
}

char*
utils_wrap(const char* text, int32* length, int32 min, int32 max)
{
	if (max < min || max <= 0 || min < 0)
		return NULL;
	if (!ValidText(text, length))
		return NULL;

	const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
	const size_t size = static_cast<size_t>(*length);
	const size_t lowest = static_cast<size_t>(min);
	const size_t widest = static_cast<size_t>(max);

	char* out = static_cast<char*>(malloc(size + 5));
	if (out == NULL)
		return NULL;
	// The result length follows the counting rule: one more per break, one
	// less per skipped byte. Only hard breaks lengthen the text, so only
	// they use up the headroom.
	int64 outLength = static_cast<int64>(size);
	int32 headroom = 5;

	size_t r = 0;
	size_t w = 0;
	while (r < size) {
		// r is the start of a line; its column max is at r + max.
		const unsigned char* line = in + r;
		size_t available = size - r;
		size_t span = available < widest + 1 ? available : widest + 1;
		size_t end = FindLineEnd(line, span);
		if (end < span) {
			// An LF or CR at a column up to max ends the line as it stands.
			memcpy(out + w, line, end + 1);
			w += end + 1;
			r += end + 1;
			continue;
		}
		if (available <= widest) {
			memcpy(out + w, line, available);
			w += available;
			break;
		}

		// The byte at column max would overflow the line. Look back for the
		// last word followed by a blank, down to the minimum column.
		size_t keep = 0;
		bool soft = false;
		bool blankSeen = false;
		for (size_t column = widest;; column--) {
			if (IsBlank(line[column])) {
				blankSeen = true;
			} else if (blankSeen) {
				keep = column + 1;
				soft = true;
				break;
			}
			if (column == lowest)
				break;
		}
		if (!soft) {
			// Cut hard, in front of the character that column max falls in,
			// unless that would go below the minimum column.
			size_t cut = widest;
			while (IsContinuation(line[cut]) && cut > lowest)
				cut--;
			// With a minimum column of 0 the walk can reach the line's start;
			// an empty line would make no progress, so the widths are taken
			// to leave no room and the cut stays at max.
			if (cut == 0)
				cut = widest;
			keep = cut;
			headroom--;
		}
		memcpy(out + w, line, keep);
		w += keep;
		out[w++] = '\n';
		outLength++;
		r += keep;

		// The blanks at the break go, and one LF right behind them.
		while (r < size && IsBlank(in[r])) {
			r++;
			outLength--;
		}
		if (r < size && in[r] == '\n') {
			r++;
			outLength--;
		}

		if (headroom <= 2) {
			char* grown = static_cast<char*>(realloc(out, static_cast<size_t>(outLength) + 5));
			if (grown == NULL) {
				free(out);
				return NULL;
			}
			out = grown;
			headroom += 5;
		}
	}

	if (outLength > INT32_MAX) {
		free(out);
		return NULL;
	}
	*length = static_cast<int32>(outLength);
	return out;
}

char*
utils_quote(const char* text, int32* length)
{
	if (!ValidText(text, length))
		return NULL;
	const size_t size = static_cast<size_t>(*length);
	// One mark in front, one after every LF but a final one.
	size_t marks = 1 + (size > 0 ? CountLineFeeds(text, size - 1) : 0);
	if (size + marks > static_cast<size_t>(INT32_MAX))
		return NULL;
	char* out = static_cast<char*>(malloc(size + marks));
	if (out == NULL)
		return NULL;

	size_t w = 0;
	size_t i = 0;
	out[w++] = '>';
	while (i < size) {
		const void* found = memchr(text + i, '\n', size - i);
		size_t stop = found != NULL
			? static_cast<size_t>(static_cast<const char*>(found) - text) + 1 : size;
		memcpy(out + w, text + i, stop - i);
		w += stop - i;
		i = stop;
		if (found != NULL && i < size)
			out[w++] = '>';
	}
	*length = static_cast<int32>(size + marks);
	return out;
}

char*
utils_wrap_and_quote(const char* text, int32* length, bool wrap)
{
	if (!wrap || !ValidText(text, length))
		return utils_quote(text, length);

	const size_t size = static_cast<size_t>(*length);
	char* work = static_cast<char*>(malloc(size > 0 ? size : 1));
	if (work == NULL)
		return utils_quote(text, length);
	int32 joined = static_cast<int32>(JoinInto(text, size, work));

	int32 chosenLength = joined;
	char* wrapped = utils_wrap(work, &chosenLength, 40, 73);
	free(work);
	const char* chosen = wrapped;
	if (wrapped == NULL) {
		// The wrap could not be made: the reply quotes the text as it came.
		chosen = text;
		chosenLength = *length;
	}

	char* quoted = utils_quote(chosen, &chosenLength);
	free(wrapped);
	if (quoted != NULL)
		*length = chosenLength;
	return quoted;
}
