// The page's background declarations, written before the engine sees them
// in the form litehtml 0.6 reads as a browser does. The engine takes every
// word of a "background" shorthand it does not know for a colour, and a
// colour it cannot read for black: "background: #36c url(a.jpg) center /
// cover" was black, and so were a gradient, a blank "background:" and a
// "background-color" of nonsense. Here the size after "/" and the words the
// engine does not know go, a gradient becomes a plain fill of the colour
// halfway between its first and last stops (the engine draws no
// gradients), and a declaration left with nothing, or a background-color
// that is no colour, is dropped, as a browser drops an invalid one. What
// every declaration needs (colours of four or eight hex digits, "none"
// after a colour) PageStyles has written before.
#ifndef KIT_BROWSER_PAGE_BACKGROUNDS_H
#define KIT_BROWSER_PAGE_BACKGROUNDS_H

#include <string>

namespace kit {

class PageBackgrounds {
public:
	// Mends the page's style sheets and style attributes in place; false
	// when nothing needed it.
	static bool Mend(std::string* page);

	// One "background" value as the engine should get it; empty when the
	// declaration should go.
	static std::string Shorthand(const std::string& value);
	// Whether a value is a colour the engine reads right.
	static bool IsColor(const std::string& value);
};

} // namespace kit

#endif
