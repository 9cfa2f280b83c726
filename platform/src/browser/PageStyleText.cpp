#include "browser/PageStyleText.h"

#include <string.h>
#include <strings.h>

namespace kit {

namespace {

	bool is_space(char c)
	{
		return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
	}

	bool is_letter(char c)
	{
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
	}

	bool name_is(const std::string& text, size_t at, size_t length, const char* name)
	{
		return strlen(name) == length && strncasecmp(text.c_str() + at, name, length) == 0;
	}

	// Where the raw text from "at" ends: at "</name" followed by a space,
	// "/" or ">", or the page's end.
	size_t raw_text_end(const std::string& page, size_t at, const char* name)
	{
		size_t length = strlen(name);
		for (size_t i = page.find("</", at); i != std::string::npos; i = page.find("</", i + 2)) {
			size_t after = i + 2 + length;
			if (after <= page.size() && strncasecmp(page.c_str() + i + 2, name, length) == 0
				&& (after == page.size() || is_space(page[after]) || page[after] == '/'
					|| page[after] == '>'))
				return i;
		}
		return page.size();
	}

	// Past a comment that starts at "<!--" at i: where the tokenizer ends
	// it ("-->", "--!>", "<!-->" and "<!--->" are whole), or the end.
	size_t comment_end(const std::string& page, size_t i)
	{
		size_t start = i + 4;
		if (page.compare(start, 1, ">") == 0)
			return start + 1;
		if (page.compare(start, 2, "->") == 0)
			return start + 2;
		for (size_t j = page.find("--", start); j != std::string::npos;
			 j = page.find("--", j + 1)) {
			if (page.compare(j + 2, 1, ">") == 0)
				return j + 3;
			if (page.compare(j + 2, 2, "!>") == 0)
				return j + 4;
		}
		return page.size();
	}

	const char* const kRawText[] = {"script", "textarea", "title", "xmp", "iframe", "noembed",
		"noframes", NULL};

} // namespace

std::vector<PageStyleText::Span> PageStyleText::Find(const std::string& page)
{
	// The tokenizer's states (the HTML standard, 13.2.5), as far as they
	// tell where CSS is: the data state (13.2.5.1), tags and their attribute
	// values (13.2.5.6 to 13.2.5.40; end tags have none that count),
	// comments (13.2.5.43 to 13.2.5.52), bogus comments (13.2.5.41) and
	// raw-text elements (13.2.5.2 and 13.2.5.3).
	std::vector<Span> spans;
	size_t i = 0, n = page.size();
	while ((i = page.find('<', i)) != std::string::npos) {
		size_t next = i + 1;
		if (next >= n)
			break;
		if (page.compare(next, 3, "!--") == 0) {
			i = comment_end(page, i);
			continue;
		}
		bool endTag = page[next] == '/';
		if (page[next] == '!' || page[next] == '?'
			|| (endTag && next + 1 < n && !is_letter(page[next + 1]))) {
			// A bogus comment runs to the next ">".
			size_t close = page.find('>', next);
			i = close == std::string::npos ? n : close + 1;
			continue;
		}
		size_t nameStart = endTag ? next + 1 : next;
		if (nameStart >= n || !is_letter(page[nameStart])) {
			i = next;
			continue;
		}
		size_t j = nameStart;
		while (j < n && !is_space(page[j]) && page[j] != '/' && page[j] != '>')
			j++;
		size_t nameLength = j - nameStart;
		bool styleElement = !endTag && name_is(page, nameStart, nameLength, "style");
		// The attributes, to the tag's end.
		while (j < n && page[j] != '>') {
			if (is_space(page[j]) || page[j] == '/') {
				j++;
				continue;
			}
			size_t attrStart = j;
			// A first "=" belongs to the name.
			j++;
			while (
				j < n && !is_space(page[j]) && page[j] != '/' && page[j] != '>' && page[j] != '=')
				j++;
			size_t attrLength = j - attrStart;
			while (j < n && is_space(page[j]))
				j++;
			if (j >= n || page[j] != '=')
				continue;
			j++;
			while (j < n && is_space(page[j]))
				j++;
			if (j >= n || page[j] == '>')
				continue;
			size_t valueStart, valueEnd;
			bool quoted = page[j] == '"' || page[j] == '\'';
			if (quoted) {
				size_t close = page.find(page[j], j + 1);
				valueStart = j + 1;
				valueEnd = close == std::string::npos ? n : close;
				j = close == std::string::npos ? n : close + 1;
			} else {
				valueStart = j;
				while (j < n && !is_space(page[j]) && page[j] != '>')
					j++;
				valueEnd = j;
			}
			if (endTag)
				continue;
			if (name_is(page, attrStart, attrLength, "style"))
				spans.push_back({valueStart, valueEnd - valueStart, kStyleAttribute, quoted});
			else if (styleElement && name_is(page, attrStart, attrLength, "media"))
				spans.push_back({valueStart, valueEnd - valueStart, kMediaAttribute, quoted});
		}
		if (j >= n)
			break;
		i = j + 1;
		if (endTag)
			continue;
		if (name_is(page, nameStart, nameLength, "plaintext"))
			break;
		if (styleElement) {
			size_t end = raw_text_end(page, i, "style");
			spans.push_back({i, end - i, kSheet, false});
			i = end;
			continue;
		}
		for (const char* const* raw = kRawText; *raw != NULL; raw++) {
			if (name_is(page, nameStart, nameLength, *raw)) {
				i = raw_text_end(page, i, *raw);
				break;
			}
		}
	}
	return spans;
}

size_t PageStyleText::SkipQuoted(const std::string& css, size_t i, size_t end)
{
	if (css[i] == '/' && i + 1 < end && css[i + 1] == '*') {
		size_t close = css.find("*/", i + 2);
		return close == std::string::npos || close + 2 > end ? end : close + 2;
	}
	if (css[i] == '"' || css[i] == '\'') {
		char quote = css[i];
		for (i++; i < end && css[i] != quote && css[i] != '\n'; i++) {
			if (css[i] == '\\')
				i++;
		}
		return i < end ? i + 1 : end;
	}
	return i;
}

} // namespace kit
