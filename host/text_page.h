// Plain text mail as a small HTML page, as mail readers show it: the lines
// as written in a fixed-width face, long lines wrapped at the window,
// format=flowed paragraphs (RFC 3676) joined, quoted lines ("> ") drawn
// with a bar for each level, and web addresses and mail addresses made
// links. Every byte of the text is escaped: the page holds no markup but
// the converter's own, and no byte that is not well-formed UTF-8.
#ifndef ORVET_HOST_TEXT_PAGE_H
#define ORVET_HOST_TEXT_PAGE_H

#include <stddef.h>

#include <string>

namespace textpage {

struct Flowed {
	bool flowed = false; // format=flowed
	bool delSp = false; // delsp=yes: the space before a soft break is not text
};

// Deeper quoting is drawn at this level: a reply chain of hundreds of levels
// stays within the page's budget.
const int kMaxQuoteLevel = 12;

// The text as an HTML fragment (one <div>), styled by its own attributes
// so that it keeps its look beside any other page's style sheet.
std::string fragment(const char* text, size_t length, const Flowed& flowed);

// Appends the text escaped for HTML content and attribute values: < > & "
// ' as character references, control characters and ill-formed UTF-8 as
// U+FFFD.
void append_escaped(std::string* out, const char* text, size_t length);

// A whole UTF-8 page, with a byte-order mark, of the given body markup.
std::string page(const std::string& body);

} // namespace textpage

#endif
