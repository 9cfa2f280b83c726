#include "browser/PageHints.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "browser/PageStyleMap.h"

namespace kit {

namespace {

	// The styles of hints, each parsed once: a page of tables gives every
	// cell the same "border: 1px inset gray" and padding, and the engine's
	// shorthand parse of a border is most of the time the hints take. A
	// parsed hint added to an element's style is what adding its text gives
	// (the engine's parse only adds properties, each as it would to the
	// element's), unless it names a variable, which none of ours do.
	class HintStyles {
	public:
		const litehtml::style& Of(const char* name, const char* value,
			const litehtml::element* element)
		{
			std::string key = std::string(name) + ':' + value;
			auto found = fStyles.find(key);
			if (found != fStyles.end())
				return *found->second;
			// Pages of many colours are many hints: a bounded cache.
			if (fStyles.size() >= kMaxStyles)
				fStyles.clear();
			std::unique_ptr<litehtml::style> parsed(new litehtml::style);
			parsed->add_property(name, value, NULL, false, element);
			return *(fStyles[key] = std::move(parsed));
		}

	private:
		static const size_t kMaxStyles = 256;
		std::unordered_map<std::string, std::unique_ptr<litehtml::style>> fStyles;
	};

	void add_hint(litehtml::style* style, const char* name, const char* value,
		const litehtml::element* element)
	{
		static thread_local HintStyles hints;
		if (strchr(value, '(') != NULL)
			style->add_property(name, value, NULL, false, element);
		else
			page_style_combine(style, hints.Of(name, value, element));
	}

	bool is_tag(const litehtml::element* element, const char* name)
	{
		const char* tag = element != NULL ? element->get_tagName() : NULL;
		return tag != NULL && strcasecmp(tag, name) == 0;
	}

	// The table a cell belongs to: through its row and row group.
	const litehtml::element* table_of(const litehtml::element* cell)
	{
		litehtml::element::ptr at = cell->parent();
		for (int up = 0; at != NULL && up < 3; up++, at = at->parent()) {
			if (is_tag(at.get(), "table"))
				return at.get();
		}
		return NULL;
	}

	// How the element's align attribute aligns its descendants: on
	// <center> to the centre always, on the block containers that take the
	// attribute as it says ("center", "middle", "left", "right").
	PageHints::Align alignment_of(const litehtml::element* element)
	{
		if (is_tag(element, "center"))
			return PageHints::kCentre;
		static const char* const kAligning[] = {"div", "td", "th", "tr", "tbody", "thead", "tfoot",
			"caption"};
		bool takes = false;
		for (const char* name : kAligning)
			takes = takes || is_tag(element, name);
		const char* align = element->get_attr("align");
		if (!takes || align == NULL)
			return PageHints::kNone;
		if (strcasecmp(align, "center") == 0 || strcasecmp(align, "middle") == 0)
			return PageHints::kCentre;
		if (strcasecmp(align, "right") == 0)
			return PageHints::kRight;
		if (strcasecmp(align, "left") == 0)
			return PageHints::kLeft;
		return PageHints::kNone;
	}

	// How the block's container aligns it: the nearest ancestor that sets
	// text-align is an aligning one whose text-align the page left as the
	// attribute says. Tables stop it: what is inside them starts afresh.
	PageHints::Align alignment_from_ancestor(const litehtml::element* block)
	{
		static const char* const kValues[] = {NULL, "center", "left", "right"};
		for (litehtml::element::ptr at = block->parent(); at != NULL; at = at->parent()) {
			const char* own = at->get_style_property("text-align", false, NULL);
			if (own != NULL && strcasecmp(own, "inherit") == 0)
				own = NULL;
			PageHints::Align align = alignment_of(at.get());
			if (align != PageHints::kNone && own != NULL && strcasecmp(own, kValues[align]) == 0)
				return align;
			if (own != NULL || is_tag(at.get(), "table"))
				return PageHints::kNone;
		}
		return PageHints::kNone;
	}

} // namespace

void PageHints::AddAttributeHints(litehtml::element* element, litehtml::style* style)
{
	auto hint = [&](const char* name, const char* value) { add_hint(style, name, value, element); };
	if (const char* bgcolor = element->get_attr("bgcolor")) {
		std::string color = LegacyColor(bgcolor);
		hint("background-color", color.empty() ? "transparent" : color.c_str());
	}
	if (alignment_of(element) == kCentre)
		hint("text-align", "center");
	// The body's text colour, and its link colour for the links in it.
	const char* colorAttribute = is_tag(element, "body") ? "text" : NULL;
	const litehtml::element* colorFrom = element;
	if (is_tag(element, "a") && element->get_attr("href") != NULL) {
		colorAttribute = "link";
		litehtml::element::ptr at = element->parent();
		while (at != NULL && !is_tag(at.get(), "body"))
			at = at->parent();
		colorFrom = at.get();
	}
	if (colorAttribute != NULL && colorFrom != NULL) {
		if (const char* given = colorFrom->get_attr(colorAttribute)) {
			std::string color = LegacyColor(given);
			if (!color.empty())
				hint("color", color.c_str());
		}
	}
	// A height on a table, its rows and cells is a dimension: pixels or a
	// percentage; zero gives none.
	if (is_tag(element, "table") || is_tag(element, "tr") || is_tag(element, "td")
		|| is_tag(element, "th")) {
		if (const char* height = element->get_attr("height")) {
			std::string dimension = Dimension(height);
			if (!dimension.empty())
				hint("height", dimension.c_str());
		}
	}
	// A table or a picture aligned left or right floats there; a
	// picture's other alignments are vertical, and its hspace and vspace
	// are margins.
	bool picture = is_tag(element, "img");
	if (const char* align = element->get_attr("align")) {
		if ((picture || is_tag(element, "table"))
			&& (strcasecmp(align, "left") == 0 || strcasecmp(align, "right") == 0))
			hint("float", strcasecmp(align, "left") == 0 ? "left" : "right");
		static const char* const kVertical[][2] = {{"top", "top"}, {"middle", "middle"},
			{"absmiddle", "middle"}, {"center", "middle"}, {"bottom", "baseline"},
			{"baseline", "baseline"}, {"texttop", "text-top"}, {"absbottom", "bottom"}};
		for (const auto& vertical : kVertical) {
			if (picture && strcasecmp(align, vertical[0]) == 0)
				hint("vertical-align", vertical[1]);
		}
	}
	if (picture) {
		static const char* const kSpaces[][3] = {{"hspace", "margin-left", "margin-right"},
			{"vspace", "margin-top", "margin-bottom"}};
		for (const auto& space : kSpaces) {
			const char* value = element->get_attr(space[0]);
			std::string pixels = value != NULL ? Dimension(value) : "";
			if (!pixels.empty()) {
				hint(space[1], pixels.c_str());
				hint(space[2], pixels.c_str());
			}
		}
		return;
	}
	if (is_tag(element, "table")) {
		// The engine gave the attribute's text as the border's width.
		if (const char* border = element->get_attr("border")) {
			long width = NonNegativeInteger(border);
			if (width < 0)
				width = 1;
			std::string pixels = std::to_string(width > 1000 ? 1000 : width) + "px";
			hint("border-width", pixels.c_str());
			if (width > 0) {
				hint("border-style", "outset");
				hint("border-color", "gray");
			}
		}
		return;
	}
	if (!is_tag(element, "td") && !is_tag(element, "th"))
		return;
	const litehtml::element* table = table_of(element);
	if (table == NULL)
		return;
	if (const char* border = table->get_attr("border")) {
		if (NonNegativeInteger(border) != 0)
			hint("border", "1px inset gray");
	}
	if (const char* padding = table->get_attr("cellpadding")) {
		long pixels = NonNegativeInteger(padding);
		if (pixels >= 0) {
			std::string value = std::to_string(pixels > 1000 ? 1000 : pixels) + "px";
			hint("padding", value.c_str());
		}
	}
}

PageHints::Align PageHints::AlignedBeforeStyles(litehtml::element* element, litehtml::style* style)
{
	bool table = is_tag(element, "table");
	if (!table && !is_tag(element, "div"))
		return kNone;
	Align align = alignment_from_ancestor(element);
	// What is inside an aligned table starts at the start again (the engine
	// reads "start" as left; right-to-left lines go to the right).
	if (align != kNone && table && element->get_style_property("text-align", false, NULL) == NULL)
		style->add_property("text-align", "start", NULL, false, element);
	return align;
}

void PageHints::AlignMargins(Align align, litehtml::css_margins* margins)
{
	// Margins of the block's own that are auto win.
	if (margins->left.is_predefined() || margins->right.is_predefined())
		return;
	if (align == kCentre || align == kRight)
		margins->left.predef(0);
	if (align == kCentre)
		margins->right.predef(0);
}

int PageHints::TableCap(const litehtml::element& element, const litehtml::css_length& maxWidth,
	int fontSize, int containerWidth)
{
	if (!is_tag(&element, "table") || maxWidth.is_predefined())
		return -1;
	std::shared_ptr<litehtml::document> doc = element.get_document();
	if (doc == NULL)
		return -1;
	litehtml::css_length copy = maxWidth;
	int cap = doc->cvt_units(copy, fontSize, containerWidth);
	return cap > 0 ? cap : -1;
}

std::string PageHints::LegacyColor(const std::string& given)
{
	size_t start = 0, end = given.size();
	while (start < end && strchr(" \t\n\f\r", given[start]) != NULL)
		start++;
	while (end > start && strchr(" \t\n\f\r", given[end - 1]) != NULL)
		end--;
	std::string value = given.substr(start, end - start);
	if (value.empty() || strcasecmp(value.c_str(), "transparent") == 0)
		return "";
	std::string named = litehtml::web_color::resolve_name(value.c_str(), NULL);
	if (!named.empty())
		return named;
	char out[8];
	if (value.size() == 4 && value[0] == '#' && isxdigit((unsigned char)value[1])
		&& isxdigit((unsigned char)value[2]) && isxdigit((unsigned char)value[3])) {
		snprintf(out, sizeof(out), "#%c%c%c%c%c%c", value[1], value[1], value[2], value[2],
			value[3], value[3]);
		return out;
	}
	// Characters past the Basic Multilingual Plane count as "00", every
	// other one that is no hex digit as "0".
	std::string digits;
	for (size_t i = 0; i < value.size() && digits.size() < 128;) {
		unsigned char c = value[i];
		size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
		if (i == 0 && c == '#') {
			i++;
			continue;
		}
		if (length == 4)
			digits += "00";
		else
			digits += isxdigit(c) ? (char)c : '0';
		i += length;
	}
	if (digits.size() > 128)
		digits.resize(128);
	while (digits.empty() || digits.size() % 3 != 0)
		digits += '0';
	size_t part = digits.size() / 3;
	std::string parts[3] = {digits.substr(0, part), digits.substr(part, part),
		digits.substr(2 * part, part)};
	if (part > 8) {
		for (std::string& p : parts)
			p = p.substr(part - 8);
		part = 8;
	}
	while (part > 2 && parts[0][0] == '0' && parts[1][0] == '0' && parts[2][0] == '0') {
		for (std::string& p : parts)
			p.erase(0, 1);
		part--;
	}
	for (std::string& p : parts) {
		p.resize(std::min(part, (size_t)2));
		if (p.size() == 1)
			p = "0" + p;
	}
	snprintf(out, sizeof(out), "#%s%s%s", parts[0].c_str(), parts[1].c_str(), parts[2].c_str());
	for (char* c = out; *c != '\0'; c++)
		*c = tolower((unsigned char)*c);
	return out;
}

std::string PageHints::Dimension(const char* value)
{
	const char* c = value;
	while (*c != '\0' && strchr(" \t\n\f\r", *c) != NULL)
		c++;
	if (!isdigit((unsigned char)*c))
		return "";
	double number = 0;
	for (; isdigit((unsigned char)*c); c++) {
		if (number < 1e6)
			number = number * 10 + (*c - '0');
	}
	if (*c == '.') {
		double scale = 0.1;
		for (c++; isdigit((unsigned char)*c); c++, scale /= 10)
			number += (*c - '0') * scale;
	}
	if (number <= 0)
		return "";
	char out[32];
	snprintf(out, sizeof(out), "%g%s", number > 100000 ? 100000 : number, *c == '%' ? "%" : "px");
	return out;
}

long PageHints::NonNegativeInteger(const char* value)
{
	const char* c = value;
	while (*c != '\0' && strchr(" \t\n\f\r", *c) != NULL)
		c++;
	if (*c == '+')
		c++;
	if (!isdigit((unsigned char)*c))
		return -1;
	long number = 0;
	for (; isdigit((unsigned char)*c); c++) {
		if (number < 100000000)
			number = number * 10 + (*c - '0');
	}
	return number;
}

} // namespace kit
