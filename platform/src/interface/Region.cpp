/*
 * Does the pixel arithmetic for clipping and invalidation: rounds float rectangles to inclusive
 * integer ones and combines those into regions. Adding and removing areas both go through
 * subtract(), which cuts a rectangle into the pieces lying outside another. The rectangles of a
 * region stay disjoint throughout, and Area() relies on that to count no pixel twice.
 */
#include "interface/Region.h"

#include <math.h>

namespace kit {

int32 round_coordinate(float value)
{
	// Far-off coordinates are clamped so that arithmetic on pixels cannot
	// overflow; nothing that large is ever on a frame buffer.
	const float limit = 1 << 28;
	// Written as a negated test so that NaN, which fails every comparison, is caught here too and
	// never reaches the cast to int32.
	if (!(value > -limit))
		return -(1 << 28);
	if (value > limit)
		return 1 << 28;
	return (int32)floorf(value + 0.5f);
}

IntRect IntRect::FromRect(const BRect& rect)
{
	return IntRect(round_coordinate(rect.left), round_coordinate(rect.top),
		round_coordinate(rect.right), round_coordinate(rect.bottom));
}

IntRect IntRect::operator&(const IntRect& o) const
{
	return IntRect(left > o.left ? left : o.left, top > o.top ? top : o.top,
		right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom);
}

IntRect Region::Frame() const
{
	if (fRects.empty())
		return IntRect();
	IntRect frame = fRects[0];
	for (const IntRect& r : fRects) {
		if (r.left < frame.left)
			frame.left = r.left;
		if (r.top < frame.top)
			frame.top = r.top;
		if (r.right > frame.right)
			frame.right = r.right;
		if (r.bottom > frame.bottom)
			frame.bottom = r.bottom;
	}
	return frame;
}

bool Region::Contains(int32 x, int32 y) const
{
	for (const IntRect& r : fRects) {
		if (r.Contains(x, y))
			return true;
	}
	return false;
}

int64 Region::Area() const
{
	int64 area = 0;
	// The cast comes before the product because clamped coordinates allow sides of about 2^29
	// pixels, far too large to multiply in 32 bits.
	for (const IntRect& r : fRects)
		area += (int64)(r.right - r.left + 1) * (r.bottom - r.top + 1);
	return area;
}

// Appends to `out` the parts of `a` outside `b` (at most four rectangles).
static void subtract(const IntRect& a, const IntRect& b, std::vector<IntRect>& out)
{
	IntRect common = a & b;
	if (!common.IsValid()) {
		out.push_back(a);
		return;
	}
	// Strips above and below take the full width, those at the sides only the common rows, so no
	// two pieces overlap. Taking 3..5 from 0..9 in both directions leaves 30 + 40 + 9 + 12 = 91
	// pixels, which is 100 less 9.
	if (a.top < common.top)
		out.push_back(IntRect(a.left, a.top, a.right, common.top - 1));
	if (common.bottom < a.bottom)
		out.push_back(IntRect(a.left, common.bottom + 1, a.right, a.bottom));
	if (a.left < common.left)
		out.push_back(IntRect(a.left, common.top, common.left - 1, common.bottom));
	if (common.right < a.right)
		out.push_back(IntRect(common.right + 1, common.top, a.right, common.bottom));
}

void Region::Include(const IntRect& rect)
{
	if (!rect.IsValid())
		return;
	// Keep the rectangles disjoint: add only the parts not covered yet.
	std::vector<IntRect> pieces(1, rect);
	for (const IntRect& existing : fRects) {
		std::vector<IntRect> rest;
		for (const IntRect& piece : pieces)
			subtract(piece, existing, rest);
		pieces.swap(rest);
		if (pieces.empty())
			return;
	}
	fRects.insert(fRects.end(), pieces.begin(), pieces.end());
}

void Region::Include(const Region& region)
{
	for (const IntRect& r : region.fRects)
		Include(r);
}

void Region::Exclude(const IntRect& rect)
{
	if (!rect.IsValid())
		return;
	std::vector<IntRect> rest;
	for (const IntRect& r : fRects)
		subtract(r, rect, rest);
	fRects.swap(rest);
}

void Region::Exclude(const Region& region)
{
	for (const IntRect& r : region.fRects)
		Exclude(r);
}

// An invalid rectangle empties the region here, whereas Include() and Exclude() ignore one.
void Region::IntersectWith(const IntRect& rect)
{
	std::vector<IntRect> kept;
	for (const IntRect& r : fRects) {
		IntRect common = r & rect;
		if (common.IsValid())
			kept.push_back(common);
	}
	fRects.swap(kept);
}

void Region::IntersectWith(const Region& region)
{
	std::vector<IntRect> kept;
	for (const IntRect& r : fRects) {
		// Both lists are disjoint, so the pairwise overlaps are too and need no pass through
		// Include().
		for (const IntRect& o : region.fRects) {
			IntRect common = r & o;
			if (common.IsValid())
				kept.push_back(common);
		}
	}
	fRects.swap(kept);
}

} // namespace kit
