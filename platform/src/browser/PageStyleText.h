// Where a page's text holds CSS: the text of its style elements, the
// values of its style attributes and of its style elements' media
// attribute, found as the HTML tokenizer finds them: quoted attribute
// values, comments and bogus comments, end tags and raw-text elements
// (script, textarea, title, ...) passed over whole, so a "<style>" in them
// is never taken for one. The steps before the engine that mend a page's
// CSS start here.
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
