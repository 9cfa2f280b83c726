// Reshaping mail bodies for replies: join paragraphs, wrap, quote.
//
// Each function is one forward pass that works a line at a time: the line
// end is found by a byte scan (utils/reformat_scan.h) and the line is copied
// whole, so the cost per byte stays near that of memcpy. The results are
// byte for byte those of the byte-at-a-time walk the library has always
// described; the tests hold the examples of that walk.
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

// Where the join wrote its line ends (each LF it kept and each CR), as
// offsets into the work buffer, so that the wrap need not look for them.
struct EndList {
	uint32_t* offsets = NULL;
	size_t count = 0;

	void Add(size_t offset) { offsets[count++] = static_cast<uint32_t>(offset); }
};

// The join of the thirty-two bytes from in[i] into out, the block taken at
// once: copied whole, then each LF in it becomes a space, stays with the LF
// or '>' after it (a pair), or is dropped after a blank, which moves the
// rest of the block back by one. Returns the bytes taken (33 when the last
// one starts a pair) and sets *written; notes the line ends. Reads in[i - 1]
// and in[i + 32]: both must lie in the text.
size_t JoinBlock(const char* in, size_t i, char* out, EndList* ends, size_t base, size_t* written)
{
	const char* block = in + i;
	JoinMasks masks = join_masks32(block);
	uint32_t lineFeeds = masks.lineFeeds;
	uint32_t returns = ends != NULL ? masks.returns : 0;
	memcpy(out, block, 32);
	// The places seen from the byte before and from the byte after.
	uint32_t nextKeeps = (lineFeeds | masks.quotes) >> 1
		| static_cast<uint32_t>(block[32] == '\n' || block[32] == '>') << 31;
	uint32_t blankBefore = masks.spaces << 1 | static_cast<uint32_t>(block[-1] == ' ');
	uint32_t kept = lineFeeds & nextKeeps;
	uint32_t afterBlank = lineFeeds & ~kept & blankBefore;
	// The usual block: no CR, no two LFs side by side, none after a blank
	// and no pair at its end. Then every LF is a space or stays, each on its
	// own, and nothing moves.
	if ((returns | afterBlank | (lineFeeds & (lineFeeds >> 1)) | (kept & 0x80000000u)) == 0) {
		for (uint32_t joins = lineFeeds & ~kept; joins != 0; joins &= joins - 1)
			out[lowest_bit(joins)] = ' ';
		if (ends != NULL) {
			for (; kept != 0; kept &= kept - 1)
				ends->Add(base + lowest_bit(kept));
		}
		*written = 32;
		return 32;
	}
	size_t taken = 32;
	size_t dropped = 0;
	for (uint32_t pending = lineFeeds | returns; pending != 0; pending &= pending - 1) {
		unsigned k = lowest_bit(pending);
		size_t at = k - dropped; // where block[k] went in out
		if (block[k] == '\r') {
			ends->Add(base + at);
			continue;
		}
		char next = block[k + 1];
		if (next == '\n' || next == '>') {
			if (ends != NULL) {
				ends->Add(base + at);
				if (next == '\n')
					ends->Add(base + at + 1);
			}
			if (k == 31) {
				out[at + 1] = next; // the pair reaches one byte past the block
				taken = 33;
			} else if (next == '\n') {
				pending &= ~(1u << (k + 1)); // the pair's second LF is taken
			}
			continue;
		}
		if (in[i + k - 1] == ' ') {
			memcpy(out + at, block + k + 1, 31 - k);
			dropped++;
		} else {
			out[at] = ' ';
		}
	}
	*written = taken - dropped;
	return taken;
}

// The join of in[*position, stop) into out, as part of the join of the whole
// text in[0, length): the walk looks at the neighbours of an LF in the whole
// text, so consecutive ranges give exactly the whole join. Writes at most
// stop - *position + 1 bytes (a pair may reach one byte past stop), moves
// *position on and returns the number of bytes written. Pairs are taken
// from the first LF of a run, since every byte looked at has a successor.
// With an end list, the line ends written are noted in it at `base` + their
// place in out.
size_t JoinRange(const char* in, size_t length, size_t* position, size_t stop, char* out,
	EndList* ends = NULL, size_t base = 0)
{
	size_t i = *position;
	size_t w = 0;
	while (i < stop) {
		size_t lf;
		if (i >= 1 && i + 33 <= stop) {
			size_t written;
			i += JoinBlock(in, i, out + w, ends, base + w, &written);
			w += written;
			continue;
		}
		if (i + 32 <= stop) {
			// Thirty-two bytes are copied at once and the copy is cut back
			// at the first LF among them. The output never runs ahead of the
			// input, so the copy stays within the caller's room.
			memcpy(out + w, in + i, 32);
			uint32_t lineFeeds = mask32(in + i, '\n');
			if (ends != NULL) {
				uint32_t returns = mask32(in + i, '\r');
				if (lineFeeds != 0)
					returns &= (lineFeeds & (0u - lineFeeds)) - 1; // those in front of the LF
				for (; returns != 0; returns &= returns - 1)
					ends->Add(base + w + lowest_bit(returns));
			}
			if (lineFeeds == 0) {
				i += 32;
				w += 32;
				continue;
			}
			size_t k = lowest_bit(lineFeeds);
			i += k;
			w += k;
			lf = i;
		} else {
			size_t j = i;
			while (j < stop && in[j] != '\n') {
				if (ends != NULL && in[j] == '\r')
					ends->Add(base + w + (j - i));
				j++;
			}
			memcpy(out + w, in + i, j - i);
			w += j - i;
			lf = j;
			if (lf >= stop) {
				i = stop;
				break;
			}
		}
		if (lf == length - 1) {
			// A final LF has no successor and stays.
			if (ends != NULL)
				ends->Add(base + w);
			out[w++] = '\n';
			i = length;
			break;
		}
		char next = in[lf + 1];
		if (next == '\n' || next == '>') {
			if (ends != NULL) {
				ends->Add(base + w);
				if (next == '\n')
					ends->Add(base + w + 1);
			}
			out[w++] = '\n';
			out[w++] = next;
			i = lf + 2;
			continue;
		}
		if (lf == 0 || in[lf - 1] != ' ')
			out[w++] = ' ';
		i = lf + 1;
	}
	*position = i;
	return w;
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

// The same from a list of the line ends, in order.
class KnownEnds {
public:
	KnownEnds(const EndList& list, size_t size) : fList(list), fSize(size) {}
	size_t From(size_t r)
	{
		while (fIndex < fList.count && fList.offsets[fIndex] < r)
			fIndex++;
		return (fIndex < fList.count ? fList.offsets[fIndex] : fSize) - r;
	}

private:
	const EndList& fList;
	size_t fSize;
	size_t fIndex = 0;
};

// The reply's output: every line gets its quote mark as its first byte is
// written, so a final LF gets none behind it. Room is made for a piece at a
// time (Reserve); a failed growth is remembered and ends the pass.
class QuotedSink {
public:
	bool Open(size_t capacity)
	{
		fCapacity = capacity;
		fBytes = static_cast<char*>(malloc(capacity));
		return fBytes != NULL;
	}
	bool Reserve(size_t count)
	{
		if (fFailed)
			return false;
		if (fCapacity - fLength >= count)
			return true;
		size_t capacity = fCapacity + fCapacity / 2 + count + 64;
		char* grown = static_cast<char*>(realloc(fBytes, capacity));
		if (grown == NULL) {
			fFailed = true;
			return false;
		}
		fBytes = grown;
		fCapacity = capacity;
		return true;
	}
	// Bytes without an LF, within the room reserved: count + 1 bytes.
	void Write(const void* bytes, size_t count)
	{
		if (count == 0)
			return;
		if (fMarkDue) {
			fBytes[fLength++] = '>';
			fMarkDue = false;
		}
		memcpy(fBytes + fLength, bytes, count);
		fLength += count;
	}
	// Within the room reserved: 2 bytes.
	void NewLine()
	{
		if (fMarkDue)
			fBytes[fLength++] = '>';
		fBytes[fLength++] = '\n';
		fMarkDue = true;
	}
	bool Failed() const { return fFailed; }
	size_t Length() const { return fLength; }
	char* Release()
	{
		char* bytes = fBytes;
		fBytes = NULL;
		return bytes;
	}
	~QuotedSink() { free(fBytes); }

private:
	char* fBytes = NULL;
	size_t fLength = 0;
	size_t fCapacity = 0;
	bool fMarkDue = true;
	bool fFailed = false;
};

// The wrap of text[0, size) into the sink, as a piece of a longer text: a
// line is only ended when its end or its column max lies within the piece
// (or the piece is the last). Returns how far the text was used; the rest
// comes again at the front of the next piece. *skipping carries the skip
// after a break across pieces.
size_t WrapPiece(const unsigned char* text, size_t size, const EndList& endList, bool last,
	size_t lowest, size_t widest, bool* skipping, QuotedSink& sink)
{
	// Every line written ends at an LF or the piece's end and takes at
	// least one byte of it, and adds at most a mark and an LF.
	if (!sink.Reserve(2 * size + 2))
		return 0;
	size_t r = 0;
	KnownEnds ends(endList, size);
	for (;;) {
		if (*skipping) {
			while (r < size && is_blank(text[r]))
				r++;
			if (r == size && !last)
				return r; // more blanks may follow
			if (r < size && text[r] == '\n')
				r++;
			*skipping = false;
		}
		if (r >= size || sink.Failed())
			return r;
		const unsigned char* line = text + r;
		size_t available = size - r;
		size_t count = 0;
		bool hard = false;
		LineEnd kind = EndLine(line, available, ends.From(r), lowest, widest, &count, &hard);
		if (kind == kLineBreak) {
			if (line[count] == '\n') {
				sink.Write(line, count);
				sink.NewLine();
			} else {
				sink.Write(line, count + 1); // a CR is text for the quote
			}
			r += count + 1;
			continue;
		}
		if (kind == kLineShort) {
			if (!last)
				return r;
			sink.Write(line, available);
			return size;
		}
		sink.Write(line, count);
		sink.NewLine();
		r += count;
		*skipping = true;
	}
}

} // namespace

char* utils_rm_single_returns(const char* text, int32* length)
{
	if (!ValidText(text, length))
		return NULL;
	size_t size = static_cast<size_t>(*length);
	char* out = static_cast<char*>(malloc(size > 0 ? size : 1));
	if (out == NULL)
		return NULL;
	size_t position = 0;
	*length = static_cast<int32>(JoinRange(text, size, &position, size, out));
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
	const size_t kMin = 40;
	const size_t kMax = 73;
	// A line that is not decided yet is carried over: at most max bytes.
	size_t workSize = (size < kPiece ? size : kPiece) + kMax + 2;
	char* work = static_cast<char*>(malloc(workSize));
	// At most one line end per byte of the work buffer; the carried line
	// holds none.
	EndList ends;
	ends.offsets = static_cast<uint32_t*>(malloc(workSize * sizeof(uint32_t)));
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
	for (;;) {
		size_t room = workSize - carried - 1;
		size_t stop = size - position < room ? size : position + room;
		ends.count = 0;
		size_t joined = JoinRange(text, size, &position, stop, work + carried, &ends, carried);
		size_t filled = carried + joined;
		bool last = position >= size;
		size_t used = WrapPiece(reinterpret_cast<const unsigned char*>(work), filled, ends, last,
			kMin, kMax, &skipping, sink);
		if (last || sink.Failed())
			break;
		carried = filled - used;
		memmove(work, work + used, carried);
	}
	free(work);
	free(ends.offsets);
	if (sink.Failed())
		return utils_quote(text, length); // the reply quotes the text as it came

	size_t quotedLength = sink.Length();
	char* quoted = sink.Release();
	if (quotedLength == 0)
		quoted[quotedLength++] = '>'; // empty text: a lone mark
	if (quotedLength > static_cast<size_t>(INT32_MAX)) {
		free(quoted);
		return NULL;
	}
	*length = static_cast<int32>(quotedLength);
	return quoted;
}
