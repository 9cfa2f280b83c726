// Where a page's text holds CSS: the text of its style elements, the
// values of its style attributes and of its style elements' media
// attribute. The page's tags are read as far as that needs: quoted
// attribute values, and raw-text elements (script, textarea, title, ...)
// passed over whole, so markup in them is never taken for a tag. The
// steps before the engine that mend a page's CSS start here.
#ifndef KIT_BROWSER_PAGE_STYLE_TEXT_H
#define KIT_BROWSER_PAGE_STYLE_TEXT_H

#include <stddef.h>

#include <string>
#include <vector>

namespace kit {

class PageStyleText {
public:
	enum Kind {
		kSheet, // a style element's text
		kStyleAttribute, // any element's style="..."
		kMediaAttribute, // a style element's media="..."
	};
	struct Span {
		size_t start;
		size_t length;
		Kind kind;
		bool quoted; // an attribute's value in quotes
	};

	// The spans in page order.
	static std::vector<Span> Find(const std::string& page);

	// Past a CSS comment or string at "at" (up to end), or "at" itself
	// when none starts there.
	static size_t SkipQuoted(const std::string& css, size_t at, size_t end);
};

} // namespace kit

#endif
