// The container's zoom: what the engine gives in CSS pixels is drawn at the
// view's scale, each box's edges rounded alike so that boxes that meet
// still meet, and text in its font at the scaled size.
#include "browser/PageContainer.h"

#include <math.h>

namespace kit {

// Turns lengths, boxes, radii, backgrounds, borders and fonts from CSS pixels into view pixels by
// one factor, fScale. Geometry goes through ScaledLength, and the larger types are built from the
// smaller: a background scales its boxes and radii, a border its radii. At a factor of 1 values
// come back unchanged. Fonts carry state: resized copies are cached by handle until the factor
// changes.
void PageContainer::SetScale(float scale)
{
	if (scale == fScale)
		return;
	fScale = scale;
	// The copies are keyed by handle alone, so a kept one would still have the old size. Pointers
	// got from DrawingFont end here.
	fScaledFonts.clear();
}

int PageContainer::ScaledLength(int length) const
{
	return fScale == 1 ? length : (int)lroundf(length * fScale);
}

litehtml::position PageContainer::Scaled(const litehtml::position& box) const
{
	if (fScale == 1)
		return box;
	// Both edges are rounded and the width is their difference. At 1.5, boxes at x 1 and 2, each 1
	// wide, become 2 to 3 and 3 to 5: widths 1 and 2, but no gap.
	int left = ScaledLength(box.x), top = ScaledLength(box.y);
	return litehtml::position(left, top, ScaledLength(box.x + box.width) - left,
		ScaledLength(box.y + box.height) - top);
}

litehtml::border_radiuses PageContainer::Scaled(const litehtml::border_radiuses& r) const
{
	litehtml::border_radiuses scaled = r;
	if (fScale == 1)
		return scaled;
	scaled.top_left_x = ScaledLength(r.top_left_x);
	scaled.top_left_y = ScaledLength(r.top_left_y);
	scaled.top_right_x = ScaledLength(r.top_right_x);
	scaled.top_right_y = ScaledLength(r.top_right_y);
	scaled.bottom_right_x = ScaledLength(r.bottom_right_x);
	scaled.bottom_right_y = ScaledLength(r.bottom_right_y);
	scaled.bottom_left_x = ScaledLength(r.bottom_left_x);
	scaled.bottom_left_y = ScaledLength(r.bottom_left_y);
	return scaled;
}

litehtml::background_paint PageContainer::Scaled(const litehtml::background_paint& bg) const
{
	litehtml::background_paint scaled = bg;
	if (fScale == 1)
		return scaled;
	scaled.clip_box = Scaled(bg.clip_box);
	scaled.origin_box = Scaled(bg.origin_box);
	scaled.border_box = Scaled(bg.border_box);
	scaled.border_radius = Scaled(bg.border_radius);
	scaled.image_size.width = ScaledLength(bg.image_size.width);
	scaled.image_size.height = ScaledLength(bg.image_size.height);
	scaled.position_x = ScaledLength(bg.position_x);
	scaled.position_y = ScaledLength(bg.position_y);
	return scaled;
}

litehtml::borders PageContainer::Scaled(const litehtml::borders& borders) const
{
	litehtml::borders scaled = borders;
	if (fScale == 1)
		return scaled;
	// A hairline stays one pixel at least.
	auto width = [&](int w) { return w > 0 ? std::max(1, ScaledLength(w)) : w; };
	// Zero stays zero, so an absent border does not appear; a width of 1 at 0.25 rounds to 0 and
	// is raised to 1.
	scaled.left.width = width(borders.left.width);
	scaled.right.width = width(borders.right.width);
	scaled.top.width = width(borders.top.width);
	scaled.bottom.width = width(borders.bottom.width);
	scaled.radius = Scaled(borders.radius);
	return scaled;
}

const PageContainer::Font* PageContainer::DrawingFont(litehtml::uint_ptr font)
{
	const Font* base = FindFont(font);
	if (fScale == 1 || base == NULL)
		return base;
	std::unique_ptr<Font>& scaled = fScaledFonts[font];
	if (scaled == NULL) {
		// Copying keeps face and decoration; ascent and descent are read again, as they depend on
		// the size.
		scaled.reset(new Font(*base));
		scaled->font.SetSize(base->font.Size() * fScale);
		font_height height;
		scaled->font.GetHeight(&height);
		scaled->ascent = height.ascent;
		scaled->descent = height.descent;
		scaled->xHeight = ScaledLength(base->xHeight);
		scaled->spacing = ScaledLength(base->spacing);
	}
	return scaled.get();
}

} // namespace kit
