#include <Rect.h>

#include <math.h>
#include <stdio.h>

void BRect::PrintToStream() const
{
	printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
}

// Widths of fractional rectangles count every pixel column they touch.
int32 BRect::IntegerWidth() const
{
	return (int32)ceilf(right - left);
}

int32 BRect::IntegerHeight() const
{
	return (int32)ceilf(bottom - top);
}

BRect BRect::operator&(const BRect& r) const
{
	return BRect(fmaxf(left, r.left), fmaxf(top, r.top), fminf(right, r.right),
		fminf(bottom, r.bottom));
}

// The union of an invalid rectangle with another is the other one: an
// invalid rectangle stands for "nothing", as BRect() does.
BRect BRect::operator|(const BRect& r) const
{
	if (!IsValid())
		return r;
	if (!r.IsValid())
		return *this;
	return BRect(fminf(left, r.left), fminf(top, r.top), fmaxf(right, r.right),
		fmaxf(bottom, r.bottom));
}

bool BRect::Intersects(const BRect& r) const
{
	if (!IsValid() || !r.IsValid())
		return false;
	return !(r.left > right || r.right < left || r.top > bottom || r.bottom < top);
}

bool BRect::Contains(BPoint p) const
{
	return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

bool BRect::Contains(const BRect& r) const
{
	return IsValid() && r.IsValid() && r.left >= left && r.right <= right && r.top >= top
		&& r.bottom <= bottom;
}
