// The container's drawing: backgrounds' colours, borders, list markers and
// the clip stack, all as filled spans of the view's frame buffer.
#include "PageContainer.h"

#include <math.h>

#include <algorithm>

#include <View.h>

#include "PageContainerPrivate.h"

namespace kit {

using namespace page_private;

namespace {

	litehtml::web_color shade(const litehtml::web_color& color, bool darker)
	{
		if (darker)
			return litehtml::web_color(color.red / 2, color.green / 2, color.blue / 2, color.alpha);
		return litehtml::web_color(color.red + (255 - color.red) / 2,
			color.green + (255 - color.green) / 2, color.blue + (255 - color.blue) / 2,
			color.alpha);
	}

} // namespace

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

} // namespace kit
