// The style every page starts from, before its own: the rendering rules of
// the HTML standard that the engine does not carry (which elements are
// blocks, which are never shown, tables, lists, headings, the body's margin,
// links), so that mail without style sheets reads as in a browser.
#ifndef KIT_BROWSER_DEFAULT_STYLE_SHEET_H
#define KIT_BROWSER_DEFAULT_STYLE_SHEET_H

namespace kit {

extern const char kDefaultStyleSheet[];

} // namespace kit

#endif
