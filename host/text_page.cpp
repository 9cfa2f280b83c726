#include "host/text_page.h"

#include <string.h>
#include <strings.h>

#include <vector>

#include "host/charset.h"

namespace textpage {

namespace {

	// A word longer than this may break anywhere, so that a long link wraps
	// at the window rather than widening the page.
	const size_t kWordBreak = 32;
	const size_t kTabWidth = 8;

	// The quote bars' colours, level by level, as mail readers draw them.
	const char* const kBarColours[] = {"#729fcf", "#ad7fa8", "#8ae234", "#fcaf3e", "#e9b96e"};

	// Appends text that is well-formed UTF-8, escaped.
	void append_valid(std::string* out, const char* valid, size_t length);

	struct Line {
		int depth = 0;
		std::string text;
	};

	bool is_space(char c)
	{
		return c == ' ' || c == '\t' || c == '\n';
	}

	// The length of the UTF-8 sequence starting with the byte; the text
	// is well formed.
	size_t sequence_length(unsigned char c)
	{
		return c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
	}

	// The line with its tabs as spaces to the next stop, so that columns
	// keep their places in any engine.
	std::string expand_tabs(const std::string& text)
	{
		if (text.find('\t') == std::string::npos)
			return text;
		std::string out;
		size_t column = 0;
		for (size_t i = 0; i < text.size(); i++) {
			unsigned char c = text[i];
			if (c == '\t') {
				size_t spaces = kTabWidth - column % kTabWidth;
				out.append(spaces, ' ');
				column += spaces;
				continue;
			}
			out += (char)c;
			if ((c & 0xc0) != 0x80)
				column++;
		}
		return out;
	}

	// The physical lines: CR LF, a lone CR or LF, or a form feed ends one.
	std::vector<std::string> physical_lines(const std::string& text)
	{
		std::vector<std::string> lines;
		size_t start = 0;
		for (size_t i = 0; i < text.size(); i++) {
			char c = text[i];
			if (c != '\n' && c != '\r' && c != '\f')
				continue;
			lines.push_back(text.substr(start, i - start));
			if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
				i++;
			start = i + 1;
		}
		if (start < text.size())
			lines.push_back(text.substr(start));
		return lines;
	}

	// The quoting of a line: its level, and where its text starts (RFC 3676,
	// 4.5: in flowed text the marks stand together, and 4.4: one space after
	// them is the space of stuffing).
	int quote_depth(const std::string& line, bool flowed, size_t* start)
	{
		size_t i = 0;
		int depth = 0;
		while (i < line.size() && line[i] == '>') {
			depth++;
			i++;
			// "> > text", as many mailers quote a quote.
			if (!flowed && i + 1 < line.size() && line[i] == ' ' && line[i + 1] == '>')
				i++;
		}
		// One space after the marks.
		if (i < line.size() && line[i] == ' ' && (depth > 0 || flowed))
			i++;
		*start = i;
		return depth;
	}

	// The logical lines: quoting taken off and, in flowed text, soft breaks
	// joined (RFC 3676, 4.1: a soft line ends in a space, which DelSp=yes
	// deletes, and a line of another quote depth is not joined; 4.3: the
	// signature's "-- " does not count as one).
	std::vector<Line> logical_lines(const std::string& text, const Flowed& flowed)
	{
		std::vector<Line> lines;
		bool joining = false;
		for (const std::string& physical : physical_lines(text)) {
			size_t start;
			int depth = quote_depth(physical, flowed.flowed, &start);
			if (depth > kMaxQuoteLevel)
				depth = kMaxQuoteLevel;
			std::string content = physical.substr(start);
			bool soft = false;
			if (flowed.flowed && !content.empty() && content.back() == ' ' && content != "-- ") {
				soft = true;
				if (flowed.delSp)
					content.pop_back();
			}
			if (joining && lines.back().depth == depth)
				lines.back().text += content;
			else {
				Line line;
				line.depth = depth;
				line.text = content;
				lines.push_back(line);
			}
			joining = soft;
		}
		for (Line& line : lines)
			line.text = expand_tabs(line.text);
		while (!lines.empty() && lines.back().depth == 0
			&& lines.back().text.find_first_not_of(' ') == std::string::npos)
			lines.pop_back();
		return lines;
	}

	struct Link {
		size_t start, end;
		std::string href;
	};

	bool url_char(unsigned char c)
	{
		return c > ' ' && c < 0x7f && strchr("<>\"`{}|\\^", c) == NULL;
	}

	bool local_char(unsigned char c)
	{
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
			|| (c != 0 && strchr(".!#$%&'*+/=?^_`{|}~-", c) != NULL);
	}

	bool domain_char(unsigned char c)
	{
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
			|| c == '.' || c == '-';
	}

	bool word_char(unsigned char c)
	{
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
	}

	// The end of a web address starting at start: where its characters end,
	// less the punctuation that closes the sentence around it, and a closing
	// bracket it did not open. The brackets are counted once, so that a run
	// of them costs no more than its length.
	size_t url_end(const std::string& text, size_t start)
	{
		size_t end = start;
		long parens = 0, squares = 0; // opened less closed
		while (end < text.size() && url_char(text[end])) {
			char c = text[end++];
			parens += c == '(' ? 1 : c == ')' ? -1 : 0;
			squares += c == '[' ? 1 : c == ']' ? -1 : 0;
		}
		for (;;) {
			char last = text[end - 1];
			if (strchr(".,:;!?'*", last) != NULL)
				end--;
			else if (last == ')' && parens < 0) {
				end--;
				parens++;
			} else if (last == ']' && squares < 0) {
				end--;
				squares++;
			} else
				return end;
		}
	}

	std::vector<Link> find_links(const std::string& text)
	{
		std::vector<Link> links;
		size_t i = 0;
		while (i < text.size()) {
			size_t scheme = 0;
			if (i == 0 || !word_char(text[i - 1])) {
				if (strncasecmp(text.c_str() + i, "http://", 7) == 0)
					scheme = 7;
				else if (strncasecmp(text.c_str() + i, "https://", 8) == 0)
					scheme = 8;
			}
			if (scheme != 0) {
				size_t end = url_end(text, i);
				if (end > i + scheme) {
					links.push_back({i, end, text.substr(i, end - i)});
					i = end;
					continue;
				}
			}
			if (text[i] == '@') {
				size_t from = links.empty() ? 0 : links.back().end;
				size_t start = i;
				while (start > from && local_char(text[start - 1]))
					start--;
				while (start < i && text[start] == '.')
					start++;
				size_t end = i + 1;
				while (end < text.size() && domain_char(text[end]))
					end++;
				while (end > i + 1 && (text[end - 1] == '.' || text[end - 1] == '-'))
					end--;
				std::string domain = text.substr(i + 1, end - i - 1);
				size_t dot = domain.find('.');
				if (start < i && dot != std::string::npos && dot > 0
					&& domain.find("..") == std::string::npos && domain[0] != '-') {
					links.push_back({start, end, "mailto:" + text.substr(start, end - start)});
					i = end;
					continue;
				}
			}
			i++;
		}
		return links;
	}

	// Appends text escaped, with a break opportunity in each long word;
	// *run counts the characters since the last space.
	void append_text(std::string* out, const std::string& text, size_t start, size_t end,
		size_t* run)
	{
		size_t i = start;
		while (i < end) {
			size_t n = sequence_length(text[i]);
			if (is_space(text[i]))
				*run = 0;
			else if (++*run > kWordBreak) {
				out->append("<wbr>");
				*run = 1;
			}
			append_valid(out, text.data() + i, n);
			i += n;
		}
	}

	void append_line(std::string* out, const std::string& text)
	{
		size_t run = 0, at = 0;
		for (const Link& link : find_links(text)) {
			append_text(out, text, at, link.start, &run);
			out->append("<a href=\"");
			append_escaped(out, link.href.data(), link.href.size());
			out->append("\">");
			append_text(out, text, link.start, link.end, &run);
			out->append("</a>");
			at = link.end;
		}
		append_text(out, text, at, text.size(), &run);
	}

	bool blank(const std::string& text)
	{
		return text.find_first_not_of(' ') == std::string::npos;
	}

} // namespace

void append_escaped(std::string* out, const char* text, size_t length)
{
	std::string valid = charset::valid_utf8(text, length);
	append_valid(out, valid.data(), valid.size());
}

namespace {

	void append_valid(std::string* out, const char* valid, size_t length)
	{
		for (size_t i = 0; i < length;) {
			unsigned char c = valid[i];
			size_t n = sequence_length(c);
			if (n > length - i)
				n = length - i;
			switch (c) {
			case '<':
				out->append("&lt;");
				break;
			case '>':
				out->append("&gt;");
				break;
			case '&':
				out->append("&amp;");
				break;
			case '"':
				out->append("&quot;");
				break;
			case '\'':
				out->append("&#39;");
				break;
			case '\t':
			case '\n':
				out->push_back(c);
				break;
			default:
				// C0 and C1 controls and DEL: the engine would take some as
				// markup of their own, and no reader can see them.
				if (c < 0x20 || c == 0x7f
					|| (c == 0xc2 && i + 1 < length && (unsigned char)valid[i + 1] < 0xa0))
					out->append("\xef\xbf\xbd");
				else
					out->append(valid + i, n);
			}
			i += n;
		}
	}

} // namespace

std::string fragment(const char* text, size_t length, const Flowed& flowed)
{
	std::string out = "<div style=\"white-space:pre-wrap;font-family:monospace;font-size:14px;"
					  "text-align:left;margin:0 0 1em 0\">";
	int open = 0;
	bool inText = false, signature = false;
	// Each run of text lines is one block, and each blank line a block of
	// its own: an engine's line break before or after a block is not a
	// browser's.
	for (const Line& line : logical_lines(charset::valid_utf8(text, length), flowed)) {
		bool empty = blank(line.text);
		if (inText && (line.depth != open || empty)) {
			out.append("</div>");
			inText = false;
		}
		while (open > line.depth) {
			out.append("</blockquote>");
			open--;
		}
		// The signature, from its "-- " line on, in grey as readers draw it.
		if (!signature && line.depth == 0 && line.text == "-- ") {
			if (inText)
				out.append("</div>");
			inText = false;
			out.append("<div style=\"color:#707070\">");
			signature = true;
		}
		while (open < line.depth) {
			out.append("<blockquote style=\"margin:0;padding:0 0 0 0.6em;border-left:2px solid ");
			out.append(kBarColours[open % (sizeof kBarColours / sizeof kBarColours[0])]);
			out.append("\">");
			open++;
		}
		if (empty) {
			out.append("<div>&#160;</div>");
			continue;
		}
		out.append(inText ? "\n" : "<div>");
		inText = true;
		append_line(&out, line.text);
	}
	if (inText)
		out.append("</div>");
	while (open-- > 0)
		out.append("</blockquote>");
	if (signature)
		out.append("</div>");
	out.append("</div>");
	return out;
}

std::string page(const std::string& body)
{
	return "\xef\xbb\xbf<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>\n<body>" + body
		+ "</body></html>\n";
}

} // namespace textpage
