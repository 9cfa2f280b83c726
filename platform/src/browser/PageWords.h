// The page's words where the engine placed them, in reading order: the base
// of selecting with the mouse, copying, and finding text. Each word is a
// text run of the engine (a word or the space after it) with its box in
// page coordinates; a spot is a place between two characters of one.
// Private to the browser stand-in.
#ifndef KIT_BROWSER_PAGE_WORDS_H
#define KIT_BROWSER_PAGE_WORDS_H

#include <litehtml.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

struct PageWord {
	std::string text;
	litehtml::position box;
	litehtml::uint_ptr font = 0;
	bool space = false;
	int32_t link = -1; // in PageWords::Links(), or none
};

struct PageWordLink {
	std::string href;
	std::string text; // all the text inside the link
};

struct PageSpot {
	int32_t word = 0;
	int32_t offset = 0; // bytes into the word's text

	bool operator<(const PageSpot& other) const
	{
		return word != other.word ? word < other.word : offset < other.offset;
	}
	bool operator==(const PageSpot& other) const
	{
		return word == other.word && offset == other.offset;
	}
	bool operator!=(const PageSpot& other) const { return !(*this == other); }
};

typedef std::pair<PageSpot, PageSpot> PageRange; // from, to (not included)

// What the reader marked on the page: the selection, being made while
// selecting, and the matches of the find field, one of them the current.
struct PageMarks {
	PageSpot anchor; // where the press was
	PageRange selection;
	bool selecting = false;
	std::vector<PageRange> matches;
	int32_t match = -1;
};

class PageWords {
public:
	// The width of a word's first bytes in its font.
	typedef std::function<int(const std::string& text, litehtml::uint_ptr font)> Measure;

	// The text runs of the laid-out tree that are shown.
	void Collect(const litehtml::element::ptr& root);
	void Add(const PageWord& word) { fWords.push_back(word); }
	void Clear();
	const std::vector<PageWord>& Words() const { return fWords; }
	const std::vector<PageWordLink>& Links() const { return fLinks; }

	// The link under the point (its text, or a picture in it), or null.
	const PageWordLink* LinkAt(int x, int y) const;

	// The spot nearest the point: in the word under it, else at the near
	// end of the nearest word of its line, else the start of the first
	// word below it (the end of the page below the last).
	PageSpot SpotAt(int x, int y, const Measure& measure) const;
	// The text between two spots, a line break where a line ends, spaces
	// at the ends of lines left out.
	std::string Text(const PageRange& range) const;
	// The boxes a range covers, one per word or part of one.
	std::vector<litehtml::position> Boxes(const PageRange& range, const Measure& measure) const;
	// Where the text occurs, in reading order, ignoring case (of ASCII
	// letters) and counting any run of blanks or line breaks as one space.
	std::vector<PageRange> Find(const std::string& text) const;

private:
	bool NewLine(size_t word) const;
	// The bytes of word i that the range takes, [*start, *end).
	void Span(const PageRange& range, int32_t i, size_t* start, size_t* end) const;

	std::vector<PageWord> fWords;
	std::vector<PageWordLink> fLinks;
	// The pictures and other boxes without text inside links.
	std::vector<std::pair<litehtml::position, int32_t>> fLinkBoxes;
};

} // namespace kit

#endif
