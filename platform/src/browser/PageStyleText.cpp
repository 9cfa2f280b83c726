#include "browser/PageStyleText.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

namespace kit {

namespace {

	bool name_at(const std::string& text, size_t at, const char* name)
	{
		size_t length = strlen(name);
		return at <= text.size() && text.size() - at >= length
			&& strncasecmp(text.c_str() + at, name, length) == 0;
	}

	bool name_ends(const std::string& text, size_t at)
	{
		return at >= text.size() || !(isalnum((unsigned char)text[at]) || text[at] == '-');
	}

	// Where the end tag of a raw-text element starts, from "at", or the
	// page's end.
	size_t raw_text_end(const std::string& page, size_t at, const std::string& name)
	{
		for (size_t i = page.find("</", at); i != std::string::npos; i = page.find("</", i + 2)) {
			if (name_at(page, i + 2, name.c_str()) && name_ends(page, i + 2 + name.size()))
				return i;
		}
		return page.size();
	}

} // namespace

std::vector<PageStyleText::Span> PageStyleText::Find(const std::string& page)
{
	std::vector<Span> spans;
	size_t i = 0, n = page.size();
	while ((i = page.find('<', i)) != std::string::npos) {
		i++;
		if (i >= n || !isalpha((unsigned char)page[i]))
			continue;
		size_t nameStart = i;
		while (i < n && !isspace((unsigned char)page[i]) && page[i] != '>' && page[i] != '/')
			i++;
		std::string name = page.substr(nameStart, i - nameStart);
		for (char& c : name)
			c = tolower((unsigned char)c);
		// The attributes, to the tag's end.
		while (i < n && page[i] != '>') {
			if (isspace((unsigned char)page[i]) || page[i] == '/') {
				i++;
				continue;
			}
			size_t attrStart = i;
			while (i < n && !isspace((unsigned char)page[i]) && page[i] != '>' && page[i] != '='
				&& !(page[i] == '/' && i > attrStart))
				i++;
			std::string attr = page.substr(attrStart, i - attrStart);
			while (i < n && isspace((unsigned char)page[i]))
				i++;
			if (i >= n || page[i] != '=')
				continue;
			i++;
			while (i < n && isspace((unsigned char)page[i]))
				i++;
			size_t valueStart = i, valueEnd;
			bool quoted = i < n && (page[i] == '"' || page[i] == '\'');
			if (quoted) {
				size_t close = page.find(page[i], i + 1);
				valueStart = i + 1;
				valueEnd = close == std::string::npos ? n : close;
				i = valueEnd < n ? valueEnd + 1 : n;
			} else {
				while (i < n && !isspace((unsigned char)page[i]) && page[i] != '>')
					i++;
				valueEnd = i;
			}
			if (strcasecmp(attr.c_str(), "style") == 0)
				spans.push_back({valueStart, valueEnd - valueStart, kStyleAttribute, quoted});
			else if (name == "style" && strcasecmp(attr.c_str(), "media") == 0)
				spans.push_back({valueStart, valueEnd - valueStart, kMediaAttribute, quoted});
		}
		if (i >= n)
			break;
		i++;
		static const char* const kRawText[] = {"script", "textarea", "title", "xmp", "iframe",
			"noembed", "noframes", "plaintext"};
		bool raw = false;
		for (const char* r : kRawText)
			raw = raw || name == r;
		if (raw) {
			i = raw_text_end(page, i, name);
			continue;
		}
		if (name != "style")
			continue;
		size_t end = raw_text_end(page, i, "style");
		spans.push_back({i, end - i, kSheet, false});
		i = end;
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
