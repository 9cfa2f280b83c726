// A rectangle of four floats. Width is right - left; a rectangle whose right
// lies left of its left (or bottom above top) is invalid.
#ifndef _RECT_H
#define _RECT_H

#include <Point.h>

struct BRect {
	float left;
	float top;
	float right;
	float bottom;

	// Right and bottom of -1 make the default rectangle invalid, with width and height -1; all
	// zeros would be a valid one.
	BRect() : left(0), top(0), right(-1), bottom(-1) {}
	BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
	{
	}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}
	void PrintToStream() const;

	BPoint LeftTop() const { return BPoint(left, top); }
	BPoint RightBottom() const { return BPoint(right, bottom); }
	BPoint LeftBottom() const { return BPoint(left, bottom); }
	BPoint RightTop() const { return BPoint(right, top); }
	// Moves just this corner, so the size changes; OffsetTo() moves the whole rectangle.
	void SetLeftTop(BPoint p)
	{
		left = p.x;
		top = p.y;
	}
	void SetRightBottom(BPoint p)
	{
		right = p.x;
		bottom = p.y;
	}

	// Each side moves by the full amount, so the width shrinks by 2 * dx, and negative values grow
	// it. Nothing is clamped: 0 to 10 inset by 6 gives 6 to 4, which is invalid.
	void InsetBy(float dx, float dy)
	{
		left += dx;
		top += dy;
		right -= dx;
		bottom -= dy;
	}
	void InsetBy(BPoint d) { InsetBy(d.x, d.y); }
	BRect& InsetBySelf(float dx, float dy)
	{
		InsetBy(dx, dy);
		return *this;
	}
	BRect InsetByCopy(float dx, float dy) const
	{
		BRect r(*this);
		r.InsetBy(dx, dy);
		return r;
	}
	void OffsetBy(float dx, float dy)
	{
		left += dx;
		top += dy;
		right += dx;
		bottom += dy;
	}
	void OffsetBy(BPoint d) { OffsetBy(d.x, d.y); }
	BRect OffsetByCopy(float dx, float dy) const
	{
		BRect r(*this);
		r.OffsetBy(dx, dy);
		return r;
	}
	void OffsetTo(float x, float y)
	{
		// The far edges go first because they need the old left and top. With left 10, right 30
		// and x 0, right becomes 20 and the width stays 20; assigning left first would make the
		// shift zero.
		right += x - left;
		bottom += y - top;
		left = x;
		top = y;
	}
	void OffsetTo(BPoint p) { OffsetTo(p.x, p.y); }
	BRect OffsetToCopy(float x, float y) const
	{
		BRect r(*this);
		r.OffsetTo(x, y);
		return r;
	}

	float Width() const { return right - left; }
	float Height() const { return bottom - top; }
	int32 IntegerWidth() const;
	int32 IntegerHeight() const;
	// Equal edges still count as valid, with a width or height of 0.
	bool IsValid() const { return left <= right && top <= bottom; }

	bool operator==(const BRect& r) const
	{
		// Compares edges exactly, without tolerance, so two invalid rectangles with different
		// edges are unequal.
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	bool operator!=(const BRect& r) const { return !(*this == r); }
	// Intersection (invalid when the two do not meet) and union (an invalid
	// operand counts as nothing).
	BRect operator&(const BRect& r) const;
	BRect operator|(const BRect& r) const;

	bool Intersects(const BRect& r) const;
	bool Contains(BPoint p) const;
	bool Contains(const BRect& r) const;
};

#endif
