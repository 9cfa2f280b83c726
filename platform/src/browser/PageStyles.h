// The page's style text rewritten into forms litehtml 0.6 reads as a
// browser does, before its parser sees them. The engine misreads:
// - colours: "#rgba" and "#rrggbbaa" are black, rgb() with percentages,
//   "/ alpha", an upper-case name or a value over 255 is wrong, hsl() and
//   "rebeccapurple" are black. Every colour of a declaration is written
//   as "#rrggbb" when opaque, else as "rgba(r,g,b,a)" (which the engine
//   reads and the container blends).
// - attribute selectors: [class=v] matches every element with a class,
//   "~=" matches a substring, "$=" and "|=" test the start, an empty value
//   matches any. [class=v] and [class~=v] become ".v", [id=v] "#v"; a
//   form that cannot be written rightly becomes one that matches less
//   ("[x~=v]" is "[x="v"]"), or the selector is dropped, so a rule never
//   reaches elements a browser would not give it.
// - matching cost: the engine's descendant and sibling combinators
//   backtrack without memory, so a chain of them over deep nesting costs
//   exponential time. A selector whose chain weighs more than
//   kMaxChainWeight is dropped.
// Rewriting is idempotent, and its output is at most a small factor
// (kMaxGrowth) longer than its input.
#ifndef KIT_BROWSER_PAGE_STYLES_H
#define KIT_BROWSER_PAGE_STYLES_H

#include <stddef.h>

#include <string>

namespace kit {

class PageStyles {
public:
	// A descendant (" ") or general sibling ("~") combinator weighs 1, and
	// 2 when the compound it searches for matches any element ("*", or
	// only pseudo-classes). Real mail's rules weigh 1 to 4.
	static const int kMaxChainWeight = 4;
	static const size_t kMaxGrowth = 4;

	// The text of a style sheet (a <style> element's).
	static std::string Sheet(const std::string& css);
	// A declaration list (a style="" attribute's value).
	static std::string Declarations(const std::string& css);
	// The page (UTF-8) with the text of each style element and style
	// attribute rewritten, found as the HTML tokenizer finds them.
	static std::string Page(const std::string& html);
};

} // namespace kit

#endif
