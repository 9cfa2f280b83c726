/*
 * Draws through a Canvas's view and reads the window's pixels back, singly with kit_window_pixel
 * or as the whole frame buffer. The drawing tests start from white, set colour, pen or mode on the
 * view, draw, and compare with a formula for the expected pixels; many of their numbers rest on
 * the default canvas being 200 by 100 pixels. Other tests use a FrameBuffer without a window to
 * check size limits, resizing and PNG rows. The last two tests write pictures to links, pipes and
 * devices and check both the returned status and what is left on the disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <png.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include <View.h>
#include <Window.h>
#include <kit/Observe.h>

#include "tests/support/canvas.h"
#include "interface/FrameBuffer.h"
#include "tests/support/test_env.h"

namespace {

// The colour of a pixel nothing has painted. Opaque alpha is part of it, since the comparisons
// cover all four channels.
const rgb_color kWhite = {255, 255, 255, 255};
// The PNG test reads the 200 of this colour and the 180 of kBlue back as plain bytes, so a change
// here needs one there.
const rgb_color kRed = {200, 0, 0, 255};
const rgb_color kBlue = {0, 0, 180, 255};

using testenv::Canvas;

// Says whether a window pixel should be painted. ExpectPixels asks it about the whole window, so a
// shape must also be right far from the drawing, where it has to return false.
typedef std::function<bool(int32 x, int32 y)> Shape;

// Every pixel of the window is the shape's colour where the shape is and
// untouched white elsewhere; reports the first few mismatches.
void ExpectPixels(BWindow* window, const Shape& shape, rgb_color color)
{
	int32 width, height, bytesPerRow;
	// The ASSERT after this leaves only this helper; the calling test goes on.
	const uint8* bits = kit_window_frame_buffer(window, &width, &height, &bytesPerRow);
	ASSERT_NE(bits, nullptr);
	int mismatches = 0;
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			// Rows lie bytesPerRow apart, and a pixel is four bytes in the order red, green, blue,
			// alpha. With 800 bytes a row, pixel (5, 2) starts at 2 * 800 + 5 * 4 = 1620.
			const uint8* p = bits + y * bytesPerRow + x * 4;
			rgb_color got = make_color(p[0], p[1], p[2], p[3]);
			rgb_color want = shape(x, y) ? color : kWhite;
			// The counter moves only on a mismatch, because && stops before it when the colours
			// agree. The first five are reported, which keeps a wholly wrong picture readable.
			if (got != want && mismatches++ < 5) {
				ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got.red) << ","
							  << int(got.green) << "," << int(got.blue) << "," << int(got.alpha)
							  << " instead of " << int(want.red) << "," << int(want.green) << ","
							  << int(want.blue) << "," << int(want.alpha);
			}
		}
	}
}

// Includes all four edges, as BRect does: 0, 0, 9, 9 covers 10 x 10 pixels.
bool In(int32 x, int32 y, int32 l, int32 t, int32 r, int32 b)
{
	return x >= l && x <= r && y >= t && y <= b;
}

// A fresh canvas per case keeps the cases from seeing each other's pixels. Red is set before the
// case draws, and the whole shape is compared with red, so a draw function must not change the
// high colour.
TEST(Drawing, StrokesAndFillsArePixelExact)
{
	// The shape is written independently of the drawing call. In the rounding case the edges 2.4,
	// 0.6, 4.49 and 2.5 become 2, 1, 4 and 3, which makes 3 x 3 pixels; a half goes up.
	const struct {
		const char* name;
		std::function<void(BView*)> draw;
		Shape shape;
	} cases[] = {
		{"horizontal line includes both ends",
			[](BView* v) { v->StrokeLine(BPoint(10, 10), BPoint(20, 10)); },
			[](int32 x, int32 y) { return y == 10 && x >= 10 && x <= 20; }},
		{"line drawn backwards", [](BView* v) { v->StrokeLine(BPoint(20, 10), BPoint(10, 10)); },
			[](int32 x, int32 y) { return y == 10 && x >= 10 && x <= 20; }},
		{"vertical line", [](BView* v) { v->StrokeLine(BPoint(5, 3), BPoint(5, 8)); },
			[](int32 x, int32 y) { return x == 5 && y >= 3 && y <= 8; }},
		{"diagonal", [](BView* v) { v->StrokeLine(BPoint(0, 0), BPoint(4, 4)); },
			[](int32 x, int32 y) { return x == y && x <= 4; }},
		{"single point", [](BView* v) { v->StrokeLine(BPoint(7, 7), BPoint(7, 7)); },
			[](int32 x, int32 y) { return x == 7 && y == 7; }},
		{"line from the pen location",
			[](BView* v) {
				// StrokeLine with one point starts at the pen, so this covers rows 40 to 45, six
				// pixels with both ends.
				v->MovePenTo(30, 40);
				v->StrokeLine(BPoint(30, 45));
			},
			[](int32 x, int32 y) { return x == 30 && y >= 40 && y <= 45; }},
		{"stroke rect touches all four edges",
			[](BView* v) { v->StrokeRect(BRect(8, 8, 108, 58)); },
			[](int32 x, int32 y) {
				return In(x, y, 8, 8, 108, 58) && (x == 8 || x == 108 || y == 8 || y == 58);
			}},
		{"fill rect includes right and bottom", [](BView* v) { v->FillRect(BRect(0, 0, 9, 9)); },
			[](int32 x, int32 y) { return In(x, y, 0, 0, 9, 9); }},
		{"coordinates round to the nearest pixel",
			[](BView* v) { v->FillRect(BRect(2.4f, 0.6f, 4.49f, 2.5f)); },
			[](int32 x, int32 y) { return In(x, y, 2, 1, 4, 3); }},
		{"pen of three pixels",
			[](BView* v) {
				// A pen of three reaches one pixel to each side of the line's points, also beyond
				// its ends: columns 10 to 20 on row 10 become 9 to 21 on rows 9 to 11.
				v->SetPenSize(3);
				v->StrokeLine(BPoint(10, 10), BPoint(20, 10));
			},
			[](int32 x, int32 y) { return In(x, y, 9, 9, 21, 11); }},
		{"clipped to the view",
			[](BView* v) {
				// Both calls reach past the canvas, whose last pixel is (199, 99). The fill is cut
				// to 50 x 50 pixels, and the line fills row 5 from edge to edge.
				v->FillRect(BRect(150, 50, 400, 300));
				v->StrokeLine(BPoint(-10, 5), BPoint(300, 5));
			},
			[](int32 x, int32 y) { return In(x, y, 150, 50, 199, 99) || y == 5; }},
		{"invalid rectangles draw nothing",
			[](BView* v) {
				// The first rectangle has its right edge left of its left one, the second its
				// bottom above its top. Neither may be put in order and drawn.
				v->FillRect(BRect(10, 10, 5, 20));
				v->StrokeRect(BRect(10, 10, 20, 5));
			},
			[](int32, int32) { return false; }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Canvas canvas;
		canvas.View()->SetHighColor(kRed);
		c.draw(canvas.View());
		ExpectPixels(canvas.Window(), c.shape, kRed);
	}
}

TEST(Drawing, ShallowLinesHaveOnePixelPerColumnAndBothEnds)
{
	// The second case is the first one backwards, and the last is steep, so direction and main
	// axis are both varied.
	const struct {
		BPoint from;
		BPoint to;
	} cases[] = {
		{BPoint(0, 0), BPoint(60, 7)},
		{BPoint(60, 7), BPoint(0, 0)},
		{BPoint(3, 90), BPoint(190, 2)},
		{BPoint(100, 0), BPoint(110, 99)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(
			testing::Message() << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y);
		Canvas canvas;
		canvas.View()->SetHighColor(kRed);
		canvas.View()->StrokeLine(c.from, c.to);
		BWindow* w = canvas.Window();
		EXPECT_EQ(kit_window_pixel(w, c.from.x, c.from.y), kRed);
		EXPECT_EQ(kit_window_pixel(w, c.to.x, c.to.y), kRed);
		// The line is walked along the axis on which it is longer. From (100, 0) to (110, 99) it
		// covers 99 rows' distance but 10 columns', so it is steep and the check goes row by row.
		bool steep = fabsf(c.to.y - c.from.y) > fabsf(c.to.x - c.from.x);
		int32 lo = steep ? std::min(c.from.y, c.to.y) : std::min(c.from.x, c.to.x);
		int32 hi = steep ? std::max(c.from.y, c.to.y) : std::max(c.from.x, c.to.x);
		for (int32 major = lo; major <= hi; major++) {
			int count = 0;
			// The canvas's size across the line, so a stray pixel far from the line on the same
			// row or column is counted too.
			int32 limit = steep ? 200 : 100;
			for (int32 minor = 0; minor < limit; minor++) {
				int32 x = steep ? minor : major;
				int32 y = steep ? major : minor;
				if (kit_window_pixel(w, x, y) == kRed) {
					count++;
					// Within half a pixel of the ideal line.
					float t = steep ? (y - c.from.y) / (c.to.y - c.from.y)
									: (x - c.from.x) / (c.to.x - c.from.x);
					// `t` is the share of the way covered at this pixel. For (0, 0) to (60, 7) at
					// column 30 it is 0.5 and the ideal row is 3.5, so rows 3 and 4 both pass. The
					// small extra in the limit below allows for float rounding.
					float ideal = steep ? c.from.x + t * (c.to.x - c.from.x)
										: c.from.y + t * (c.to.y - c.from.y);
					EXPECT_LE(fabsf((steep ? x : y) - ideal), 0.5f + 1e-4f);
				}
			}
			// None would be a gap, two a doubled step.
			EXPECT_EQ(count, 1) << "at " << major;
		}
	}
}

TEST(Drawing, WidePensPaintEachPixelOnce)
{
	// Inverting twice would give white back: overlapping pen squares and
	// rectangle corners must each be painted a single time.
	Canvas canvas;
	BView* v = canvas.View();
	v->SetDrawingMode(B_OP_INVERT);
	v->SetPenSize(3);
	v->StrokeLine(BPoint(10, 10), BPoint(20, 20));
	v->SetPenSize(1);
	v->StrokeRect(BRect(100, 10, 120, 30));
	ExpectPixels(
		canvas.Window(),
		[](int32 x, int32 y) {
			// The pen's 3 x 3 squares are centred on (i, i) for i from 10 to 20. A pixel lies in
			// one if some such i is within 1 of both x and y, that is, between max - 1 and min +
			// 1. So (9, 11) is painted by i = 10, while (8, 9) would need i = 9 or less and stays
			// white.
			bool line = abs(x - y) <= 2 && std::max(x, y) - 1 <= 20 && std::min(x, y) + 1 >= 10;
			bool rect = In(x, y, 100, 10, 120, 30) && (x == 100 || x == 120 || y == 10 || y == 30);
			return line || rect;
		},
		make_color(0, 0, 0));
}

TEST(Drawing, FarCoordinatesAreCutToTheView)
{
	// Lines from far outside still reach the pixels they cross, and a line
	// that misses the window draws nothing; neither walks the whole way.
	Canvas canvas;
	BView* v = canvas.View();
	v->SetHighColor(kRed);
	// The line runs through the origin at 45 degrees, so it must hit (i, i) exactly even though
	// its ends lie a billion pixels away.
	v->StrokeLine(BPoint(-1e9f, -1e9f), BPoint(1e9f, 1e9f));
	// Rises only 0.2 over the whole way and is at about 50.1 inside the window, so it stays on row
	// 50.
	v->StrokeLine(BPoint(-1e9f, 50), BPoint(1e9f, 50.2f));
	// Passes x = 0 at y = -4.5e8, far above the window.
	v->StrokeLine(BPoint(-1e9f, -5e8f), BPoint(1e9f, -4e8f));
	// Comparisons with NaN are false, so a cut to the view cannot be worked out from these points;
	// the call must still return.
	v->StrokeLine(BPoint(NAN, 3), BPoint(5, NAN));
	BWindow* w = canvas.Window();
	for (int32 i = 0; i < 100; i++)
		EXPECT_EQ(kit_window_pixel(w, i, i), kRed) << i;
	for (int32 x = 0; x < 200; x++)
		EXPECT_EQ(kit_window_pixel(w, x, 50), kRed) << x;
	// On neither of the two lines that cross the window, so it shows that the other calls left
	// this spot alone.
	EXPECT_EQ(kit_window_pixel(w, 10, 0), kWhite);
}

TEST(Drawing, SunkenFramePixels)
{
	Canvas canvas;
	BView* v = canvas.View();
	BRect r(8, 8, 108, 58);
	v->SetHighColor(190, 190, 190, 255);
	v->StrokeLine(BPoint(r.left, r.top), BPoint(r.right, r.top));
	v->StrokeLine(BPoint(r.left, r.top), BPoint(r.left, r.bottom));
	v->SetHighColor(250, 250, 250, 255);
	// Drawn after the 190 lines, so at the corners (8, 58) and (108, 8), which both colours touch,
	// this colour wins. Swapping the pairs would change those two pixels.
	v->StrokeLine(BPoint(r.left, r.bottom), BPoint(r.right, r.bottom));
	v->StrokeLine(BPoint(r.right, r.top), BPoint(r.right, r.bottom));
	// Changes `r` itself, from 8, 8, 108, 58 to 9, 9, 107, 57, so the darker frame lies directly
	// inside the first.
	r.InsetBy(1, 1);
	v->SetHighColor(150, 150, 150, 255);
	v->StrokeRect(r);

	BWindow* w = canvas.Window();
	const rgb_color light = make_color(190, 190, 190), white = make_color(250, 250, 250),
					dark = make_color(150, 150, 150);
	// Stops at 107, and the next loop at 57, because the corner pixel after each belongs to the
	// later, lighter lines.
	for (int32 x = 8; x <= 107; x++)
		EXPECT_EQ(kit_window_pixel(w, x, 8), light) << x;
	for (int32 y = 8; y <= 57; y++)
		EXPECT_EQ(kit_window_pixel(w, 8, y), light) << y;
	for (int32 x = 8; x <= 108; x++)
		EXPECT_EQ(kit_window_pixel(w, x, 58), white) << x;
	for (int32 y = 8; y <= 58; y++)
		EXPECT_EQ(kit_window_pixel(w, 108, y), white) << y;
	for (int32 x = 9; x <= 107; x++) {
		EXPECT_EQ(kit_window_pixel(w, x, 9), dark) << x;
		EXPECT_EQ(kit_window_pixel(w, x, 57), dark) << x;
	}
	for (int32 y = 9; y <= 57; y++) {
		EXPECT_EQ(kit_window_pixel(w, 9, y), dark) << y;
		EXPECT_EQ(kit_window_pixel(w, 107, y), dark) << y;
	}
	// One pixel inside both frames and two just outside the outer one: nothing was filled, and no
	// line ran over.
	EXPECT_EQ(kit_window_pixel(w, 10, 10), kWhite);
	EXPECT_EQ(kit_window_pixel(w, 7, 8), kWhite);
	EXPECT_EQ(kit_window_pixel(w, 109, 58), kWhite);
}

TEST(Drawing, PatternsAndModes)
{
	const struct {
		const char* name;
		drawing_mode mode;
		pattern pat;
		rgb_color high;
		// Copy paints the pattern's clear bits in the low colour, over leaves them as they were.
		// Black at alpha 128 on white leaves 255 - 128 = 127. Invert turns 255 into 0 whatever the
		// high colour is.
		std::function<rgb_color(int32 x, int32 y)> expected;
	} cases[] = {
		{"solid low", B_OP_COPY, B_SOLID_LOW, kRed, [](int32, int32) { return kBlue; }},
		{"mixed colours copy", B_OP_COPY, B_MIXED_COLORS, kRed,
			[](int32 x, int32 y) { return ((x + y) % 2 == 0) ? kRed : kBlue; }},
		{"mixed colours over", B_OP_OVER, B_MIXED_COLORS, kRed,
			[](int32 x, int32 y) { return ((x + y) % 2 == 0) ? kRed : kWhite; }},
		{"alpha", B_OP_ALPHA, B_SOLID_HIGH, make_color(0, 0, 0, 128),
			[](int32, int32) { return make_color(127, 127, 127); }},
		{"invert", B_OP_INVERT, B_SOLID_HIGH, kRed,
			[](int32, int32) { return make_color(0, 0, 0); }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Canvas canvas;
		BView* v = canvas.View();
		v->SetHighColor(c.high);
		v->SetLowColor(kBlue);
		v->SetDrawingMode(c.mode);
		// A pattern is 8 x 8 pixels, so this rectangle shows it once in full, starting at the
		// window's origin.
		v->FillRect(BRect(0, 0, 7, 7), c.pat);
		for (int32 y = 0; y < 8; y++) {
			for (int32 x = 0; x < 8; x++)
				EXPECT_EQ(kit_window_pixel(canvas.Window(), x, y), c.expected(x, y))
					<< x << "," << y;
		}
		// Written pixels are opaque, and nothing outside changed.
		EXPECT_EQ(kit_window_pixel(canvas.Window(), 8, 8), kWhite);
	}
}

TEST(Drawing, ChildrenAreOffsetAndClipped)
{
	Canvas canvas;
	BView* parent = canvas.View();
	BView* child = new BView(BRect(20, 30, 29, 39), "child", B_FOLLOW_NONE, B_WILL_DRAW);
	// Its frame is in the child's coordinates: 20 + 2 and 30 + 2 put its left top at (22, 32) in
	// the window.
	BView* grandchild = new BView(BRect(2, 2, 3, 3), "grandchild", B_FOLLOW_NONE, B_WILL_DRAW);
	parent->AddChild(child);
	child->AddChild(grandchild);

	child->SetHighColor(kRed);
	// Reaches far over the child on all sides; only its own 10 x 10 pixels may change, less the
	// four of the grandchild.
	child->FillRect(BRect(-100, -100, 100, 100));
	// The parent's drawing leaves its children's pixels alone.
	parent->SetHighColor(kBlue);
	// Comes after the child's fill on purpose of the check: if children were not cut out of the
	// parent's drawing, the red would now be blue.
	parent->FillRect(BRect(0, 0, 50, 50));
	grandchild->SetHighColor(0, 255, 0);
	grandchild->StrokeLine(BPoint(0, 0), BPoint(50, 0));

	BWindow* w = canvas.Window();
	EXPECT_EQ(kit_window_pixel(w, 19, 30), kBlue);
	EXPECT_EQ(kit_window_pixel(w, 20, 30), kRed);
	EXPECT_EQ(kit_window_pixel(w, 29, 39), kRed);
	EXPECT_EQ(kit_window_pixel(w, 30, 39), kBlue);
	EXPECT_EQ(kit_window_pixel(w, 29, 40), kBlue);
	EXPECT_EQ(kit_window_pixel(w, 51, 51), kWhite);
	// The grandchild (22..23, 32..33) was left alone by its parent's fill
	// and drew one row of its own; its line stops at its right edge.
	EXPECT_EQ(kit_window_pixel(w, 22, 32), make_color(0, 255, 0));
	// The line asks for 51 pixels, but the view is two wide, so columns 22 and 23 are green and 24
	// keeps the child's red.
	EXPECT_EQ(kit_window_pixel(w, 23, 32), make_color(0, 255, 0));
	EXPECT_EQ(kit_window_pixel(w, 24, 32), kRed);
	EXPECT_EQ(kit_window_pixel(w, 22, 33), kWhite);
	EXPECT_EQ(kit_window_pixel(w, 24, 34), kRed);

	// Hidden views draw nothing.
	child->Hide();
	// Black differs from the red already there, so a fill that got through would show.
	child->SetHighColor(0, 0, 0);
	child->FillRect(child->Bounds());
	EXPECT_EQ(kit_window_pixel(w, 25, 35), kRed);
}

TEST(Drawing, AWindowsPixelsAreBoundedBySideAndArea)
{
	using kit::FrameBuffer;
	const struct {
		// The size asked for, followed by the size the buffer should really take.
		int32 width, height;
		// The width is kept or cut first, and the height then gives way to the area: 16000 x 16000
		// keeps its width and gets kMaxPixels / 16000 rows. A side over the limit becomes
		// kMaxSide, and a negative one becomes 0.
		int32 keptWidth, keptHeight;
	} cases[] = {
		{800, FrameBuffer::kMaxSide, 800, FrameBuffer::kMaxSide}, // a full page, whole
		{7680, 4320, 7680, 4320}, // an 8K screen
		{16000, 16000, 16000, (int32)(FrameBuffer::kMaxPixels / 16000)},
		{100000, 10, FrameBuffer::kMaxSide, 10},
		{-5, 10, 0, 10},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
		FrameBuffer pixels;
		pixels.Resize(c.width, c.height);
		EXPECT_EQ(pixels.Width(), c.keptWidth);
		EXPECT_EQ(pixels.Height(), c.keptHeight);
	}
}

// Small buffers and large ones (mapped on huge pages where the kernel
// has them) alike: a resize keeps what lies inside both sizes, and every
// new pixel is white.
TEST(Drawing, AResizeKeepsTheCommonPartAndWhitensTheRest)
{
	using kit::FrameBuffer;
	// One buffer goes through these in turn, so the order matters: it grows, shrinks, and passes
	// through a width of 0, after which nothing old may reappear at 40 x 40.
	const struct {
		int32 width, height;
	} sizes[] = {{10, 10}, {800, 600}, {1000, 700}, {30, 20}, {0, 5}, {40, 40}, {2000, 1200}};
	FrameBuffer pixels;
	// The size before the coming resize. It starts at 0 x 0, so the first round expects only
	// white.
	int32 width = 0, height = 0;
	for (const auto& size : sizes) {
		SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
		// Every pixel so far carries its place.
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++) {
				// Sets three of the four bytes; the alpha keeps the 255 the buffer gave it, which
				// the comparison below expects.
				uint8* p = pixels.PixelAt(x, y);
				// The cast wraps at 256, so column 300 is stored as 44. The expected colour uses
				// the same cast.
				p[0] = (uint8)x;
				p[1] = (uint8)y;
				p[2] = 7;
			}
		}
		pixels.Resize(size.width, size.height);
		ASSERT_EQ(pixels.Width(), size.width);
		ASSERT_EQ(pixels.Height(), size.height);
		// Counts instead of checking pixel by pixel, so a broken resize gives one failure and not
		// up to 2.4 million at 2000 x 1200.
		int32 wrong = 0;
		for (int32 y = 0; y < size.height; y++) {
			for (int32 x = 0; x < size.width; x++) {
				rgb_color kept = make_color((uint8)x, (uint8)y, 7, 255);
				// From 800 x 600 to 1000 x 700, pixel (799, 599) keeps its mark and (800, 0) must
				// be white.
				rgb_color expected = x < width && y < height ? kept : kWhite;
				wrong += pixels.Pixel(x, y) != expected;
			}
		}
		EXPECT_EQ(wrong, 0);
		// Only now, after the comparison, which still needed the old size.
		width = size.width;
		height = size.height;
	}
}

TEST(Drawing, PngIsWrittenAndReadsBack)
{
	// The arguments are the last column and row, so the picture is 40 x 20 pixels.
	Canvas canvas(39, 19);
	BView* v = canvas.View();
	v->SetHighColor(kRed);
	v->FillRect(BRect(0, 0, 9, 9));
	v->SetHighColor(kBlue);
	v->StrokeLine(BPoint(0, 19), BPoint(39, 19));

	std::string path = testenv::Path("window.png");
	ASSERT_EQ(kit_window_write_png(canvas.Window(), path.c_str()), B_OK);

	// libpng's simple reader wants the structure zeroed and its version set before the first call.
	png_image image = {};
	image.version = PNG_IMAGE_VERSION;
	ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
	EXPECT_EQ(image.width, 40u);
	EXPECT_EQ(image.height, 20u);
	// Set between the two calls: the first fills in what the file has, the second converts to what
	// is asked for here. PNG_IMAGE_SIZE depends on this format, so the vector is sized after it.
	image.format = PNG_FORMAT_RGBA;
	std::vector<uint8> pixels(PNG_IMAGE_SIZE(image));
	ASSERT_TRUE(png_image_finish_read(&image, NULL, pixels.data(), 0, NULL));
	int32 width, height, bytesPerRow;
	const uint8* bits = kit_window_frame_buffer(canvas.Window(), &width, &height, &bytesPerRow);
	ASSERT_EQ(width, 40);
	ASSERT_EQ(height, 20);
	// 40 pixels of 4 bytes, with no padding between rows. The comparison of both blocks in one go
	// depends on it.
	ASSERT_EQ(bytesPerRow, 160);
	EXPECT_EQ(memcmp(pixels.data(), bits, pixels.size()), 0);
	EXPECT_EQ(pixels[0], 200);
	EXPECT_EQ(pixels[3], 255);
	// Pixel (5, 19) is number 19 * 40 + 5 = 765, and its blue byte is at 765 * 4 + 2 = 3062. It
	// lies on the blue line along the bottom.
	EXPECT_EQ(pixels[(19 * 40 + 5) * 4 + 2], 180);

	// A place that cannot be written gives an error and leaves no file.
	std::string missing = testenv::Path("no/such/folder/window.png");
	EXPECT_NE(kit_window_write_png(canvas.Window(), missing.c_str()), B_OK);
	EXPECT_FALSE(testenv::Exists(missing));
	EXPECT_FALSE(testenv::Exists(missing + ".partial"));
	EXPECT_EQ(kit_window_write_png(canvas.Window(), NULL), B_BAD_VALUE);
	EXPECT_EQ(kit_window_write_png(NULL, path.c_str()), B_BAD_VALUE);
}

// Pixels of every kind of run the writer treats apart, read back by libpng
// (which checks the stream's sum): whole pictures of one colour, runs of
// equal rows of every length around the copy limits and at the bands'
// cuts, rows too wide to be copied, and noise between.
TEST(Drawing, PngReadsBackWhateverItsRowsRepeat)
{
	using kit::FrameBuffer;
	// Each row is filled by its stripe: rows of one stripe are equal, and
	// a stripe of noise has no two equal rows. (At 64 pixels a row and its
	// filter byte are 257 bytes: runs of 256 and 257 rows leave 2 and 1
	// bytes over whole copies.)
	struct Stripe {
		int32 rows;
		bool noise;
	};
	const struct {
		const char* what;
		int32 width;
		std::vector<Stripe> stripes;
	} cases[] = {
		{"one colour", 800, {{600, false}}},
		{"one row", 800, {{1, false}}},
		{"one column", 1, {{9000, false}, {3, true}, {5000, false}}},
		{"too wide to copy", 9000, {{40, false}, {2, true}, {40, false}}},
		{"runs of every length near the limits", 64,
			{{1, true}, {32, false}, {1, true}, {33, false}, {1, true}, {34, false}, {1, true},
				{65, false}, {1, true}, {257, false}, {1, true}, {258, false}, {1, true},
				{2, false}, {1, true}}},
		{"margins and text, in bands", 1000,
			{{90, false}, {150, true}, {40, false}, {150, true}, {3, false}, {150, true},
				{200, false}, {150, true}, {300, false}}},
		{"noise, then one colour to the end", 700, {{400, true}, {500, false}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		int32 height = 0;
		// The stripes lie one below the other, so their rows add up to the picture's height; `one
		// column` comes to 9000 + 3 + 5000 = 14003.
		for (const Stripe& stripe : c.stripes)
			height += stripe.rows;
		FrameBuffer buffer;
		buffer.Resize(c.width, height);
		// Resize may cut a size that is too large. The fill below writes by the full height, so it
		// must not go on with a shorter buffer.
		ASSERT_EQ(buffer.Height(), height);
		// A fixed start makes the noise the same on each run, so a failure can be repeated.
		uint32 seed = 1;
		int32 y = 0;
		for (size_t i = 0; i < c.stripes.size(); i++) {
			for (int32 row = 0; row < c.stripes[i].rows; row++, y++) {
				for (int32 x = 0; x < c.width; x++) {
					uint8* p = buffer.PixelAt(x, y);
					if (c.stripes[i].noise) {
						// A linear congruential step, wrapping at 32 bits. The bytes are taken
						// from the upper half, because the low bits of such a generator repeat
						// after a short time.
						seed = seed * 1103515245 + 12345;
						p[0] = (uint8)(seed >> 16);
						p[1] = (uint8)(seed >> 24);
					} else {
						p[0] = (uint8)(40 * i);
						// Varies along the row but not from row to row, so the rows of a stripe
						// are equal while their pixels are not.
						p[1] = (uint8)(x % 7);
					}
					// The stripe's number keeps rows of neighbouring stripes different, so a run
					// ends where its stripe does.
					p[2] = (uint8)i;
				}
			}
		}
		std::string path = testenv::Path("rows.png");
		ASSERT_EQ(buffer.WritePNG(path.c_str()), B_OK);
		png_image image = {};
		image.version = PNG_IMAGE_VERSION;
		ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
		ASSERT_EQ(image.width, (png_uint_32)c.width);
		ASSERT_EQ(image.height, (png_uint_32)height);
		image.format = PNG_FORMAT_RGBA;
		std::vector<uint8> pixels(PNG_IMAGE_SIZE(image));
		ASSERT_TRUE(png_image_finish_read(&image, NULL, pixels.data(), 0, NULL)) << image.message;
		// Covers the alpha too, and takes the buffer's rows to be packed without padding, as
		// libpng's are here.
		EXPECT_EQ(memcmp(pixels.data(), buffer.Bits(), pixels.size()), 0);
	}
}

} // namespace

namespace {

// A whole PNG: the signature first and the end chunk last.
bool is_complete_png(const std::string& bytes)
{
	// The type of a PNG's end chunk and its checksum. The chunk carries no data, so these eight
	// bytes are always the same.
	static const char kEnd[] = "IEND\xae\x42\x60\x82";
	// The length is tested first, so that the subtraction below cannot go under zero.
	return bytes.size() > 20 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0
		&& bytes.compare(bytes.size() - 8, 8, kEnd) == 0;
}

// Reads until end of file, or until an error, which ends the loop the same way. A blocking pipe
// reports its end only when its last writer has closed, so the caller must close its own writing
// end first.
std::string read_all(int fd)
{
	std::string bytes;
	char buffer[4096];
	ssize_t got;
	while ((got = read(fd, buffer, sizeof(buffer))) > 0)
		bytes.append(buffer, got);
	return bytes;
}

} // namespace

// In each case `plant` prepares the path, the writer runs, and `check` looks at what stands there.
// The functions share `victim`, `pipeEnds` and `reader` by reference, so what one opens the other
// can read or close. An ASSERT inside them leaves only that function.
TEST(Drawing, PngGoesWhereTheNameLeadsAndNowhereElse)
{
	Canvas canvas(39, 19);
	std::string victim = testenv::Path("victim");
	int pipeEnds[2] = {-1, -1};
	int reader = -1;
	// The name of 254 bytes is 250 letters and `.png`. With the usual limit of 255 bytes there is
	// no room for a temporary name made by adding an ending to it.
	const struct {
		const char* what;
		std::string path;
		std::function<void(const std::string&)> plant;
		status_t status;
		// What stands at the path afterwards: a regular file holding the
		// picture, or what was planted there, left as it was.
		std::function<void(const std::string&)> check;
	} cases[] = {
		{"a link at the old temporary name", testenv::Path("linked.png"),
			[&](const std::string& path) {
				// The content is what counts: a writer that opened the `.partial` name would
				// follow the link and overwrite it.
				testenv::WriteFile(victim, "precious");
				ASSERT_EQ(symlink(victim.c_str(), (path + ".partial").c_str()), 0);
			},
			B_OK,
			[&](const std::string& path) {
				EXPECT_TRUE(is_complete_png(testenv::ReadFile(path)));
				EXPECT_EQ(testenv::ReadFile(victim), "precious");
			}},
		{"a device that is full", testenv::Path("full"),
			[&](const std::string& path) {
				// Major 1, minor 7 is Linux's /dev/full, whose writes fail for lack of space. The
				// check then makes sure the node was not replaced by a regular file.
				ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << "needs root";
			},
			B_DEVICE_FULL,
			[&](const std::string& path) {
				struct stat st;
				ASSERT_EQ(lstat(path.c_str(), &st), 0);
				EXPECT_TRUE(S_ISCHR(st.st_mode));
			}},
		{"a FIFO", testenv::Path("fifo"),
			[&](const std::string& path) {
				ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
				// Without O_NONBLOCK this open would wait for a writer that runs later in the same
				// thread. Being open, it lets the writer's own open find a reader.
				reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
				ASSERT_GE(reader, 0);
			},
			B_OK,
			[&](const std::string& path) {
				struct stat st;
				ASSERT_EQ(lstat(path.c_str(), &st), 0);
				EXPECT_TRUE(S_ISFIFO(st.st_mode));
				// Nobody reads while the picture is written, so it has to fit in the pipe's
				// buffer; 40 x 20 pixels are only 3200 bytes even unpacked.
				EXPECT_TRUE(is_complete_png(read_all(reader)));
			}},
		{"a link to a pipe, as /dev/stdout is", testenv::Path("stdout"),
			[&](const std::string& path) {
				ASSERT_EQ(pipe(pipeEnds), 0);
				// This name leads to the pipe's writing end within this very process, so the path
				// is a link whose target is no regular file.
				std::string end = "/proc/self/fd/" + std::to_string(pipeEnds[1]);
				ASSERT_EQ(symlink(end.c_str(), path.c_str()), 0);
			},
			B_OK,
			[&](const std::string& path) {
				struct stat st;
				ASSERT_EQ(lstat(path.c_str(), &st), 0);
				EXPECT_TRUE(S_ISLNK(st.st_mode));
				// Must come before the read: while this end is open the pipe has a writer left,
				// and read_all would wait for ever.
				close(pipeEnds[1]);
				EXPECT_TRUE(is_complete_png(read_all(pipeEnds[0])));
			}},
		{"a link to a picture: the link stays", testenv::Path("to-picture.png"),
			[&](const std::string& path) {
				testenv::WriteFile(victim, "old picture");
				// A mode set on purpose, so that a new file put in the old one's place with
				// default rights would be noticed.
				ASSERT_EQ(chmod(victim.c_str(), 0640), 0);
				ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
			},
			B_OK,
			[&](const std::string& path) {
				struct stat st;
				ASSERT_EQ(lstat(path.c_str(), &st), 0);
				EXPECT_TRUE(S_ISLNK(st.st_mode));
				// The picture went through the link into the file it names, and the file kept its
				// mode.
				EXPECT_TRUE(is_complete_png(testenv::ReadFile(victim)));
				ASSERT_EQ(stat(victim.c_str(), &st), 0);
				EXPECT_EQ(st.st_mode & 0777, 0640u);
			}},
		{"a FIFO nobody reads: refused after a moment, never a wait without end",
			testenv::Path("lonely-fifo"),
			[&](const std::string& path) {
				ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
				alarm(20); // a blocking open ends the test program instead of hanging it
			},
			B_BUSTED_PIPE,
			[&](const std::string& path) {
				// Cancels the alarm, which would otherwise end the program during a later test.
				alarm(0);
				struct stat st;
				ASSERT_EQ(lstat(path.c_str(), &st), 0);
				EXPECT_TRUE(S_ISFIFO(st.st_mode));
			}},
		{"a name of 254 bytes", testenv::Path(std::string(250, 'n') + ".png"),
			[](const std::string&) {}, B_OK,
			[](const std::string& path) { EXPECT_TRUE(is_complete_png(testenv::ReadFile(path))); }},
		{"an empty name", "", [](const std::string&) {}, B_BAD_VALUE, [](const std::string&) {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// Clears the content and mode the case before left, so a case that needs the file makes it
		// anew.
		testenv::RemoveTree(victim);
		c.plant(c.path);
		EXPECT_EQ(kit_window_write_png(canvas.Window(), c.path.c_str()), c.status);
		c.check(c.path);
		if (reader >= 0)
			close(reader);
		// Marks it closed, so the next round does not close the same number again.
		reader = -1;
	}
	// The writing end was closed by the case's check; only the reading end is left.
	if (pipeEnds[0] >= 0)
		close(pipeEnds[0]);

	// "-" is standard output, written directly.
	testing::internal::CaptureStdout();
	EXPECT_EQ(kit_window_write_png(canvas.Window(), "-"), B_OK);
	EXPECT_TRUE(is_complete_png(testing::internal::GetCapturedStdout()));

	// Nothing but the pictures, the links and what was planted is left in
	// the folder: no temporary file.
	std::string listing;
	// `ls -A` also lists names that begin with a dot, and grep counts those and names holding
	// `.XXXXXX`. grep fails when it counts nothing, so the printed 0 is compared and the status is
	// not.
	testenv::RunCommand("ls -A '" + testenv::Root() + "' | grep -c '\\.XXXXXX\\|^\\.'", "",
		&listing);
	EXPECT_EQ(listing, "0\n");
}

// Another user plants a link where the picture goes, in a folder that
// anyone may write to: the writer follows it only as the kernel's
// protected_symlinks rule would, so the caller's own file stays as it was.
TEST(Drawing, PngFollowsLinksInSharedFoldersOnlyAsTheKernelDoes)
{
	Canvas canvas(39, 19);
	// Customarily the user `nobody`; for the rule it only has to differ from the caller.
	const uid_t other = 65534;
	std::string mine = testenv::Path("mine");
	testenv::MakeDirs(mine);
	std::string precious = mine + "/precious";
	std::string shared = testenv::Path("shared"); // as /tmp is: sticky, world-writable
	std::string theirs = testenv::Path("theirs"); // the same, of the other user
	for (const std::string& folder : {shared, theirs}) {
		testenv::MakeDirs(folder);
		// chmod is not subject to the umask, so the folder gets the sticky bit and write access
		// for everybody exactly as given.
		ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
	}
	// Giving a folder away needs privileges. Without them the cases cannot be set up, so the test
	// is skipped before any link is planted.
	if (chown(theirs.c_str(), other, other) != 0)
		GTEST_SKIP() << "another user's files need root here";
	// Restores the file's text, since an earlier case may have put a picture there, and removes
	// the old link, since symlink refuses a name that exists. lchown changes the owner of the link
	// itself; chown would follow it to the file.
	auto plant = [&](const std::string& link, const std::string& target, uid_t owner) {
		testenv::WriteFile(precious, "precious");
		unlink(link.c_str());
		ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
		ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
	};
	// In a sticky folder anyone may write to, a link is followed if its owner is the one following
	// it or owns the folder. `shared` is the caller's, so the other user's links there are
	// refused; in `theirs` the same owner's link is followed.
	const struct {
		const char* what;
		std::string link;
		std::string target;
		uid_t owner;
		// Differs from the link in the second case, where the link stands in the middle of the
		// path and leads to a folder, so the rule has to hold for each part of the path and not
		// only the last.
		std::string path; // written
		status_t status;
	} cases[] = {
		{"another user's link to the caller's file", shared + "/out.png", precious, other,
			shared + "/out.png", B_PERMISSION_DENIED},
		{"another user's link to the caller's folder", shared + "/pictures", mine, other,
			shared + "/pictures/precious", B_PERMISSION_DENIED},
		{"the caller's own link", shared + "/mine.png", precious, getuid(), shared + "/mine.png",
			B_OK},
		{"a link of the folder's owner", theirs + "/out.png", precious, other, theirs + "/out.png",
			B_OK},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		plant(c.link, c.target, c.owner);
		EXPECT_EQ(kit_window_write_png(canvas.Window(), c.path.c_str()), c.status);
		// The file is read by its own path, not through the link, so this shows what really
		// happened to it.
		if (c.status == B_OK) {
			EXPECT_TRUE(is_complete_png(testenv::ReadFile(precious)));
		} else {
			EXPECT_EQ(testenv::ReadFile(precious), "precious");
		}
		struct stat st;
		// lstat looks at the link and not at its target, so a link replaced by a picture would be
		// seen.
		ASSERT_EQ(lstat(c.link.c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
	}
}
