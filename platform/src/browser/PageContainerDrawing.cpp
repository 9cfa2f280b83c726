// The container's drawing: backgrounds' colours, borders, list markers and
// the clip stack, all as filled spans of the view's frame buffer.
#include "browser/PageContainer.h"

#include <math.h>

#include <algorithm>

#include <View.h>

#include "browser/PageContainerPrivate.h"

namespace kit {

using namespace page_private;

namespace {

	// Moves each channel halfway to black or halfway to white and keeps the alpha: 100 becomes 50
	// when darker, else 100 + 155 / 2 = 177.
	litehtml::web_color shade(const litehtml::web_color& color, bool darker)
	{
		if (darker)
			return litehtml::web_color(color.red / 2, color.green / 2, color.blue / 2, color.alpha);
		return litehtml::web_color(color.red + (255 - color.red) / 2,
			color.green + (255 - color.green) / 2, color.blue + (255 - color.blue) / 2,
			color.alpha);
	}

	// Callers pass true for the top and left sides and false for the bottom and right. An inset
	// border is thus dark at the top left and light at the bottom right, and an outset one the
	// reverse. Groove is drawn as inset and ridge as outset; the other styles keep their own
	// colour.
	litehtml::web_color side_color(const litehtml::border& border, bool darkerWhenInset)
	{
		if (border.style == litehtml::border_style_inset
			|| border.style == litehtml::border_style_groove)
			return shade(border.color, darkerWhenInset);
		if (border.style == litehtml::border_style_outset
			|| border.style == litehtml::border_style_ridge)
			return shade(border.color, !darkerWhenInset);
		return border.color;
	}

	bool visible(const litehtml::border& border)
	{
		return border.width > 0 && border.style != litehtml::border_style_none
			&& border.style != litehtml::border_style_hidden;
	}

} // namespace

void PageContainer::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& given)
{
	litehtml::list_marker marker = given;
	// Only the copy is scaled to view pixels; the fills below take view pixels and would draw an
	// unscaled box too small or too large when zoomed.
	marker.pos = Scaled(given.pos);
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

void PageContainer::draw_background(litehtml::uint_ptr, const litehtml::background_paint& given)
{
	litehtml::background_paint bg = Scaled(given);
	if (bg.color.alpha != 0)
		Fill(bg.clip_box, bg.color, bg.border_radius);
	if (bg.image.empty())
		return;
	const Image* image = FindImage(bg.image);
	// The colour is already down, so a picture with transparent parts shows it through. Without
	// decoded pixels a placeholder is drawn only for a src that create_element saw on an img; a
	// style's background picture then leaves just the colour.
	if (image != NULL && image->status == B_OK)
		DrawImage(*image, bg);
	else if (fAltTexts.count(bg.image) != 0)
		DrawPlaceholder(bg.image, bg.border_box);
}

void PageContainer::draw_borders(litehtml::uint_ptr, const litehtml::borders& given,
	const litehtml::position& givenBox, bool)
{
	litehtml::borders borders = Scaled(given);
	litehtml::position box = Scaled(givenBox);
	if (RoundedBox(box, borders.radius).Rounded()) {
		DrawRoundedBorders(borders, box);
		return;
	}
	struct Side {
		const litehtml::border& border;
		litehtml::position strip;
		bool darkerWhenInset;
		bool horizontal;
	};
	// Each strip runs the whole length of its side, so the strips overlap at the corners. Left and
	// right come last in the array and therefore paint over the ends of top and bottom.
	const Side sides[] = {
		{borders.top, litehtml::position(box.x, box.y, box.width, borders.top.width), true, true},
		{borders.bottom,
			litehtml::position(box.x, box.bottom() - borders.bottom.width, box.width,
				borders.bottom.width),
			false, true},
		{borders.left, litehtml::position(box.x, box.y, borders.left.width, box.height), true,
			false},
		{borders.right,
			litehtml::position(box.right() - borders.right.width, box.y, borders.right.width,
				box.height),
			false, false},
	};
	for (const Side& side : sides) {
		if (visible(side.border))
			DrawBorderSide(side.border, side_color(side.border, side.darkerWhenInset), side.strip,
				side.horizontal);
	}
}

void PageContainer::DrawBorderSide(const litehtml::border& b, const litehtml::web_color& color,
	const litehtml::position& strip, bool horizontal)
{
	if (strip.width <= 0 || strip.height <= 0)
		return;
	if (b.style == litehtml::border_style_double && b.width >= 3) {
		// Two lines of a third each, the gap between.
		int third = b.width / 3;
		// With a width of 7 a third is 2: lines of 2 pixels at both edges and a gap of 3, as the
		// remainder of the division goes to the gap. Below 3 there is no room for a gap, and the
		// side is drawn solid.
		litehtml::position outer = strip, inner = strip;
		if (horizontal) {
			outer.height = inner.height = third;
			inner.y = strip.bottom() - third;
		} else {
			outer.width = inner.width = third;
			inner.x = strip.right() - third;
		}
		Fill(outer, color);
		Fill(inner, color);
		return;
	}
	bool dotted = b.style == litehtml::border_style_dotted;
	if (!dotted && b.style != litehtml::border_style_dashed) {
		Fill(strip, color);
		return;
	}
	// Dashes three times as long as the line is thick, dots as long; the
	// gaps stretched so that the side begins and ends with one.
	int thickness = horizontal ? strip.height : strip.width;
	int length = horizontal ? strip.width : strip.height;
	int dash = dotted ? thickness : 3 * thickness;
	int gap = dotted ? thickness : 2 * thickness;
	// The last dash needs no gap after it, hence the added gap: a dashed side 100 long and 2 thick
	// has dashes of 6 and gaps of 4, so (100 + 4) / 10 = 10 dashes.
	int count = (length + gap) / (dash + gap);
	// A single dash could not touch both ends, and count - 1 would be a division by zero below.
	if (count < 2) {
		Fill(strip, color);
		return;
	}
	for (int i = 0; i < count; i++) {
		// Spreads the starts evenly from 0 to length - dash. For 10 dashes of 6 on 100 pixels the
		// second starts at 94 / 9 = 10 and the last at 94, ending exactly at 100. The product is
		// taken in 64 bits so that a very long side doesn't overflow.
		int at = (int)((int64)i * (length - dash) / (count - 1));
		litehtml::position piece = strip;
		if (horizontal) {
			piece.x += at;
			piece.width = dash;
		} else {
			piece.y += at;
			piece.height = dash;
		}
		// Dots thinner than 3 pixels are drawn as squares.
		if (dotted && thickness >= 3)
			FillDisc(piece, color, false);
		else
			Fill(piece, color);
	}
}

// Draws the ring between an outer and an inner rounded box. The straight runs go through
// DrawBorderSide, which gives them their dashes or double lines; the four corners are painted
// pixel by pixel, solid in any style. Corners are numbered clockwise from the top left: 0 top
// left, 1 top right, 2 bottom right, 3 bottom left.
void PageContainer::DrawRoundedBorders(const litehtml::borders& borders,
	const litehtml::position& box)
{
	RoundedBox outer(box, borders.radius);
	const litehtml::border& top = borders.top;
	const litehtml::border& right = borders.right;
	const litehtml::border& bottom = borders.bottom;
	const litehtml::border& left = borders.left;
	// A side that isn't visible counts as zero wide whatever its width says, so the inner box
	// reaches the outer edge there.
	int topWidth = visible(top) ? top.width : 0, rightWidth = visible(right) ? right.width : 0;
	int bottomWidth = visible(bottom) ? bottom.width : 0;
	int leftWidth = visible(left) ? left.width : 0;
	litehtml::position innerBox(box.x + leftWidth, box.y + topWidth,
		std::max(0, box.width - leftWidth - rightWidth),
		std::max(0, box.height - topWidth - bottomWidth));
	litehtml::border_radiuses innerRadius = borders.radius;
	// The inner curve is the outer one less the border's width: radius 10 with a border of 4
	// leaves 6, and radius 3 leaves 0, a square inner corner. The radii are read from the outer
	// RoundedBox, so both curves start from the ones it really draws.
	innerRadius.top_left_x = std::max(0, (int)outer.rx[0] - leftWidth);
	innerRadius.top_left_y = std::max(0, (int)outer.ry[0] - topWidth);
	innerRadius.top_right_x = std::max(0, (int)outer.rx[1] - rightWidth);
	innerRadius.top_right_y = std::max(0, (int)outer.ry[1] - topWidth);
	innerRadius.bottom_right_x = std::max(0, (int)outer.rx[2] - rightWidth);
	innerRadius.bottom_right_y = std::max(0, (int)outer.ry[2] - bottomWidth);
	innerRadius.bottom_left_x = std::max(0, (int)outer.rx[3] - leftWidth);
	innerRadius.bottom_left_y = std::max(0, (int)outer.ry[3] - bottomWidth);
	RoundedBox inner(innerBox, innerRadius);
	// When the borders meet in the middle there is no inside to take away, and the corners are
	// filled whole.
	bool hollow = innerBox.width > 0 && innerBox.height > 0;

	// The corners' squares, pixel by pixel; the straight runs between them.
	int cornerWidth[4], cornerHeight[4];
	const int sideX[4] = {leftWidth, rightWidth, rightWidth, leftWidth};
	const int sideY[4] = {topWidth, topWidth, bottomWidth, bottomWidth};
	for (int i = 0; i < 4; i++) {
		// A corner's cell must hold both the curve and the crossing of the two borders, so the
		// larger of them counts. Half the box is the limit, or opposite corners would overlap and
		// paint pixels twice.
		cornerWidth[i] = std::min(std::max((int)ceilf(outer.rx[i]), sideX[i]), box.width / 2);
		cornerHeight[i] = std::min(std::max((int)ceilf(outer.ry[i]), sideY[i]), box.height / 2);
	}
	if (topWidth > 0)
		DrawBorderSide(top, side_color(top, true),
			litehtml::position(box.x + cornerWidth[0], box.y,
				box.width - cornerWidth[0] - cornerWidth[1], topWidth),
			true);
	if (bottomWidth > 0)
		DrawBorderSide(bottom, side_color(bottom, false),
			litehtml::position(box.x + cornerWidth[3], box.bottom() - bottomWidth,
				box.width - cornerWidth[3] - cornerWidth[2], bottomWidth),
			true);
	if (leftWidth > 0)
		DrawBorderSide(left, side_color(left, true),
			litehtml::position(box.x, box.y + cornerHeight[0], leftWidth,
				box.height - cornerHeight[0] - cornerHeight[3]),
			false);
	if (rightWidth > 0)
		DrawBorderSide(right, side_color(right, false),
			litehtml::position(box.right() - rightWidth, box.y + cornerHeight[1], rightWidth,
				box.height - cornerHeight[1] - cornerHeight[2]),
			false);
	for (int i = 0; i < 4; i++) {
		int x0 = i == 0 || i == 3 ? box.x : box.right() - cornerWidth[i];
		int y0 = i < 2 ? box.y : box.bottom() - cornerHeight[i];
		const litehtml::border& horizontal = i < 2 ? top : bottom;
		const litehtml::border& vertical = i == 0 || i == 3 ? left : right;
		int hWidth = i < 2 ? topWidth : bottomWidth;
		int vWidth = i == 0 || i == 3 ? leftWidth : rightWidth;
		if (hWidth == 0 && vWidth == 0)
			continue;
		litehtml::web_color hColor = side_color(horizontal, i < 2);
		litehtml::web_color vColor = side_color(vertical, i == 0 || i == 3);
		for (int y = y0; y < y0 + cornerHeight[i]; y++) {
			for (int x = x0; x < x0 + cornerWidth[i]; x++) {
				// What the outer shape covers less what the inner one covers is the border's share
				// of the pixel, so both edges come out smooth.
				float coverage = outer.Coverage(x, y) - (hollow ? inner.Coverage(x, y) : 0);
				if (coverage <= 0)
					continue;
				// Which side a pixel is of: the line from the outer corner
				// to the inner one divides them.
				float fromX = (i == 0 || i == 3 ? x + 0.5f - box.x : box.right() - x - 0.5f)
					/ std::max(vWidth, 1);
				// Both distances are measured in border widths. With a left border of 4 and a top
				// one of 2, the pixel 3 right of the corner in the first row has fromX 3.5 / 4 =
				// 0.875 and fromY 0.5 / 2 = 0.25, so it belongs to the top.
				float fromY = (i < 2 ? y + 0.5f - box.y : box.bottom() - y - 0.5f)
					/ std::max(hWidth, 1);
				// Where one of the two sides has no width, the other takes the whole corner.
				bool ofHorizontal = vWidth == 0 || (hWidth > 0 && fromY < fromX);
				FillPixel(x, y, ofHorizontal ? hColor : vColor, coverage);
			}
		}
	}
}

void PageContainer::set_clip(const litehtml::position& givenPos,
	const litehtml::border_radiuses& givenRadius, bool, bool)
{
	litehtml::position pos = Scaled(givenPos);
	litehtml::border_radiuses radius = Scaled(givenRadius);
	ClipBox clip;
	clip.box = pos;
	clip.rounded = pos;
	clip.radius = radius;
	// Boxes are stored already cut by the clips outside them, so Clip need only look at the last.
	// One that misses the outer clip becomes an empty box but is still pushed, which keeps
	// set_clip and del_clip paired.
	if (!fClips.empty() && !intersect(&clip.box, fClips.back().box))
		clip.box = litehtml::position(pos.x, pos.y, 0, 0);
	// Rounded corners of a clip outside this one are not kept.
	if (!any_radius(radius) && !fClips.empty()) {
		// A plain clip inside a rounded one carries the rounded shape on, since the fills look for
		// corners only on the last entry.
		clip.rounded = fClips.back().rounded;
		clip.radius = fClips.back().radius;
	}
	fClips.push_back(clip);
}

const PageContainer::ClipBox* PageContainer::RoundedClip() const
{
	if (fClips.empty() || !any_radius(fClips.back().radius))
		return NULL;
	// Points into fClips, so it holds only until the next set_clip or del_clip.
	return &fClips.back();
}

void PageContainer::del_clip()
{
	if (!fClips.empty())
		fClips.pop_back();
}

// Cuts the box in place to what can be seen and returns false when nothing is left.
bool PageContainer::Clip(litehtml::position* box) const
{
	// The view's rectangle in page pixels: with the page's origin at y -300 in the view, the
	// visible part starts at 300.
	litehtml::position view(-(int)fOrigin.x, -(int)fOrigin.y, fWidth, fHeight);
	if (!intersect(box, view))
		return false;
	return fClips.empty() || intersect(box, fClips.back().box);
}

void PageContainer::Fill(const litehtml::position& box, const litehtml::web_color& color)
{
	Fill(box, color, litehtml::border_radiuses());
}

void PageContainer::Fill(const litehtml::position& box, const litehtml::web_color& color,
	const litehtml::border_radiuses& radius)
{
	litehtml::position clipped = box;
	if (color.alpha == 0 || !Clip(&clipped))
		return;
	// The shape is made from the whole box, not the clipped one; otherwise a half-hidden box would
	// get its round corners at the clip's edge.
	RoundedBox shape(box, radius);
	bool clipRounded = !fClips.empty() && any_radius(fClips.back().radius);
	RoundedBox clip = clipRounded ? RoundedBox(fClips.back().rounded, fClips.back().radius)
								  : RoundedBox(box, litehtml::border_radiuses());
	clipRounded = clipRounded && clip.Rounded();
	fView->SetHighColor(to_rgb(color));
	fView->SetDrawingMode(color.alpha == 255 ? B_OP_COPY : B_OP_ALPHA);
	if (!shape.Rounded() && !clipRounded) {
		// A BRect includes its right and bottom edges, hence the - 1: 5 pixels from 10 are 10 to
		// 14.
		fView->FillRect(BRect(fOrigin.x + clipped.x, fOrigin.y + clipped.y,
			fOrigin.x + clipped.right() - 1, fOrigin.y + clipped.bottom() - 1));
		return;
	}
	// Row by row: the pixels a corner cuts one by one by their coverage, the
	// rest as spans, rows of one span drawn together.
	int spanLeft = 0, spanRight = 0, spanTop = clipped.y;
	auto flush = [&](int bottom) {
		if (spanRight > spanLeft && bottom > spanTop) {
			// Colour and mode are set again because FillPixel changes both between two spans.
			fView->SetHighColor(to_rgb(color));
			fView->SetDrawingMode(color.alpha == 255 ? B_OP_COPY : B_OP_ALPHA);
			fView->FillRect(BRect(fOrigin.x + spanLeft, fOrigin.y + spanTop,
				fOrigin.x + spanRight - 1, fOrigin.y + bottom - 1));
		}
	};
	for (int y = clipped.y; y < clipped.bottom(); y++) {
		int left = clipped.x, right = clipped.right();
		int insetLeft, insetRight;
		shape.Insets(y, &insetLeft, &insetRight);
		int safeLeft = std::max(left, box.x + insetLeft);
		int safeRight = std::min(right, box.right() - insetRight);
		if (clipRounded) {
			clip.Insets(y, &insetLeft, &insetRight);
			safeLeft = std::max(safeLeft, (int)clip.left + insetLeft);
			safeRight = std::min(safeRight, (int)clip.right - insetRight);
		}
		// No part of this row can go as a span. Putting both ends at right makes the span empty
		// for flush and lets the loop below test every pixel.
		if (safeRight < safeLeft)
			safeLeft = safeRight = right;
		// Rows with the same ends wait and go out as one rectangle, so the straight middle of a
		// rounded box costs a single FillRect.
		if (safeLeft != spanLeft || safeRight != spanRight) {
			flush(y);
			spanLeft = safeLeft;
			spanRight = safeRight;
			spanTop = y;
		}
		for (int x = left; x < right; x++) {
			// Jumps over the span, which flush draws. The jump may land on right, so the bound is
			// tested again.
			if (x == safeLeft)
				x = safeRight;
			if (x >= right)
				break;
			float coverage = shape.Coverage(x, y);
			if (clipRounded && coverage > 0)
				coverage *= clip.Coverage(x, y);
			if (coverage > 0)
				FillPixel(x, y, color, coverage);
		}
	}
	// The last run has no differing row after it to push it out.
	flush(clipped.bottom());
}

void PageContainer::FillPixel(int x, int y, const litehtml::web_color& color, float coverage)
{
	litehtml::position pixel(x, y, 1, 1);
	if (!Clip(&pixel))
		return;
	// Coverage scales the colour's own alpha, rounded to the nearest: 255 at half coverage gives
	// 128. A share that rounds to 0 draws nothing.
	int alpha = (int)(color.alpha * std::min(coverage, 1.0f) + 0.5f);
	if (alpha <= 0)
		return;
	fView->SetHighColor(make_color(color.red, color.green, color.blue, alpha));
	fView->SetDrawingMode(alpha == 255 ? B_OP_COPY : B_OP_ALPHA);
	fView->FillRect(BRect(fOrigin.x + x, fOrigin.y + y, fOrigin.x + x, fOrigin.y + y));
}

void PageContainer::FillDisc(const litehtml::position& box, const litehtml::web_color& color,
	bool ring)
{
	// Row by row: the spans of a circle, or of a ring one pixel wide.
	float radius = std::min(box.width, box.height) / 2.0f;
	if (radius <= 0)
		return;
	// The shorter side sets the radius, and the circle sits in the middle of a box that isn't
	// square.
	float cx = box.x + box.width / 2.0f, cy = box.y + box.height / 2.0f;
	for (int y = box.y; y < box.bottom(); y++) {
		float dy = y + 0.5f - cy;
		float outer = radius * radius - dy * dy;
		if (outer < 0)
			continue;
		// Half the chord at the middle of the row. In a box of 8 the first row has dy -3.5, so
		// sqrt(16 - 12.25) rounds to 2 and the row is 4 pixels wide.
		int half = (int)(sqrtf(outer) + 0.5f);
		float inner = (radius - 1) * (radius - 1) - dy * dy;
		// Near the top and bottom a row misses the inner circle and is filled whole, which closes
		// the ring. In the box of 8, row 3 has half 4 and hole 3, leaving one pixel on each side.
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
