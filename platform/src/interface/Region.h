// Pixel areas of a window: inclusive integer rectangles, and regions made of
// disjoint ones. Views' float rectangles become pixels by rounding each
// coordinate to the nearest integer (floor(v + 0.5)), so BRect(0, 0, 9, 9)
// covers the ten pixels 0..9 in each direction, as on the platform.
#ifndef KIT_INTERFACE_REGION_H
#define KIT_INTERFACE_REGION_H

#include <vector>

#include <Rect.h>

namespace kit {

int32 round_coordinate(float value);

struct IntRect {
	int32 left;
	int32 top;
	int32 right;
	int32 bottom;

	IntRect() : left(0), top(0), right(-1), bottom(-1) {}
	IntRect(int32 l, int32 t, int32 r, int32 b) : left(l), top(t), right(r), bottom(b) {}
	static IntRect FromRect(const BRect& rect);

	bool IsValid() const { return left <= right && top <= bottom; }
	IntRect operator&(const IntRect& other) const;
	bool Contains(int32 x, int32 y) const
	{
		return x >= left && x <= right && y >= top && y <= bottom;
	}
	bool operator==(const IntRect& o) const
	{
		return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
	}
	BRect ToRect() const { return BRect(left, top, right, bottom); }
};

class Region {
public:
	Region() {}
	explicit Region(const IntRect& rect) { Include(rect); }

	bool IsEmpty() const { return fRects.empty(); }
	const std::vector<IntRect>& Rects() const { return fRects; }
	IntRect Frame() const;
	bool Contains(int32 x, int32 y) const;
	int64 Area() const;

	void MakeEmpty() { fRects.clear(); }
	void Include(const IntRect& rect);
	void Include(const Region& region);
	void Exclude(const IntRect& rect);
	void Exclude(const Region& region);
	void IntersectWith(const IntRect& rect);
	void IntersectWith(const Region& region);

private:
	std::vector<IntRect> fRects; // pairwise disjoint, each valid
};

} // namespace kit

#endif
