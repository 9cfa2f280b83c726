// The few elements the page container makes in place of the engine's own,
// where litehtml 0.6 lays a page out unlike a browser: numeric font weights,
// letter-spacing, max-height on blocks, quirks mode's line heights, a <br>
// that starts an empty line, and pictures that are not drawn (alternative
// text inline, or a box only where the page gives both sizes), with the
// presentational hints of PageHints below them. Each is the engine's class
// with the difference on top; every other tag is the engine's class for it.
// Table cells also remember their layouts (PageCell), and every element is
// counted as it is matched (PageMatching).
#ifndef KIT_BROWSER_PAGE_ELEMENTS_H
#define KIT_BROWSER_PAGE_ELEMENTS_H

#include <memory>
#include <string>

namespace litehtml {
class document;
class element;
} // namespace litehtml

namespace kit {

class PageContainer;

// The element for a tag, counted as it is matched against the page's
// budget (PageMatching).
std::shared_ptr<litehtml::element> page_element(const char* tag,
	const std::shared_ptr<litehtml::document>& doc, PageContainer* container);

// Whether a page is read in quirks mode: it has no doctype before its first
// tag.
bool page_is_quirks(const std::string& text);

} // namespace kit

#endif
