/*
 * Checks BRect and BPoint arithmetic against tables of worked results, then the text they print.
 * Rectangle pairs run through intersection, union and containment; single rectangles through point
 * tests, sizes and moves. The move checks share one rectangle, so each expected value depends on
 * the steps before it. The print test redirects the process's standard output to a file and puts
 * it back before reading that file.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include <Point.h>
#include <Rect.h>

#include "tests/support/test_env.h"

namespace {

struct RectPair {
	BRect a;
	BRect b;
	// Larger left and top, smaller right and bottom, kept even when the rectangles miss each
	// other: edges 0..10 and 11..20 give left 11 and right 10, an inverted rectangle.
	BRect intersection;
	BRect united;
	bool intersects;
	// One direction only; the reverse is not tested.
	bool aContainsB;
};

// Edges are inclusive: rectangles that share only an edge line or a corner
// point intersect.
const RectPair kPairs[] = {
	{BRect(0, 0, 10, 10), BRect(5, 5, 15, 15), BRect(5, 5, 10, 10), BRect(0, 0, 15, 15), true,
		false},
	{BRect(0, 0, 10, 10), BRect(2, 3, 4, 5), BRect(2, 3, 4, 5), BRect(0, 0, 10, 10), true, true},
	{BRect(0, 0, 10, 10), BRect(10, 0, 20, 10), BRect(10, 0, 10, 10), BRect(0, 0, 20, 10), true,
		false},
	{BRect(0, 0, 10, 10), BRect(10, 10, 20, 20), BRect(10, 10, 10, 10), BRect(0, 0, 20, 20), true,
		false},
	{BRect(0, 0, 10, 10), BRect(11, 0, 20, 10), BRect(11, 0, 10, 10), BRect(0, 0, 20, 10), false,
		false},
	{BRect(0, 0, 10, 10), BRect(0, 0, 10, 10), BRect(0, 0, 10, 10), BRect(0, 0, 10, 10), true,
		true},
	{BRect(-5.5, -5.5, 0.5, 0.5), BRect(0, 0, 3, 3), BRect(0, 0, 0.5, 0.5), BRect(-5.5, -5.5, 3, 3),
		true, false},
	// An invalid rectangle meets nothing, and a union ignores it.
	{BRect(0, 0, 10, 10), BRect(), BRect(0, 0, -1, -1), BRect(0, 0, 10, 10), false, false},
	{BRect(), BRect(3, 4, 5, 6), BRect(3, 4, -1, -1), BRect(3, 4, 5, 6), false, false},
};

TEST(Rect, IntersectionUnionAndContainment)
{
	for (const RectPair& c : kPairs) {
		SCOPED_TRACE(testing::Message() << "a=(" << c.a.left << "," << c.a.top << "," << c.a.right
										<< "," << c.a.bottom << ") b=(" << c.b.left << ","
										<< c.b.top << "," << c.b.right << "," << c.b.bottom << ")");
		EXPECT_EQ(c.a & c.b, c.intersection);
		EXPECT_EQ(c.b & c.a, c.intersection);
		EXPECT_EQ(c.a | c.b, c.united);
		EXPECT_EQ(c.b | c.a, c.united);
		EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
		EXPECT_EQ(c.b.Intersects(c.a), c.intersects);
		EXPECT_EQ(c.a.Contains(c.b), c.aContainsB);
		// An inverted result is how a miss shows, so validity has to agree with Intersects().
		EXPECT_EQ((c.a & c.b).IsValid(), c.intersects);
	}
}

TEST(Rect, PointsOnTheEdgesAreInside)
{
	const BRect r(8, 8, 108, 58);
	const struct {
		BPoint p;
		bool inside;
	} cases[] = {
		{BPoint(8, 8), true},
		{BPoint(108, 58), true},
		{BPoint(108, 8), true},
		{BPoint(50, 30), true},
		{BPoint(7.9f, 30), false},
		{BPoint(108.1f, 30), false},
		{BPoint(50, 58.5f), false},
		{BPoint(50, 7), false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(Rect, SizesAndMoves)
{
	const struct {
		BRect r;
		float width;
		float height;
		// Fractions round up: a width of 2.5 and a height of 2.25 both give 3.
		int32 integerWidth;
		int32 integerHeight;
	} cases[] = {
		{BRect(0, 0, 400, 300), 400, 300, 400, 300},
		{BRect(10, 20, 10, 20), 0, 0, 0, 0},
		{BRect(0.5f, 0, 3, 2.25f), 2.5f, 2.25f, 3, 3},
	};
	for (const auto& c : cases) {
		EXPECT_FLOAT_EQ(c.r.Width(), c.width);
		EXPECT_FLOAT_EQ(c.r.Height(), c.height);
		EXPECT_EQ(c.r.IntegerWidth(), c.integerWidth);
		EXPECT_EQ(c.r.IntegerHeight(), c.integerHeight);
	}

	BRect r(0, 0, 400, 300);
	// Both sides move in, so 400 shrinks by 16 to 384; the offsets below keep that size.
	r.InsetBy(8, 8);
	EXPECT_EQ(r, BRect(8, 8, 392, 292));
	r.OffsetTo(100, 50);
	EXPECT_EQ(r, BRect(100, 50, 484, 334));
	r.OffsetBy(-100, -50);
	EXPECT_EQ(r, BRect(0, 0, 384, 284));
	EXPECT_EQ(r.LeftTop(), B_ORIGIN);
	EXPECT_EQ(r.RightBottom(), BPoint(384, 284));

	BPoint p(500, -3);
	// Each coordinate is clamped on its own: 500 drops to 400, -3 rises to 0.
	p.ConstrainTo(BRect(0, 0, 400, 300));
	EXPECT_EQ(p, BPoint(400, 0));
}

TEST(Rect, PrintToStreamWritesOneLine)
{
	std::string path = testenv::Path("print.txt");
	// Text already buffered must leave before descriptor 1 changes, or it would land in the file.
	fflush(stdout);
	int saved = dup(1);
	FILE* out = fopen(path.c_str(), "w");
	ASSERT_NE(out, nullptr);
	dup2(fileno(out), 1);
	BRect(1, 2, 3.5f, 4).PrintToStream();
	BPoint(5, 6).PrintToStream();
	// Flushed while descriptor 1 is still the file; after the restore the lines would go to the
	// old output.
	fflush(stdout);
	dup2(saved, 1);
	close(saved);
	fclose(out);
	EXPECT_EQ(testenv::ReadFile(path), "BRect(l:1.0, t:2.0, r:3.5, b:4.0)\nBPoint(x:5.0, y:6.0)\n");
}

} // namespace
