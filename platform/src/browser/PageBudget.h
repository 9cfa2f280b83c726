// How much of a page the engine is given. Layout work grows with the number
// of elements and words, with the depth of nesting (styles are inherited
// along it), with nested tables (each level lays its cells out a few
// times; PageCell keeps that from multiplying) and with the style rules,
// so a hostile page could hold the window for minutes or overflow the
// stack. The page is parsed once with the engine's own HTML parser
// (gumbo), so the bounds below hold for the tree the engine really builds,
// not for a guess of it; the tree is walked in document order and cut
// before the first node past a bound, the style rules past theirs are left
// out, and the rest is written back as HTML (comments left out) that the
// engine's parser reads into the same tree, but for white space that is
// laid out as less of it: the engine makes an element of each white-space
// character, so unless some element of the page may keep its white space,
// a run of it is written as its first character, and none is written
// directly inside a table's parts.
#ifndef KIT_BROWSER_PAGE_BUDGET_H
#define KIT_BROWSER_PAGE_BUDGET_H

#include <stddef.h>

#include <string>

#include <SupportDefs.h>

namespace kit {

class PageBudget {
public:
	// Elements open at once in the parsed tree, html and body counted.
	static constexpr int32 kMaxDepth = 128;
	// Tables open at once: mail nests them 10 to 20 deep; a table deeper
	// than this is more work than any page may take.
	static const int32 kMaxTables = 24;
	// Work units: a word (or 8 bytes of a long word) costs
	// 1 + d / 128 + t / 32 + c, d the open elements, t the tables around it
	// and c those of them with a row of several cells; an element costs
	// four times as much, 64 bytes of a tag's attributes as much as a word
	// again, and a table's row n (1 + n / 2048) times as much. The page's
	// style rules so far weigh it all by (1 + r / 512).
	static const uint64 kMaxWork = 700000;
	// Rules of the page's own style sheets kept; the ones after are left
	// out, each whole.
	static const int32 kMaxStyleRules = 2048;
	// The engine's tree in bytes, as its own objects take them: an element
	// some 2 KiB with its styles (and 20 bytes for each byte of its style
	// attribute, whose declarations it keeps), a table's row 3.5 KiB and a
	// cell 4 KiB (their grid, hints and layouts), each word and each
	// white-space character 500 bytes (the engine makes an element of
	// each). Past it the tree is cut as past kMaxWork: a page's peak, tree,
	// boxes and all, stays under 100 MiB however long the page.
	static const uint64 kMaxTreeBytes = (uint64)80 << 20;

	// The parser's memory: this much, and as much again for a page of up
	// to kParseBytes / 64 bytes (the parser takes 20 to 40 times a page's
	// bytes). A parse that passes it, or finds no memory, ends cleanly.
	static const size_t kParseBytes = (size_t)256 << 20;

	// kSlowStyles: the page's selectors took too long to match (PageMatching).
	enum Limit { kWhole, kTooDeep, kTooMuchWork, kTooManyRules, kNoMemory, kSlowStyles };

	// Fits the page's text (UTF-8) to the bounds, in place: the text
	// becomes the kept part of the parsed tree written out as HTML, the
	// style rules past kMaxStyleRules left out, and the tree cut before the
	// node that would pass another bound. Returns that bound, else
	// kTooManyRules if rules were left out, else kWhole; kNoMemory (the
	// text emptied) when the parse ran out of memory. Past maxTreeBytes the
	// limit is kTooMuchWork too.
	static Limit Fit(std::string* text, uint64 maxWork = kMaxWork,
		uint64 maxTreeBytes = kMaxTreeBytes);
};

} // namespace kit

#endif
