// The character classes the page's scanners share: the input scan and
// budget, the comment and the style rewriting read the page's bytes by the
// HTML standard's ASCII classes (the Infra standard, 4.6 "Code points").
#ifndef _KIT_PAGE_CHARS_H
#define _KIT_PAGE_CHARS_H

namespace kit {

// ASCII whitespace: tab, LF, FF, CR and space (the tokenizer reads a CR as a
// LF before it).
inline bool is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ASCII alpha.
inline bool is_letter(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace kit

#endif
