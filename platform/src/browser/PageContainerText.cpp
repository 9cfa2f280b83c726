// The container's text: the kit's fonts for the page's families, measuring
// and drawing runs, and text-transform.
#include "browser/PageContainer.h"

#include <string.h>
#include <strings.h>

#include <algorithm>

#include <View.h>

#include "browser/PageContainerPrivate.h"

namespace kit {

using namespace page_private;

namespace {

	// Picks fonts for the families a page names, measures text in CSS pixels and draws it at the
	// view's scale. Fonts are kept in fFonts and known to the engine by a handle, their position
	// plus one, so 0 means none; bold or spaced variants join the same list. Measuring uses the
	// font as made, while drawing takes the scaled copy from DrawingFont. Runs with letter spacing
	// are walked character by character in both, so the two must step alike.
	const int kDefaultFontSize = 16;

	// Bytes of the UTF-8 character text starts with (one for a stray byte).
	int32 utf8_length(const char* text)
	{
		// The lead byte gives the expected length, and the loop stops at the first byte that does
		// not continue it. The terminating zero is such a byte, so a cut character never leads
		// past the end: 0xe2 followed by zero gives 1.
		unsigned char c = (unsigned char)text[0];
		int32 length = c < 0xc0 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
		for (int32 i = 1; i < length; i++) {
			if (((unsigned char)text[i] & 0xc0) != 0x80)
				return i;
		}
		return length;
	}
	const char* kDefaultFamily = "sans-serif";

	// Strips spaces and quotes, mixed in any order, from both ends; text made of nothing else
	// comes back empty, which create_font skips.
	std::string trimmed(const std::string& text)
	{
		size_t start = 0, end = text.size();
		while (start < end && (text[start] == ' ' || text[start] == '"' || text[start] == '\''))
			start++;
		while (
			end > start && (text[end - 1] == ' ' || text[end - 1] == '"' || text[end - 1] == '\''))
			end--;
		return text.substr(start, end - start);
	}

	// The families pages name most, to the system's choice of their kind.
	const char* generic_family(const std::string& name)
	{
		static const char* const kMonospace[] = {"monospace", "courier", "courier new", "consolas",
			"monaco", "lucida console", "menlo", NULL};
		static const char* const kSerif[] = {"serif", "times", "times new roman", "georgia",
			"garamond", "cambria", "palatino", "book antiqua", NULL};
		static const char* const kSans[] = {"sans-serif", "arial", "helvetica", "verdana", "tahoma",
			"segoe ui", "calibri", "trebuchet ms", "open sans", "roboto", "helvetica neue",
			"system-ui", "-apple-system", NULL};
		// Whole names are compared without regard to case. NULL tells the caller to try the name
		// itself as an installed family.
		for (const char* const* n = kMonospace; *n != NULL; n++) {
			if (strcasecmp(name.c_str(), *n) == 0)
				return "monospace";
		}
		for (const char* const* n = kSerif; *n != NULL; n++) {
			if (strcasecmp(name.c_str(), *n) == 0)
				return "serif";
		}
		for (const char* const* n = kSans; *n != NULL; n++) {
			if (strcasecmp(name.c_str(), *n) == 0)
				return "sans-serif";
		}
		return NULL;
	}

} // namespace

litehtml::uint_ptr PageContainer::create_font(const litehtml::tchar_t* faceName, int size,
	int weight, litehtml::font_style italic, unsigned int decoration, litehtml::font_metrics* fm)
{
	std::unique_ptr<Font> font(new Font);
	uint16 face = 0;
	if (weight >= 600)
		face |= B_BOLD_FACE;
	if (italic == litehtml::fontStyleItalic)
		face |= B_ITALIC_FACE;
	// Regular is set just when neither bold nor italic is, since it stands for the absence of
	// both.
	if (face == 0)
		face = B_REGULAR_FACE;
	// The first family of the list that is known or installed.
	bool found = false;
	std::string names = faceName != NULL ? faceName : "";
	size_t start = 0;
	// The bound includes names.size() so that an empty list ends after one empty name. After the
	// last name start is size + 1, which ends the loop. For "Foo, Arial", Foo is tried as it is,
	// then Arial as sans-serif.
	while (!found && start <= names.size()) {
		size_t comma = names.find(',', start);
		if (comma == std::string::npos)
			comma = names.size();
		std::string name = trimmed(names.substr(start, comma - start));
		// Moved on before the checks below, or their continue would repeat the same name forever.
		start = comma + 1;
		if (name.empty() || name.size() > B_FONT_FAMILY_LENGTH)
			continue;
		const char* generic = generic_family(name);
		found = font->font.SetFamilyAndFace(generic != NULL ? generic : name.c_str(), face) == B_OK;
	}
	if (!found)
		font->font.SetFamilyAndFace(kDefaultFamily, face);
	font->font.SetFace(face);
	font->font.SetSize(size > 0 ? size : kDefaultFontSize);
	font_height height;
	font->font.GetHeight(&height);
	font->decoration = decoration;
	font->ascent = height.ascent;
	font->descent = height.descent;
	// The x-height is estimated from the size, not measured: 16 gives 8.98, cut to 8.
	font->xHeight = (int)(font->font.Size() * 0.53f + 0.5f);
	FillMetrics(*font, fm);
	fFonts.push_back(std::move(font));
	// The size after the push is the new font's position plus one, as FindFont expects.
	return (litehtml::uint_ptr)fFonts.size();
}

void PageContainer::FillMetrics(const Font& font, litehtml::font_metrics* fm) const
{
	if (fm == NULL)
		return;
	font_height height;
	font.font.GetHeight(&height);
	fm->ascent = (int)(height.ascent + 0.5f);
	fm->descent = (int)(height.descent + 0.5f);
	// The sum is rounded once, so it can differ from the rounded parts: 14.4 and 3.4 without
	// leading give 14 and 3, but a height of 18.
	fm->height = (int)(height.ascent + height.descent + height.leading + 0.5f);
	fm->x_height = font.xHeight;
	// Decorated runs need their spaces drawn too, or the line would break between words.
	fm->draw_spaces = font.decoration != litehtml::font_decoration_none;
}

const PageContainer::Font* PageContainer::FindFont(litehtml::uint_ptr font) const
{
	if (font == 0 || font > fFonts.size())
		return NULL;
	// The list holds pointers, so a Font stays where it is when the list grows.
	return fFonts[font - 1].get();
}

litehtml::uint_ptr PageContainer::FontVariant(litehtml::uint_ptr font, bool bold, int spacing,
	litehtml::font_metrics* fm)
{
	const Font* base = FindFont(font);
	// An unknown handle is handed back as it came, and fm is left untouched.
	if (base == NULL)
		return font;
	auto key = std::make_tuple(font, bold, spacing);
	auto known = fVariants.find(key);
	// Reusing the handle keeps repeated requests from adding fonts to a list that delete_font
	// never shortens.
	if (known != fVariants.end()) {
		FillMetrics(*FindFont(known->second), fm);
		return known->second;
	}
	std::unique_ptr<Font> variant(new Font(*base));
	// The regular flag is cleared because it contradicts bold; other flags such as italic stay.
	// Without bold the base's face is kept, even if that is bold already.
	if (bold)
		variant->font.SetFace((base->font.Face() & ~B_REGULAR_FACE) | B_BOLD_FACE);
	// Replaces the base's spacing rather than adding to it.
	variant->spacing = spacing;
	font_height height;
	variant->font.GetHeight(&height);
	variant->ascent = height.ascent;
	variant->descent = height.descent;
	FillMetrics(*variant, fm);
	fFonts.push_back(std::move(variant));
	litehtml::uint_ptr made = (litehtml::uint_ptr)fFonts.size();
	fVariants[key] = made;
	return made;
}

bool PageContainer::IsBold(litehtml::uint_ptr font) const
{
	const Font* f = FindFont(font);
	return f != NULL && (f->font.Face() & B_BOLD_FACE) != 0;
}

// Letters spread apart are measured as they are drawn: one character at a
// time, the spacing after each.
int PageContainer::SpacedWidth(const Font& font, const char* text) const
{
	// The last character's spacing counts too: two letters 7 wide with spacing 2 give 18. The sum
	// stays a float, so rounding happens once, at the end.
	float width = 0;
	for (const char* c = text; *c != '\0';) {
		int32 length = utf8_length(c);
		width += font.font.StringWidth(c, length) + font.spacing;
		c += length;
	}
	// Spacing closer than the letters' own width adds up to no room at all.
	return (int)(std::min(std::max(width, 0.0f), (float)(1 << 24)) + 0.5f);
}

void PageContainer::delete_font(litehtml::uint_ptr font)
{
	// Fonts live as long as the container: the engine asks for each once.
	(void)font;
}

int PageContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font)
{
	const Font* f = FindFont(font);
	if (f == NULL || text == NULL)
		return 0;
	// draw_text makes the same choice; a spaced run measured as one string would not match its
	// drawn width.
	if (f->spacing != 0)
		return SpacedWidth(*f, text);
	return (int)(f->font.StringWidth(text) + 0.5f);
}

void PageContainer::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text,
	litehtml::uint_ptr font, litehtml::web_color color, const litehtml::position& givenPos)
{
	// The same range check as in FindFont, so DrawingFont below cannot return NULL and may be
	// dereferenced.
	if (font == 0 || font > fFonts.size() || text == NULL || color.alpha == 0)
		return;
	litehtml::position pos = Scaled(givenPos);
	// Clip narrows the box it is given, so it gets a copy; pos must keep the full run for the
	// baseline and the decoration lines.
	litehtml::position box = pos;
	if (!Clip(&box))
		return;
	const Font& f = *DrawingFont(font);
	fView->SetFont(&f.font);
	fView->SetHighColor(to_rgb(color));
	fView->SetDrawingMode(color.alpha == 255 ? B_OP_OVER : B_OP_ALPHA);
	// pos.y is the top of the run while DrawString wants the baseline, so the scaled font's
	// rounded ascent is added.
	float baseline = pos.y + (int)(f.ascent + 0.5f);
	if (f.spacing == 0) {
		fView->DrawString(text, BPoint(fOrigin.x + pos.x, fOrigin.y + baseline));
	} else {
		float x = fOrigin.x + pos.x;
		for (const char* c = text; *c != '\0';) {
			int32 length = utf8_length(c);
			fView->DrawString(c, length, BPoint(x, fOrigin.y + baseline));
			x += f.font.StringWidth(c, length) + f.spacing;
			c += length;
		}
	}
	if (f.decoration == litehtml::font_decoration_none)
		return;
	// One pixel per 14 of the scaled size, cut down but at least 1: size 16 gives 1, size 28 gives
	// 2.
	int thickness = std::max(1, (int)(f.font.Size() / 14));
	if (f.decoration & litehtml::font_decoration_underline)
		Fill(litehtml::position(pos.x, (int)baseline + 1 + thickness / 2, pos.width, thickness),
			color);
	if (f.decoration & litehtml::font_decoration_linethrough)
		Fill(litehtml::position(pos.x, (int)baseline - f.xHeight / 2, pos.width, thickness), color);
	if (f.decoration & litehtml::font_decoration_overline)
		Fill(litehtml::position(pos.x, pos.y, pos.width, thickness), color);
}

int PageContainer::pt_to_px(int pt) const
{
	// Multiplied before dividing, to lose only the final fraction: 12 gives 16, 10 gives 13.
	return pt * 96 / 72;
}

int PageContainer::get_default_font_size() const
{
	return kDefaultFontSize;
}

const litehtml::tchar_t* PageContainer::get_default_font_name() const
{
	return kDefaultFamily;
}

void PageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt)
{
	// ASCII letters only: other scripts keep their case.
	bool wordStart = true;
	// Going byte by byte is fine for UTF-8, as the bytes of longer characters lie outside both
	// letter ranges.
	for (char& c : text) {
		bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
		if (tt == litehtml::text_transform_uppercase
			|| (tt == litehtml::text_transform_capitalize && wordStart)) {
			if (c >= 'a' && c <= 'z')
				c -= 'a' - 'A';
		} else if (tt == litehtml::text_transform_lowercase) {
			if (c >= 'A' && c <= 'Z')
				c += 'a' - 'A';
		}
		// Only a space, tab or newline opens a new word, so capitalize turns "big-eyed 3d cat"
		// into "Big-eyed 3d Cat".
		wordStart = !letter && (c == ' ' || c == '\t' || c == '\n');
	}
}

} // namespace kit
