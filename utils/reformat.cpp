// Reshaping mail bodies for replies: join paragraphs, wrap, quote.
//
// Each function is one forward pass over blocks or lines whose line ends
// and break points are found by vector scans (utils/reformat_scan.h) and
// which are copied whole, so the cost per byte stays near that of memcpy.
// The results are byte for byte those of the byte-at-a-time walk the library
// has always described; the tests hold the examples of that walk.
#include "utils/reformat.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "utils/reformat_scan.h"

using namespace reformat_scan;

namespace {

inline bool IsContinuation(unsigned char c)
{
	return (c & 0xC0) == 0x80;
}

// A counted text is usable when its length is not negative and its bytes
// exist; a bad one is refused rather than read.
inline bool ValidText(const char* text, const int32* length)
{
	return length != NULL && *length >= 0 && (*length == 0 || text != NULL);
}

const size_t kJoinSlack = 64;

// Where the join wrote its LFs, as offsets into the work buffer, so that
// the wrap need not look for them; and whether it met a CR, which the wrap
// then looks for itself.
struct EndList {
	uint32_t* offsets = NULL;
	size_t count = 0;
	bool returns = false;
};

// What an LF that is no pair's and not dropped becomes: it stays before a
// quoted line, else it joins the lines with a space.
const char kLineFeedAs[2] = {' ', '\n'};

// The join of blocks of sixty-four bytes from `from` on, while a block and
// the byte after it lie before `limit`; the byte before `from` lies in the
// text too. Each block is copied whole, then each LF in it becomes a space,
// stays with the LF or '>' after it (a pair), or goes after a space, which
// moves the rest of the block back by one. Returns where the blocks ended;
// *to and *noted move on, and a CR seen is added to *returns.
template <bool kNoteEnds>
inline const char* JoinBlocks(const char* from, const char* limit, char** to, uint32_t** noted,
	const char* origin, uint32_t* returns)
{
	char* out = *to;
	uint32_t* note = kNoteEnds ? *noted : NULL;
	uint32_t seen = 0;
	while (limit - from > 64) {
		LineMasks masks = copy_block64(out, from);
		seen |= masks.returns;
		char* shifted = out; // where from[0] would be after the LFs gone
		uint64_t pairs = 0; // the LFs that start a pair of LFs
		for (uint64_t pending = masks.lineFeeds; pending != 0; pending &= pending - 1) {
			unsigned k = lowest_bit(pending);
			const char* lineFeed = from + k;
			char* at = shifted + k;
			char next = lineFeed[1];
			bool pair = next == '\n';
			bool kept = pair | (next == '>');
			if (!kept & (lineFeed[-1] == ' ')) {
				shift_back64(at);
				shifted--;
				continue;
			}
			*at = kLineFeedAs[kept];
			if (kNoteEnds) {
				uint32_t offset = static_cast<uint32_t>(at - origin);
				note[0] = offset;
				note += kept;
				note[0] = offset + 1;
				note += pair;
			}
			// The second LF of a pair is taken with the first.
			pairs |= static_cast<uint64_t>(pair) << k;
			pending &= ~(pairs << 1);
		}
		// A pair that starts at the last byte takes the byte after the
		// block too. Rare, and a branch: the next block's loads need not
		// wait for this one's LFs.
		size_t taken = 64;
		if ((pairs >> 63) != 0) {
			shifted[64] = '\n';
			taken = 65;
		}
		from += taken;
		out = shifted + taken;
	}
	*to = out;
	if (kNoteEnds)
		*noted = note;
	*returns |= seen;
	return from;
}

// The join of in[*position, stop) into out, as part of the join of the whole
// text in[0, length): the walk looks at the neighbours of an LF in the whole
// text, so consecutive ranges give exactly the whole join. Out has room for
// stop - *position + kJoinSlack bytes: a block is shifted in place, which
// reaches past what is written. Moves *position on (a pair may reach one
// byte past stop) and returns the number of bytes written. Pairs are taken
// from the first LF of a run, since every byte looked at has a successor.
// With kNoteEnds, the LFs written are noted in `ends` at `base` + their
// place in out.
template <bool kNoteEnds>
[[gnu::noinline]] size_t JoinRange(const char* in, size_t length, size_t* position, size_t stop,
	char* out, EndList* ends = NULL, size_t base = 0)
{
	size_t i = *position;
	char* to = out;
	// Offsets are noted from where out[0] stands in the work buffer.
	const char* origin = out - base;
	uint32_t* noted = kNoteEnds ? ends->offsets + ends->count : NULL;
	uint32_t returns = 0;
	while (i < stop) {
		if (i >= 1 && i + 64 < stop) {
			i = static_cast<size_t>(
				JoinBlocks<kNoteEnds>(in + i, in + stop, &to, &noted, origin, &returns) - in);
			continue;
		}
		// A byte at a time at the text's start and a range's end. A final LF
		// has no successor and stays.
		char c = in[i];
		if (c != '\n' || i + 1 == length) {
			if (kNoteEnds && c == '\n')
				*noted++ = static_cast<uint32_t>(to - origin);
			returns |= c == '\r';
			*to++ = c;
			i++;
			continue;
		}
		char next = in[i + 1];
		if (next == '\n' || next == '>') {
			if (kNoteEnds) {
				*noted++ = static_cast<uint32_t>(to - origin);
				if (next == '\n')
					*noted++ = static_cast<uint32_t>(to + 1 - origin);
			}
			*to++ = '\n';
			*to++ = next;
			i += 2;
			continue;
		}
		if (i == 0 || in[i - 1] != ' ')
			*to++ = ' ';
		i++;
	}
	if (kNoteEnds) {
		ends->count = static_cast<size_t>(noted - ends->offsets);
		ends->returns = ends->returns || returns != 0;
	}
	*position = i;
	return static_cast<size_t>(to - out);
}

// A cut in front of the character that column max falls in, unless that
// would go below the minimum column.
inline size_t HardCut(const unsigned char* line, size_t lowest, size_t widest)
{
	size_t cut = widest;
	while (IsContinuation(line[cut]) && cut > lowest)
		cut--;
	// With a minimum column of 0 the walk can reach the line's start; an
	// empty line would make no progress, so the widths are taken to leave no
	// room and the cut stays at max.
	if (cut == 0)
		cut = widest;
	return cut;
}

// Where a line whose column max holds no LF or CR ends: the number of bytes
// it keeps. `hard` tells a cut from a break at a blank.
size_t BreakLine(const unsigned char* line, size_t lowest, size_t widest, bool* hard)
{
	// Look back for the last word followed by a blank: the highest column c
	// from min to max - 1 whose byte is no blank and whose next byte is one.
	size_t end = widest; // columns end and below are still to be looked at
	bool nextBlank = is_blank(line[widest]);
	if (widest == lowest) {
		*hard = true;
		return HardCut(line, lowest, widest);
	}
	end = widest - 1;
	// Sixteen columns at a time, end - 15 to end, while they lie in the line.
	while (end >= 15) {
		size_t first = end - 15;
		uint32_t blanks = blanks16(line + first);
		uint32_t following = (blanks >> 1) | (nextBlank ? 0x8000u : 0u);
		uint32_t points = ~blanks & following & 0xFFFFu;
		if (first < lowest)
			points &= ~((1u << (lowest - first)) - 1);
		if (points != 0) {
			*hard = false;
			return first + highest_bit(points) + 1;
		}
		nextBlank = (blanks & 1) != 0;
		if (first <= lowest) {
			*hard = true;
			return HardCut(line, lowest, widest);
		}
		end = first - 1;
	}
	for (size_t column = end;; column--) {
		bool blank = is_blank(line[column]);
		if (!blank && nextBlank) {
			*hard = false;
			return column + 1;
		}
		nextBlank = blank;
		if (column == lowest)
			break;
	}
	*hard = true;
	return HardCut(line, lowest, widest);
}

// How a line starting at `line` with `available` bytes ends.
enum LineEnd {
	kLineBreak, // at an LF or CR within columns 0 to max: `count` is its column
	kLineShort, // the text ends before column max
	kLineWrapped, // cut or broken at a blank: `count` bytes stay
};

LineEnd EndLine(const unsigned char* line, size_t available, size_t toEnd, size_t lowest,
	size_t widest, size_t* count, bool* hard)
{
	if (toEnd <= widest && toEnd < available) {
		*count = toEnd;
		return kLineBreak;
	}
	if (available <= widest)
		return kLineShort;
	*count = BreakLine(line, lowest, widest, hard);
	return kLineWrapped;
}

// The next LF or CR of a text, found once and used for every line in front
// of it: a joined paragraph is one long line. Without a CR in the text the
// C library's search for the LF alone does.
class LineEnds {
public:
	LineEnds(const unsigned char* text, size_t size)
		: fText(text), fSize(size), fHasReturn(memchr(text, '\r', size) != NULL)
	{
	}
	// The distance from r to the next LF or CR, or to the end of the text.
	size_t From(size_t r)
	{
		if (!fFound || fNext < r) {
			if (fHasReturn) {
				fNext = r + find_line_end(fText + r, fSize - r);
			} else {
				const void* found = memchr(fText + r, '\n', fSize - r);
				fNext = found != NULL
					? static_cast<size_t>(static_cast<const unsigned char*>(found) - fText)
					: fSize;
			}
			fFound = true;
		}
		return fNext - r;
	}

private:
	const unsigned char* fText;
	size_t fSize;
	bool fHasReturn;
	bool fFound = false;
	size_t fNext = 0;
};

// The reply's widths, and the size of the block each of its lines is copied
// as: more than a line holds, so that the copy has a fixed size.
const size_t kReplyMin = 40;
const size_t kReplyMax = 73;
const size_t kLineCopy = 80;

// The reply's output. Every LF written is followed by the next line's mark
// at once, so the lines need no test for it; a final LF gets none behind it,
// which Finish takes back. Room is made for a piece at a time (Reserve),
// with kLineCopy bytes to spare for the line copies' overshoot.
class QuotedSink {
public:
	bool Open(size_t capacity)
	{
		fCapacity = capacity + kLineCopy;
		fBytes = static_cast<char*>(malloc(fCapacity));
		if (fBytes == NULL)
			return false;
		fBytes[fLength++] = '>';
		return true;
	}
	bool Reserve(size_t count)
	{
		if (fCapacity - fLength >= count + kLineCopy)
			return true;
		size_t capacity = fCapacity + fCapacity / 2 + count + kLineCopy;
		char* grown = static_cast<char*>(realloc(fBytes, capacity));
		if (grown == NULL)
			return false;
		fBytes = grown;
		fCapacity = capacity;
		return true;
	}
	// Where the next byte goes, and where the writer left off.
	char* Cursor() { return fBytes + fLength; }
	void MovedTo(const char* cursor) { fLength = static_cast<size_t>(cursor - fBytes); }
	// The result. Every LF written is followed by a mark, so a text that
	// ends in "\n>" ends in a mark after its final LF.
	char* Finish(size_t* length)
	{
		if (fLength >= 2 && fBytes[fLength - 2] == '\n' && fBytes[fLength - 1] == '>')
			fLength--;
		*length = fLength;
		char* bytes = fBytes;
		fBytes = NULL;
		return bytes;
	}
	~QuotedSink() { free(fBytes); }

private:
	char* fBytes = NULL;
	size_t fLength = 0;
	size_t fCapacity = 0;
};

// Where a reply line whose column max holds no LF or CR ends: after the
// last word followed by a blank from column min to max - 1, else at a cut.
// The columns above min are looked at in one go.
inline size_t ReplyBreak(const unsigned char* line)
{
	static_assert(kReplyMax - kReplyMin - 1 == 32, "one look covers the columns above min");
	uint32_t points = break_points32(line + kReplyMin + 1);
	if (points != 0)
		return kReplyMin + 1 + highest_bit(points) + 1;
	if (!is_blank(line[kReplyMin]) && is_blank(line[kReplyMin + 1]))
		return kReplyMin + 1;
	return HardCut(line, kReplyMin, kReplyMax);
}

// The reply's wrap of text[0, size) into the sink, as a piece of a longer
// text: a line is only ended when its end or its column max lies within the
// piece (or the piece is the last). `ends` lists the piece's LFs in order
// and is closed by one past any text; with kReturns the piece holds a CR,
// which ends a line too. Returns how far the text was used; the rest comes
// again at the front of the next piece. *wasSkipping carries the skip after
// a break across pieces. Past its end the text has kLineCopy bytes of 0 to
// read, and the sink has room for 2 * size + 2 bytes: each line ends at an
// LF or the piece's end, takes at least one byte of it, and adds at most a
// mark and an LF.
template <bool kReturns>
[[gnu::noinline]] size_t WrapPiece(const char* text, size_t size, const uint32_t* ends, bool last,
	bool* wasSkipping, QuotedSink& sink)
{
	char* out = sink.Cursor();
	size_t r = 0;
	bool skipping = *wasSkipping;
	for (;;) {
		if (skipping) {
			while (is_blank(static_cast<unsigned char>(text[r])))
				r++; // stops at the end: the byte there is 0
			if (r == size && !last)
				break; // more blanks may follow
			if (r < size && text[r] == '\n') {
				r++;
				ends++;
			}
			skipping = false;
		}
		if (r >= size)
			break;
		const unsigned char* line = reinterpret_cast<const unsigned char*>(text) + r;
		size_t toEnd = kReturns ? find_line_end(line, kReplyMax + 1) : *ends - r;
		memcpy(out, line, kLineCopy);
		if (toEnd <= kReplyMax) {
			// An LF or CR at a column up to max ends the line as it stands;
			// a CR is text for the quote and gets no mark.
			bool lineFeed = line[toEnd] == '\n';
			out += toEnd + 1;
			*out = '>';
			out += lineFeed;
			r += toEnd + 1;
			ends += lineFeed;
			continue;
		}
		size_t available = size - r;
		if (available <= kReplyMax) {
			if (!last)
				break;
			out += available;
			r = size;
			break;
		}
		size_t keep = ReplyBreak(line);
		out += keep;
		out[0] = '\n';
		out[1] = '>';
		out += 2;
		r += keep;
		skipping = true;
	}
	sink.MovedTo(out);
	*wasSkipping = skipping;
	return r;
}

} // namespace

char* utils_rm_single_returns(const char* text, int32* length)
{
	if (!ValidText(text, length))
		return NULL;
	size_t size = static_cast<size_t>(*length);
	char* out = static_cast<char*>(malloc(size + kJoinSlack));
	if (out == NULL)
		return NULL;
	size_t position = 0;
	*length = static_cast<int32>(JoinRange<false>(text, size, &position, size, out));
	return out;
}

char* utils_wrap(const char* text, int32* length, int32 min, int32 max)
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
	LineEnds ends(in, size);
	while (r < size) {
		// r is the start of a line; its column max is at r + max.
		const unsigned char* line = in + r;
		size_t available = size - r;
		size_t keep = 0;
		bool hard = false;
		LineEnd kind = EndLine(line, available, ends.From(r), lowest, widest, &keep, &hard);
		if (kind == kLineBreak) {
			// An LF or CR at a column up to max ends the line as it stands.
			memcpy(out + w, line, keep + 1);
			w += keep + 1;
			r += keep + 1;
			continue;
		}
		if (kind == kLineShort) {
			memcpy(out + w, line, available);
			w += available;
			break;
		}
		// The byte at column max would overflow the line.
		if (hard)
			headroom--;
		memcpy(out + w, line, keep);
		w += keep;
		out[w++] = '\n';
		outLength++;
		r += keep;

		// The blanks at the break go, and one LF right behind them.
		while (r < size && is_blank(in[r])) {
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

char* utils_quote(const char* text, int32* length)
{
	if (!ValidText(text, length))
		return NULL;
	const size_t size = static_cast<size_t>(*length);
	// One mark in front, one after every LF but a final one.
	size_t marks = 1 + (size > 0 ? count_line_feeds(text, size - 1) : 0);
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
			? static_cast<size_t>(static_cast<const char*>(found) - text) + 1
			: size;
		memcpy(out + w, text + i, stop - i);
		w += stop - i;
		i = stop;
		if (found != NULL && i < size)
			out[w++] = '>';
	}
	*length = static_cast<int32>(size + marks);
	return out;
}

char* utils_wrap_and_quote(const char* text, int32* length, bool wrap)
{
	if (!wrap || !ValidText(text, length))
		return utils_quote(text, length);

	// Join, wrap and quote in one pass: the join runs over the text a piece
	// at a time into a small work buffer that stays in the cache, and the
	// wrapped lines go straight into the quoted result. The pieces give
	// exactly the text of the three steps one after the other.
	const size_t size = static_cast<size_t>(*length);
	const size_t kPiece = 64u << 10;
	// A line that is not decided yet is carried over: at most max bytes. The
	// line copies read up to kLineCopy bytes past the piece, which covers
	// the join's slack.
	static_assert(kLineCopy >= kJoinSlack, "the join's slack lies within the line copies'");
	size_t workSize = (size < kPiece ? size : kPiece) + kReplyMax + 2 + kLineCopy;
	char* work = static_cast<char*>(malloc(workSize));
	// At most one line end per byte of the work buffer, and the end that
	// closes the list; the carried line holds none.
	EndList ends;
	ends.offsets = static_cast<uint32_t*>(malloc((workSize + 1) * sizeof(uint32_t)));
	QuotedSink sink;
	// Quote marks add a byte a line; lines rarely run below 16 bytes.
	if (work == NULL || ends.offsets == NULL || !sink.Open(size + size / 16 + 64)) {
		free(work);
		free(ends.offsets);
		return utils_quote(text, length);
	}

	size_t position = 0;
	size_t carried = 0;
	bool skipping = false;
	bool failed = false;
	for (;;) {
		size_t room = workSize - kLineCopy - carried - 1;
		size_t stop = size - position < room ? size : position + room;
		ends.count = 0;
		ends.returns = false;
		size_t joined = JoinRange<true>(text, size, &position, stop, work + carried, &ends,
			carried);
		size_t filled = carried + joined;
		ends.offsets[ends.count] = UINT32_MAX;
		// What the line copies read past the piece is defined.
		memset(work + filled, 0, kLineCopy);
		bool last = position >= size;
		if (!sink.Reserve(2 * filled + 2)) {
			failed = true;
			break;
		}
		size_t used = ends.returns
			? WrapPiece<true>(work, filled, ends.offsets, last, &skipping, sink)
			: WrapPiece<false>(work, filled, ends.offsets, last, &skipping, sink);
		if (last)
			break;
		carried = filled - used;
		memmove(work, work + used, carried);
	}
	free(work);
	free(ends.offsets);
	if (failed)
		return utils_quote(text, length); // the reply quotes the text as it came

	size_t quotedLength;
	char* quoted = sink.Finish(&quotedLength);
	if (quotedLength > static_cast<size_t>(INT32_MAX)) {
		free(quoted);
		return NULL;
	}
	*length = static_cast<int32>(quotedLength);
	return quoted;
}
