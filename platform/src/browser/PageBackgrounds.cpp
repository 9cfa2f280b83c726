/*
 * Rewrites background declarations inside a page's text and copies the rest as it was. Mend asks
 * PageStyleText for the style sheets and style attributes, mend_declarations walks each one and
 * notes an Edit per declaration to change, and Mend then splices the edits into a copy. Shorthand
 * decides what a "background" value becomes, working on the list from words(); IsColor judges
 * single colours. The functions share no state, but edits hold offsets into the unchanged page, so
 * the page must stay as it is until the last span has been walked.
 */
#include "browser/PageBackgrounds.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <litehtml.h>

#include <vector>

#include "browser/PageStyleText.h"

namespace kit {

namespace {

	std::string lower(std::string text)
	{
		// The cast matters: tolower on a negative char, as bytes above 127 are where char is
		// signed, is undefined.
		for (char& c : text)
			c = tolower((unsigned char)c);
		return text;
	}

	std::string trim(const std::string& text)
	{
		size_t start = 0, end = text.size();
		while (start < end && isspace((unsigned char)text[start]))
			start++;
		while (end > start && isspace((unsigned char)text[end - 1]))
			end--;
		return text.substr(start, end - start);
	}

	// The value's words, split at white space and "/" outside brackets.
	std::vector<std::string> words(const std::string& value)
	{
		std::vector<std::string> out;
		std::string word;
		int depth = 0;
		for (size_t i = 0; i < value.size(); i++) {
			char c = value[i];
			size_t past = PageStyleText::SkipQuoted(value, i, value.size());
			// Text that SkipQuoted passes over joins the word whole, so blanks, commas and
			// brackets in it split nothing. The - 1 makes up for the loop's own i++.
			if (past != i) {
				word.append(value, i, past - i);
				i = past - 1;
				continue;
			}
			if (c == '(')
				depth++;
			else if (c == ')' && depth > 0)
				depth--;
			// Slash and comma become words of their own, for Shorthand to find a size and
			// gradient_color the next argument. "#36c url(a/b.jpg) center/cover" gives #36c,
			// url(a/b.jpg), center, / and cover: the first slash lies at depth 1.
			if (depth == 0 && (isspace((unsigned char)c) || c == '/' || c == ',')) {
				if (!word.empty())
					out.push_back(word);
				word.clear();
				if (c == '/' || c == ',')
					out.push_back(std::string(1, c));
				continue;
			}
			word += c;
		}
		if (!word.empty())
			out.push_back(word);
		return out;
	}

	bool is_length(const std::string& word)
	{
		if (word.empty())
			return false;
		char* end;
		strtod(word.c_str(), &end);
		if (end == word.c_str())
			return false;
		// What strtod left over must be a unit from the list or nothing: "12px" leaves "px", "0"
		// leaves "", and "12abc" is refused.
		std::string unit = lower(end);
		static const char* const kUnits[] = {"", "%", "px", "em", "rem", "ex", "ch", "pt", "pc",
			"in", "cm", "mm", "vw", "vh"};
		for (const char* u : kUnits) {
			if (unit == u)
				return true;
		}
		return false;
	}

	// The words of a background shorthand that the engine reads as they
	// are meant: repeats, attachments, boxes, positions.
	bool is_known_word(const std::string& word)
	{
		static const char* const kWords[] = {"repeat", "repeat-x", "repeat-y", "no-repeat",
			"scroll", "fixed", "padding-box", "border-box", "content-box", "left", "right", "top",
			"bottom", "center", "none", "inherit", "initial", NULL};
		std::string w = lower(word);
		for (const char* const* k = kWords; *k != NULL; k++) {
			if (w == *k)
				return true;
		}
		return is_length(word) || w.compare(0, 4, "url(") == 0;
	}

	bool is_gradient(const std::string& word)
	{
		std::string w = lower(word);
		size_t bracket = w.find('(');
		// The name before the first bracket must end in "gradient", which takes in
		// repeating-linear-gradient and prefixed names. The test for 8 comes first because bracket
		// - 8 would wrap below zero.
		return bracket != std::string::npos && bracket >= 8
			&& w.compare(bracket - 8, 8, "gradient") == 0;
	}

	// A colour's red, green and blue, for the colours read here.
	bool rgb_of(const std::string& color, int rgb[3])
	{
		std::string c = lower(trim(color));
		// A colour name is turned into the engine's own notation first and then read like the
		// others.
		if (c.compare(0, 3, "rgb") != 0 && c[0] != '#') {
			c = lower(litehtml::web_color::resolve_name(c.c_str(), NULL));
			if (c.empty())
				return false;
		}
		if (c[0] == '#') {
			std::string hex = c.substr(1);
			// Short forms double each digit, and a fourth, the alpha, is left out: #36c becomes
			// 3366cc, that is 51, 102, 204.
			if (hex.size() == 3 || hex.size() == 4)
				hex = std::string{hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
			if (hex.size() != 6 && hex.size() != 8)
				return false;
			for (int i = 0; i < 3; i++)
				rgb[i] = (int)strtol(hex.substr(2 * i, 2).c_str(), NULL, 16);
			return true;
		}
		size_t open = c.find('(');
		if (open == std::string::npos)
			return false;
		const char* at = c.c_str() + open + 1;
		for (int i = 0; i < 3; i++) {
			char* end;
			double v = strtod(at, &end);
			if (end == at)
				return false;
			if (*end == '%')
				v = v * 255 / 100, end++;
			// Clamped to 0..255 and rounded: 50% is 127.5 and becomes 128. The loop stops after
			// three numbers, so an alpha is not read.
			rgb[i] = v < 0 ? 0 : v > 255 ? 255 : (int)(v + 0.5);
			at = end;
			while (*at == ' ' || *at == ',')
				at++;
		}
		return true;
	}

	// The colour halfway between a gradient's first and last stops.
	std::string gradient_color(const std::string& gradient)
	{
		size_t open = gradient.find('('), close = gradient.rfind(')');
		if (open == std::string::npos || close == std::string::npos || close < open)
			return "";
		std::vector<std::string> colors;
		bool argumentStart = true;
		for (const std::string& word : words(gradient.substr(open + 1, close - open - 1))) {
			if (word == ",") {
				argumentStart = true;
				continue;
			}
			// Only the first word of an argument can be a stop's colour: "to right, #f00 10%,
			// #00f" gives #f00 and #00f.
			if (argumentStart && PageBackgrounds::IsColor(word))
				colors.push_back(word);
			argumentStart = false;
		}
		if (colors.empty())
			return "";
		int first[3], last[3];
		if (!rgb_of(colors.front(), first) || !rgb_of(colors.back(), last))
			return colors.front();
		char out[8];
		// Each channel's half is rounded up: #f00 and #00f give (255 + 0 + 1) / 2 = 128, 0 and
		// 128, so #800080. A single stop is both first and last and keeps its colour.
		snprintf(out, sizeof(out), "#%02x%02x%02x", (first[0] + last[0] + 1) / 2,
			(first[1] + last[1] + 1) / 2, (first[2] + last[2] + 1) / 2);
		return out;
	}

	// One replacement: start and length count in the unedited page, and an empty text deletes the
	// stretch.
	struct Edit {
		size_t start;
		size_t length;
		std::string text;
	};

	// The declarations of a declaration list or a style sheet between
	// start and end, with their edits.
	void mend_declarations(const std::string& page, size_t start, size_t end, bool sheet,
		std::vector<Edit>* edits)
	{
		// A declaration starts after "{" or ";" (in a sheet, only inside a
		// block), or at the start of an attribute's list.
		int depth = 0;
		bool declarationStart = !sheet;
		size_t i = start;
		while (i < end) {
			if (declarationStart) {
				while (i < end && isspace((unsigned char)page[i]))
					i++;
				declarationStart = false;
				size_t nameStart = i;
				while (i < end && (isalnum((unsigned char)page[i]) || page[i] == '-'))
					i++;
				std::string name = lower(page.substr(nameStart, i - nameStart));
				size_t colon = i;
				while (colon < end && isspace((unsigned char)page[colon]))
					colon++;
				// No declaration here. The flag is already off, so the scan below moves on even
				// when the name was empty and i did not advance.
				if (name.empty() || (sheet && depth == 0) || colon >= end || page[colon] != ':')
					continue;
				// The value, to the declaration's end.
				size_t valueStart = colon + 1, valueEnd = valueStart;
				int brackets = 0;
				while (valueEnd < end) {
					size_t past = PageStyleText::SkipQuoted(page, valueEnd, end);
					if (past != valueEnd) {
						valueEnd = past;
						continue;
					}
					// A semicolon within brackets belongs to the value, as in
					// url(data:image/png;base64,...).
					char c = page[valueEnd];
					if (c == '(')
						brackets++;
					else if (c == ')' && brackets > 0)
						brackets--;
					else if (brackets == 0 && (c == ';' || c == '}'))
						break;
					valueEnd++;
				}
				if (name != "background" && name != "background-color") {
					// The ";" or "}" is left for the scan below, which needs it to keep depth and
					// declarationStart right.
					i = valueEnd;
					continue;
				}
				std::string raw = page.substr(valueStart, valueEnd - valueStart);
				std::string value = raw;
				std::string important;
				// "!important" comes off before the value is read, since Shorthand would drop it
				// as an unknown word, and goes back on with the edit.
				size_t bang = value.rfind('!');
				if (bang != std::string::npos
					&& strcasecmp(trim(value.substr(bang + 1)).c_str(), "important") == 0) {
					important = " !important";
					value.resize(bang);
				}
				std::string mended;
				if (name == "background")
					mended = PageBackgrounds::Shorthand(value);
				else {
					std::string v = lower(trim(value));
					if (PageBackgrounds::IsColor(v) || v == "inherit" || v == "initial"
						|| v == "unset" || v == "transparent")
						mended = trim(value);
				}
				if (mended.empty() || mended != trim(raw)) {
					Edit edit;
					// With nothing left, the edit starts at the name and deletes up to the ";" or
					// "}", which stays. Otherwise only the value is replaced.
					edit.start = mended.empty() ? nameStart : valueStart;
					edit.length = valueEnd - edit.start;
					edit.text = mended.empty() ? "" : " " + mended + important;
					edits->push_back(edit);
				}
				i = valueEnd;
				continue;
			}
			size_t past = PageStyleText::SkipQuoted(page, i, end);
			if (past != i) {
				i = past;
				continue;
			}
			char c = page[i++];
			if (c == '{') {
				depth++;
				declarationStart = true;
			} else if (c == '}') {
				depth = depth > 0 ? depth - 1 : 0;
				declarationStart = sheet && depth > 0;
			} else if (c == ';')
				declarationStart = !sheet || depth > 0;
		}
	}

} // namespace

bool PageBackgrounds::IsColor(const std::string& value)
{
	std::string v = lower(trim(value));
	if (v.empty())
		return false;
	if (v[0] == '#') {
		size_t digits = v.size() - 1;
		for (size_t i = 1; i < v.size(); i++) {
			if (!isxdigit((unsigned char)v[i]))
				return false;
		}
		return digits == 3 || digits == 4 || digits == 6 || digits == 8;
	}
	// For these forms only the start and the closing bracket are checked, not the numbers between.
	if (v.compare(0, 4, "rgb(") == 0 || v.compare(0, 5, "rgba(") == 0)
		return v.back() == ')';
	return v == "transparent" || !litehtml::web_color::resolve_name(v.c_str(), NULL).empty();
}

std::string PageBackgrounds::Shorthand(const std::string& value)
{
	std::vector<std::string> all = words(value);
	std::vector<std::string> kept;
	std::string stand_in;
	bool color = false;
	for (size_t i = 0; i < all.size(); i++) {
		const std::string& word = all[i];
		if (word == "/") {
			// The size: one or two words.
			for (int n = 0; n < 2 && i + 1 < all.size(); n++) {
				// "center / cover no-repeat" loses "/ cover"; no-repeat ends the size and is left
				// for the outer loop to keep.
				std::string next = lower(all[i + 1]);
				if (next != "cover" && next != "contain" && next != "auto" && !is_length(next))
					break;
				i++;
			}
			continue;
		}
		if (is_gradient(word)) {
			// The first gradient that yields a colour supplies the fill; later ones are just left
			// out.
			if (stand_in.empty())
				stand_in = gradient_color(word);
			continue;
		}
		if (IsColor(word)) {
			color = true;
			kept.push_back(word);
		} else if (is_known_word(word))
			kept.push_back(word);
	}
	if (!color && !stand_in.empty())
		kept.push_back(stand_in);
	std::string out;
	for (const std::string& word : kept)
		out += (out.empty() ? "" : " ") + word;
	return out;
}

bool PageBackgrounds::Mend(std::string* page)
{
	std::vector<Edit> edits;
	for (const PageStyleText::Span& span : PageStyleText::Find(*page)) {
		// An unquoted attribute could take no space.
		if (span.kind == PageStyleText::kSheet
			|| (span.kind == PageStyleText::kStyleAttribute && span.quoted))
			mend_declarations(*page, span.start, span.start + span.length,
				span.kind == PageStyleText::kSheet, &edits);
	}
	if (edits.empty())
		return false;
	std::string out;
	out.reserve(page->size());
	size_t at = 0;
	// Each round copies the text between two edits, then the new text. The edits must therefore
	// ascend and not overlap, or edit.start - at would wrap; mend_declarations notes them in order
	// within a span.
	for (const Edit& edit : edits) {
		out.append(*page, at, edit.start - at);
		out += edit.text;
		at = edit.start + edit.length;
	}
	out.append(*page, at, std::string::npos);
	page->swap(out);
	return true;
}

} // namespace kit
