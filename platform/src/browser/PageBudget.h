// How much of a page the engine is given. Layout work grows with the number
// of elements and words, with the depth of nesting (styles are inherited
// along it), with nested tables (each level lays its cells out a few
// times; PageCell keeps that from multiplying) and with the style rules,
// so a hostile page could hold the window for minutes or overflow the
// stack. One linear pass over the page's text finds the
// longest prefix within the bounds below, and the style rules past their
// bound; the engine is given only the rest.
#ifndef KIT_BROWSER_PAGE_BUDGET_H
#define KIT_BROWSER_PAGE_BUDGET_H

#include <stddef.h>

#include <string>

#include <SupportDefs.h>

namespace kit {

class PageBudget {
public:
	// Open elements at once, as the parser would nest them.
	static const int32 kMaxDepth = 128;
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

	enum Limit { kWhole, kTooDeep, kTooMuchWork, kTooManyRules };

	// Fits the page's text (UTF-8) to the bounds, in place: the style rules
	// past kMaxStyleRules are left out, and the text is cut before the tag
	// that would pass another bound. Returns that bound, else
	// kTooManyRules if rules were left out, else kWhole.
	static Limit Fit(std::string* text, uint64 maxWork = kMaxWork);
};

} // namespace kit

#endif
