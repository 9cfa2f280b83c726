#include "PageContainer.h"

#include <math.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include <View.h>

#include "interface/ViewPixels.h"

namespace kit {

namespace {

	const int kDefaultFontSize = 16;
	const int64 kMaxTiles = 4096;
	const char* kDefaultFamily = "sans-serif";

	rgb_color to_rgb(const litehtml::web_color& color)
	{
		return make_color(color.red, color.green, color.blue, color.alpha);
	}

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

	bool intersect(litehtml::position* box, const litehtml::position& with)
	{
		int left = std::max(box->x, with.x);
		int top = std::max(box->y, with.y);
		int right = std::min(box->right(), with.right());
		int bottom = std::min(box->bottom(), with.bottom());
		if (right <= left || bottom <= top)
			return false;
		*box = litehtml::position(left, top, right - left, bottom - top);
		return true;
	}

	litehtml::web_color shade(const litehtml::web_color& color, bool darker)
	{
		if (darker)
			return litehtml::web_color(color.red / 2, color.green / 2, color.blue / 2, color.alpha);
		return litehtml::web_color(color.red + (255 - color.red) / 2,
			color.green + (255 - color.green) / 2, color.blue + (255 - color.blue) / 2,
			color.alpha);
	}

} // namespace

PageContainer::PageContainer(BView* view) : fView(view)
{
}

PageContainer::~PageContainer()
{
}

void PageContainer::SetViewport(int width, int height, BPoint origin)
{
	fWidth = width;
	fHeight = height;
	fOrigin = origin;
}

litehtml::uint_ptr PageContainer::create_font(const litehtml::tchar_t* faceName, int size,
	int weight, litehtml::font_style italic, unsigned int decoration, litehtml::font_metrics* fm)
{
	std::unique_ptr<Font> font(new Font);
	uint16 face = 0;
	if (weight >= 600)
		face |= B_BOLD_FACE;
	if (italic == litehtml::fontStyleItalic)
		face |= B_ITALIC_FACE;
	if (face == 0)
		face = B_REGULAR_FACE;
	// The first family of the list that is known or installed.
	bool found = false;
	std::string names = faceName != NULL ? faceName : "";
	size_t start = 0;
	while (!found && start <= names.size()) {
		size_t comma = names.find(',', start);
		if (comma == std::string::npos)
			comma = names.size();
		std::string name = trimmed(names.substr(start, comma - start));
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
	font->xHeight = (int)(font->font.Size() * 0.53f + 0.5f);
	if (fm != NULL) {
		fm->ascent = (int)(height.ascent + 0.5f);
		fm->descent = (int)(height.descent + 0.5f);
		fm->height = (int)(height.ascent + height.descent + height.leading + 0.5f);
		fm->x_height = font->xHeight;
		fm->draw_spaces = decoration != litehtml::font_decoration_none;
	}
	fFonts.push_back(std::move(font));
	return (litehtml::uint_ptr)fFonts.size();
}

void PageContainer::delete_font(litehtml::uint_ptr font)
{
	// Fonts live as long as the container: the engine asks for each once.
	(void)font;
}

int PageContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font)
{
	if (font == 0 || font > fFonts.size() || text == NULL)
		return 0;
	return (int)(fFonts[font - 1]->font.StringWidth(text) + 0.5f);
}

void PageContainer::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text,
	litehtml::uint_ptr font, litehtml::web_color color, const litehtml::position& pos)
{
	if (font == 0 || font > fFonts.size() || text == NULL || color.alpha == 0)
		return;
	litehtml::position box = pos;
	if (!Clip(&box))
		return;
	const Font& f = *fFonts[font - 1];
	fView->SetFont(&f.font);
	fView->SetHighColor(to_rgb(color));
	fView->SetDrawingMode(color.alpha == 255 ? B_OP_OVER : B_OP_ALPHA);
	float baseline = pos.y + (int)(f.ascent + 0.5f);
	fView->DrawString(text, BPoint(fOrigin.x + pos.x, fOrigin.y + baseline));
	if (f.decoration == litehtml::font_decoration_none)
		return;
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

void PageContainer::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker)
{
	switch (marker.marker_type) {
	case litehtml::list_style_type_none:
		break;
	case litehtml::list_style_type_square:
		Fill(marker.pos, marker.color);
		break;
	case litehtml::list_style_type_circle:
		FillDisc(marker.pos, marker.color, true);
		break;
	default:
		FillDisc(marker.pos, marker.color, false);
		break;
	}
}

void PageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool)
{
	if (src == NULL || fImages.count(src) != 0)
		return;
	Image& image = fImages[src];
	if (strncasecmp(src, "data:", 5) != 0) {
		image.status = B_NOT_ALLOWED; // nothing is fetched or opened
		return;
	}
	image.status = image.pixels.SetToDataURL(src);
	if (image.status != B_OK)
		return;
	int64 pixels = (int64)image.pixels.Width() * image.pixels.Height();
	if (fDecodedPixels + pixels > kMaxPagePixels) {
		image.status = B_NO_MEMORY;
		image.pixels = PageImage();
		return;
	}
	fDecodedPixels += pixels;
}

const PageContainer::Image* PageContainer::FindImage(const std::string& src) const
{
	auto found = fImages.find(src);
	return found != fImages.end() ? &found->second : NULL;
}

void PageContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*,
	litehtml::size& sz)
{
	sz.width = sz.height = 0;
	if (src == NULL)
		return;
	const Image* image = FindImage(src);
	if (image != NULL && image->status == B_OK) {
		sz.width = image->pixels.Width();
		sz.height = image->pixels.Height();
		return;
	}
	// An image without its size in the page is a placeholder that its
	// alternative text fits in.
	auto alt = fAltTexts.find(src);
	if (alt == fAltTexts.end())
		return;
	sz.width = 24;
	sz.height = 24;
	if (!alt->second.empty()) {
		sz.width = (int)be_plain_font->StringWidth(alt->second.c_str()) + 10;
		font_height height;
		be_plain_font->GetHeight(&height);
		sz.height = (int)(height.ascent + height.descent + 0.5f) + 8;
	}
}

void PageContainer::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg)
{
	if (bg.color.alpha != 0)
		Fill(bg.clip_box, bg.color);
	if (bg.image.empty())
		return;
	const Image* image = FindImage(bg.image);
	if (image != NULL && image->status == B_OK)
		DrawImage(*image, bg);
	else if (fAltTexts.count(bg.image) != 0)
		DrawPlaceholder(bg.image, bg.border_box);
}

void PageContainer::draw_borders(litehtml::uint_ptr, const litehtml::borders& borders,
	const litehtml::position& box, bool)
{
	struct Side {
		const litehtml::border& border;
		litehtml::position strip;
		bool darkerWhenInset;
	};
	const Side sides[] = {
		{borders.top, litehtml::position(box.x, box.y, box.width, borders.top.width), true},
		{borders.bottom,
			litehtml::position(box.x, box.bottom() - borders.bottom.width, box.width,
				borders.bottom.width),
			false},
		{borders.left, litehtml::position(box.x, box.y, borders.left.width, box.height), true},
		{borders.right,
			litehtml::position(box.right() - borders.right.width, box.y, borders.right.width,
				box.height),
			false},
	};
	for (const Side& side : sides) {
		const litehtml::border& b = side.border;
		if (b.width <= 0 || b.style == litehtml::border_style_none
			|| b.style == litehtml::border_style_hidden)
			continue;
		litehtml::web_color color = b.color;
		if (b.style == litehtml::border_style_inset || b.style == litehtml::border_style_groove)
			color = shade(color, side.darkerWhenInset);
		else if (b.style == litehtml::border_style_outset
			|| b.style == litehtml::border_style_ridge)
			color = shade(color, !side.darkerWhenInset);
		if (b.style == litehtml::border_style_double && b.width >= 3) {
			// Two lines of a third each, the gap between.
			int third = b.width / 3;
			litehtml::position outer = side.strip, inner = side.strip;
			bool horizontal = side.strip.width > side.strip.height;
			if (horizontal) {
				outer.height = inner.height = third;
				inner.y = side.strip.bottom() - third;
			} else {
				outer.width = inner.width = third;
				inner.x = side.strip.right() - third;
			}
			Fill(outer, color);
			Fill(inner, color);
		} else
			Fill(side.strip, color);
	}
}

void PageContainer::set_caption(const litehtml::tchar_t*)
{
}

void PageContainer::set_base_url(const litehtml::tchar_t*)
{
}

void PageContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&)
{
	// Linked style sheets stay unread: nothing but the page is opened.
}

void PageContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&)
{
	// Nothing is followed here: the page view hands the link on.
	fClickedLink = url != NULL ? url : "";
}

std::string PageContainer::TakeClickedLink()
{
	std::string link;
	link.swap(fClickedLink);
	return link;
}

void PageContainer::set_cursor(const litehtml::tchar_t*)
{
}

void PageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt)
{
	// ASCII letters only: other scripts keep their case.
	bool wordStart = true;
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
		wordStart = !letter && (c == ' ' || c == '\t' || c == '\n');
	}
}

void PageContainer::import_css(litehtml::tstring& text, const litehtml::tstring&,
	litehtml::tstring&)
{
	text.clear(); // @import is never followed
}

void PageContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool,
	bool)
{
	litehtml::position clip = pos;
	if (!fClips.empty() && !intersect(&clip, fClips.back()))
		clip = litehtml::position(pos.x, pos.y, 0, 0);
	fClips.push_back(clip);
}

void PageContainer::del_clip()
{
	if (!fClips.empty())
		fClips.pop_back();
}

void PageContainer::get_client_rect(litehtml::position& client) const
{
	client = litehtml::position(0, 0, fWidth, fHeight);
}

std::shared_ptr<litehtml::element> PageContainer::create_element(const litehtml::tchar_t* tag_name,
	const litehtml::string_map& attributes, const std::shared_ptr<litehtml::document>&)
{
	if (tag_name != NULL && strcasecmp(tag_name, "img") == 0) {
		auto src = attributes.find("src");
		if (src != attributes.end()) {
			auto alt = attributes.find("alt");
			fAltTexts[src->second] = alt != attributes.end() ? alt->second : "";
		}
	}
	return NULL; // the engine's own elements, always
}

void PageContainer::get_media_features(litehtml::media_features& media) const
{
	media.type = litehtml::media_type_screen;
	media.width = media.device_width = fWidth;
	media.height = media.device_height = fHeight;
	media.color = 8;
	media.color_index = 0;
	media.monochrome = 0;
	media.resolution = 96;
}

void PageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
	language = "en";
	culture = "";
}

int32 PageContainer::PlaceholderCount() const
{
	int32 count = 0;
	for (const auto& image : fImages) {
		if (image.second.status != B_OK)
			count++;
	}
	return count;
}

bool PageContainer::Clip(litehtml::position* box) const
{
	litehtml::position view(-(int)fOrigin.x, -(int)fOrigin.y, fWidth, fHeight);
	if (!intersect(box, view))
		return false;
	return fClips.empty() || intersect(box, fClips.back());
}

void PageContainer::Fill(const litehtml::position& box, const litehtml::web_color& color)
{
	litehtml::position clipped = box;
	if (color.alpha == 0 || !Clip(&clipped))
		return;
	fView->SetHighColor(to_rgb(color));
	fView->SetDrawingMode(color.alpha == 255 ? B_OP_COPY : B_OP_ALPHA);
	fView->FillRect(BRect(fOrigin.x + clipped.x, fOrigin.y + clipped.y,
		fOrigin.x + clipped.right() - 1, fOrigin.y + clipped.bottom() - 1));
}

void PageContainer::FillDisc(const litehtml::position& box, const litehtml::web_color& color,
	bool ring)
{
	// Row by row: the spans of a circle, or of a ring one pixel wide.
	float radius = std::min(box.width, box.height) / 2.0f;
	if (radius <= 0)
		return;
	float cx = box.x + box.width / 2.0f, cy = box.y + box.height / 2.0f;
	for (int y = box.y; y < box.bottom(); y++) {
		float dy = y + 0.5f - cy;
		float outer = radius * radius - dy * dy;
		if (outer < 0)
			continue;
		int half = (int)(sqrtf(outer) + 0.5f);
		float inner = (radius - 1) * (radius - 1) - dy * dy;
		int hole = ring && inner > 0 ? (int)(sqrtf(inner) + 0.5f) : 0;
		if (hole == 0) {
			Fill(litehtml::position((int)cx - half, y, 2 * half, 1), color);
		} else {
			Fill(litehtml::position((int)cx - half, y, half - hole, 1), color);
			Fill(litehtml::position((int)cx + hole, y, half - hole, 1), color);
		}
	}
}

void PageContainer::DrawImage(const Image& image, const litehtml::background_paint& bg)
{
	int width = bg.image_size.width > 0 ? bg.image_size.width : image.pixels.Width();
	int height = bg.image_size.height > 0 ? bg.image_size.height : image.pixels.Height();
	if (width <= 0 || height <= 0)
		return;
	litehtml::position area = bg.clip_box;
	if (!Clip(&area))
		return;
	bool repeatX = bg.repeat == litehtml::background_repeat_repeat
		|| bg.repeat == litehtml::background_repeat_repeat_x;
	bool repeatY = bg.repeat == litehtml::background_repeat_repeat
		|| bg.repeat == litehtml::background_repeat_repeat_y;
	int startX = bg.position_x, startY = bg.position_y;
	if (repeatX)
		startX -= ((startX - area.x) / width + 1) * width;
	if (repeatY)
		startY -= ((startY - area.y) / height + 1) * height;
	// A tiny picture tiled over a large area is drawn in its colour: a tile
	// per pixel would cost a drawing call per pixel.
	int64 tiles = (repeatX ? (int64)area.width / width + 2 : 1)
		* (repeatY ? (int64)area.height / height + 2 : 1);
	if (tiles > kMaxTiles) {
		const uint8* pixel = image.pixels.Pixels()
			+ ((size_t)(image.pixels.Height() / 2) * image.pixels.Width()
				  + image.pixels.Width() / 2)
				* 4;
		Fill(area, litehtml::web_color(pixel[0], pixel[1], pixel[2], pixel[3]));
		return;
	}
	// Only the tiles that meet the visible area are drawn.
	for (int y = startY; y < area.bottom(); y += height) {
		if (y + height > area.y) {
			for (int x = startX; x < area.right(); x += width) {
				if (x + width > area.x) {
					litehtml::position tile(x, y, width, height);
					litehtml::position visible = tile;
					if (intersect(&visible, area))
						view_draw_pixels(fView,
							BRect(fOrigin.x + x, fOrigin.y + y, fOrigin.x + x + width - 1,
								fOrigin.y + y + height - 1),
							image.pixels.Pixels(), image.pixels.Width(), image.pixels.Height());
				}
				if (!repeatX)
					break;
			}
		}
		if (!repeatY)
			break;
	}
}

void PageContainer::DrawPlaceholder(const std::string& src, const litehtml::position& box)
{
	litehtml::web_color frame(0xa0, 0xa0, 0xa0), fill(0xf2, 0xf2, 0xf2);
	Fill(box, fill);
	Fill(litehtml::position(box.x, box.y, box.width, 1), frame);
	Fill(litehtml::position(box.x, box.bottom() - 1, box.width, 1), frame);
	Fill(litehtml::position(box.x, box.y, 1, box.height), frame);
	Fill(litehtml::position(box.right() - 1, box.y, 1, box.height), frame);
	auto alt = fAltTexts.find(src);
	if (alt == fAltTexts.end() || alt->second.empty())
		return;
	litehtml::position inside = box;
	if (!Clip(&inside))
		return;
	font_height height;
	be_plain_font->GetHeight(&height);
	if (box.height < height.ascent + height.descent)
		return;
	fView->SetFont(be_plain_font);
	fView->SetHighColor(make_color(0x50, 0x50, 0x50));
	fView->SetDrawingMode(B_OP_OVER);
	fView->DrawString(alt->second.c_str(),
		BPoint(fOrigin.x + box.x + 5, fOrigin.y + box.y + 4 + height.ascent));
}

} // namespace kit
