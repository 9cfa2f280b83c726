// How much of a page the engine is given. Layout work grows with the number
// of elements and words, with the depth of nesting (styles are inherited
// along it) and steeply with nested tables (each level lays its cells out
// several times), so a hostile page could hold the window for minutes or
// overflow the stack. One linear pass over the page's text finds the
// longest prefix within the bounds below; the engine is given only that.
#ifndef KIT_BROWSER_PAGE_BUDGET_H
#define KIT_BROWSER_PAGE_BUDGET_H

#include <stddef.h>

#include <SupportDefs.h>

namespace kit {

class PageBudget {
public:
	// Open elements at once, as the parser would nest them.
	static const int32 kMaxDepth = 128;
	// Work units: an element or a word (or 8 bytes of a long word) costs
	// 2^t × (1 + d / 16), t the number of tables around it and d the open
	// elements; 64 bytes of a tag's attributes cost as much again, and a
	// table's row n costs (1 + n / 8192) times as much. The page's style
	// rules so far weigh it all by (1 + r / 64).
	static const uint64 kMaxWork = 320000;
	// Rules of the page's own style sheets.
	static const int32 kMaxStyleRules = 1024;

	enum Limit { kWhole, kTooDeep, kTooMuchWork, kTooManyRules };

	// The prefix of the page (bytes of UTF-8 text) within the bounds, cut
	// before the tag that would pass one, and which bound that was.
	static size_t Fit(const char* page, size_t length, Limit* limit, uint64 maxWork = kMaxWork);
};

} // namespace kit

#endif
