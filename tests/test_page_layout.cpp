// The page laid out as a browser lays it out, read back from the pixels of
// a page view as wide as a browser's window that drew the same pages
// (tests/pages/): media queries of the view's size and scheme, and the
// presentational hints of tables, cells and <center>.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <Window.h>
#include <kit/Observe.h>

#include "browser/PageHints.h"
#include "browser/PageView.h"
#include "tests/support/test_env.h"

namespace {

rgb_color rgb(uint32 hex)
{
	return make_color(hex >> 16, (hex >> 8) & 0xff, hex & 0xff, 255);
}

bool near(rgb_color a, rgb_color b)
{
	return abs(a.red - b.red) < 8 && abs(a.green - b.green) < 8 && abs(a.blue - b.blue) < 8;
}

bool dark(rgb_color c)
{
	return c.red + c.green + c.blue < 3 * 100;
}

// A window whose one view is the page, 772 pixels wide.
class LaidOutPage {
public:
	explicit LaidOutPage(const std::string& name, int width = 772, int height = 600)
		: fWindow(new BWindow(BRect(0, 0, width - 1, height - 1), "page", B_TITLED_WINDOW, 0)),
		  fView(new kit::PageView(BRect(0, 0, width - 1, height - 1), "HTMLAreaView")),
		  fWidth(width), fHeight(height)
	{
		std::string html = testenv::ReadFile(testenv::SourcePath("tests/pages/" + name));
		EXPECT_FALSE(html.empty()) << name;
		fWindow->SetPulseRate(0);
		fWindow->AddChild(fView);
		fWindow->Show();
		fWindow->Lock();
		fView->SetPage(html.data(), html.size());
		fWindow->Unlock();
		Sync();
	}
	~LaidOutPage()
	{
		fWindow->Lock();
		fWindow->Quit();
	}

	void Sync() { EXPECT_EQ(kit_window_sync(fWindow), B_OK); }

	void Resize(int width, int height)
	{
		fWindow->Lock();
		fWindow->ResizeTo(width - 1, height - 1);
		fWindow->Unlock();
		fWidth = width;
		fHeight = height;
		Sync();
	}

	rgb_color At(int x, int y) const { return kit_window_pixel(fWindow, x, y); }

	int Count(rgb_color color) const
	{
		int count = 0;
		for (int y = 0; y < fHeight; y++) {
			for (int x = 0; x < fWidth; x++)
				count += near(At(x, y), color);
		}
		return count;
	}

	// The boxes of a colour, top to bottom, one for each run of rows that
	// have it; each box spans the pixels of that colour in its rows.
	std::vector<BRect> Boxes(rgb_color color) const
	{
		std::vector<BRect> boxes;
		bool inBox = false;
		for (int y = 0; y < fHeight; y++) {
			int left = -1, right = -1;
			for (int x = 0; x < fWidth; x++) {
				if (near(At(x, y), color)) {
					if (left < 0)
						left = x;
					right = x;
				}
			}
			if (left < 0) {
				inBox = false;
				continue;
			}
			if (!inBox)
				boxes.push_back(BRect(left, y, right, y));
			BRect& box = boxes.back();
			box.left = std::min(box.left, (float)left);
			box.right = std::max(box.right, (float)right);
			box.bottom = y;
			inBox = true;
		}
		return boxes;
	}

	// The leftmost dark pixel in the box: where its text starts.
	int TextLeft(const BRect& box) const
	{
		for (int x = (int)box.left; x <= (int)box.right; x++) {
			for (int y = (int)box.top; y <= (int)box.bottom; y++) {
				if (dark(At(x, y)))
					return x;
			}
		}
		return -1;
	}
	int TextTop(const BRect& box) const
	{
		for (int y = (int)box.top; y <= (int)box.bottom; y++) {
			for (int x = (int)box.left; x <= (int)box.right; x++) {
				if (dark(At(x, y)))
					return y;
			}
		}
		return -1;
	}

private:
	BWindow* fWindow;
	kit::PageView* fView;
	int fWidth;
	int fHeight;
};

} // namespace

TEST(PageLayout, MediaQueriesSeeTheViewsWidthAndFollowIt)
{
	const rgb_color green = rgb(0xccffcc), red = rgb(0xff9999), blue = rgb(0x9999ff);
	LaidOutPage page("media-width.html");
	// max-width:600px and max-width:100px off, min-width:480px on.
	EXPECT_EQ(page.Boxes(green).size(), 2u);
	EXPECT_EQ(page.Boxes(blue).size(), 1u);
	EXPECT_EQ(page.Count(red), 0);
	// Narrower than 600 but wider than 480: the first rule holds too.
	page.Resize(500, 600);
	EXPECT_EQ(page.Boxes(red).size(), 1u);
	EXPECT_EQ(page.Boxes(blue).size(), 1u);
	EXPECT_EQ(page.Boxes(green).size(), 1u);
	// And back.
	page.Resize(772, 600);
	EXPECT_EQ(page.Count(red), 0);
	EXPECT_EQ(page.Boxes(blue).size(), 1u);
}

TEST(PageLayout, ADarkSchemeBlockStaysOffOnTheLightPage)
{
	LaidOutPage page("media-dark-scheme.html");
	EXPECT_EQ(page.Count(rgb(0x222222)), 0);
	// The card's inside is white with its dark grey text.
	EXPECT_EQ(page.At(400, 30), rgb(0xffffff));
	EXPECT_GT(page.Count(rgb(0x333333)), 20);
}

TEST(PageLayout, TablesTakeTheirAttributesAsABrowserDoes)
{
	struct Case {
		const char* page;
		uint32 fill; // the table's or its cell's background
		BRect box; // where a browser draws it (772 px wide)
		int textInset; // from the box's left edge to its text, -1 not checked
	};
	const Case cases[] = {
		// border="0": no lines, so the background reaches the box's edges.
		{"table-border-zero.html", 0xeeeeff, BRect(8, 8, 307, -1), 10},
		// cellpadding="20": the text 20 px inside the cell.
		{"table-cellpadding.html", 0x99ccff, BRect(8, 8, -1, -1), 20},
		// width=100% with max-width:400px and margin:0 auto.
		{"table-max-width.html", 0x99ccff, BRect(186, 8, 585, -1), 1},
		// <center> round a table: centred, its text at its left.
		{"center-table-text.html", 0xeeeeee, BRect(186, 0, 585, -1), 3},
	};
	for (const Case& c : cases) {
		LaidOutPage page(c.page);
		std::vector<BRect> boxes = page.Boxes(rgb(c.fill));
		ASSERT_EQ(boxes.size(), 1u) << c.page;
		BRect box = boxes[0];
		EXPECT_EQ(box.left, c.box.left) << c.page;
		EXPECT_EQ(box.top, c.box.top) << c.page;
		if (c.box.right >= 0) {
			EXPECT_EQ(box.right, c.box.right) << c.page;
		}
		// No line round the box or inside its edge.
		for (int x = (int)box.left; x <= (int)box.right; x++) {
			EXPECT_TRUE(near(page.At(x, (int)box.top), rgb(c.fill))) << c.page << " x " << x;
			EXPECT_TRUE(near(page.At(x, (int)box.bottom), rgb(c.fill))) << c.page << " x " << x;
		}
		for (int y = (int)box.top; y <= (int)box.bottom; y++) {
			EXPECT_TRUE(near(page.At((int)box.left, y), rgb(c.fill))) << c.page << " y " << y;
			EXPECT_TRUE(near(page.At((int)box.right, y), rgb(c.fill))) << c.page << " y " << y;
		}
		int inset = page.TextLeft(box) - (int)box.left;
		EXPECT_GE(inset, c.textInset) << c.page;
		EXPECT_LE(inset, c.textInset + 2) << c.page;
		if (c.textInset >= 20) {
			EXPECT_GE(page.TextTop(box) - box.top, 20) << c.page;
		}
	}
}

TEST(PageLayout, HeightsOfTablesRowsAndCellsHold)
{
	// A spacer cell of height=40 with 1 px text, a table of height=100 and
	// a row of height=50.
	LaidOutPage page("table-heights.html");
	const struct {
		uint32 fill;
		int height;
	} cases[] = {{0xeeeeee, 40}, {0xffcc99, 100}, {0xccffcc, 50}};
	for (const auto& c : cases) {
		std::vector<BRect> boxes = page.Boxes(rgb(c.fill));
		ASSERT_EQ(boxes.size(), 1u) << c.height;
		EXPECT_EQ(boxes[0].Height() + 1, c.height);
		EXPECT_EQ(boxes[0].Width() + 1, 300);
	}
}

TEST(PageLayout, CentringCentresBlocksAndLeavesTheirTextLeft)
{
	// td align=center, table align=center, <center>, a div and a table
	// with max-width and auto margins: five 300 px boxes in the middle.
	LaidOutPage page("centring.html");
	std::vector<BRect> boxes = page.Boxes(rgb(0x99ccff));
	ASSERT_EQ(boxes.size(), 5u);
	for (const BRect& box : boxes) {
		EXPECT_EQ(box.left, 236) << box.top;
		EXPECT_EQ(box.right, 535) << box.top;
		EXPECT_LE(page.TextLeft(box) - box.left, 3) << box.top;
	}
	// The cell that centres the first one stays full width.
	std::vector<BRect> cell = page.Boxes(rgb(0xeeeeee));
	ASSERT_FALSE(cell.empty());
	EXPECT_EQ(cell[0].left, 0);
	EXPECT_EQ(cell[0].right, 771);
}

TEST(PageLayout, AlignRightMovesTheBlocksInsideToTheRight)
{
	// td align=right round a table, div align=right round a div and round
	// a table with margin:0: each 300 px box at the right edge, the table's
	// text at its left, the div's at its right (the cell's is 1 px in,
	// its padding).
	LaidOutPage page("align-right.html");
	std::vector<BRect> boxes = page.Boxes(rgb(0x99ccff));
	ASSERT_EQ(boxes.size(), 3u);
	const int rights[] = {770, 771, 771};
	for (size_t i = 0; i < boxes.size(); i++) {
		EXPECT_EQ(boxes[i].left, rights[i] - 299) << i;
		EXPECT_EQ(boxes[i].right, rights[i]) << i;
	}
	EXPECT_LE(page.TextLeft(boxes[0]) - boxes[0].left, 3);
	EXPECT_GT(page.TextLeft(boxes[1]) - boxes[1].left, 100);
	EXPECT_LE(page.TextLeft(boxes[2]) - boxes[2].left, 3);
}

TEST(PageLayout, TablesAndPicturesAlignedLeftOrRightFloat)
{
	// Two 290 px tables, align=left and align=right, side by side in a
	// centred 600 px table (the page's picture aligned right floats too).
	LaidOutPage page("aligned-floats.html");
	std::vector<BRect> left = page.Boxes(rgb(0x99ccff));
	std::vector<BRect> right = page.Boxes(rgb(0xffcc99));
	ASSERT_EQ(left.size(), 1u);
	ASSERT_EQ(right.size(), 1u);
	EXPECT_EQ(left[0].left, 86);
	EXPECT_EQ(left[0].top, 0);
	EXPECT_EQ(right[0].right, 685);
	EXPECT_EQ(right[0].top, 0);
	EXPECT_EQ(right[0].Width() + 1, 290);
}

TEST(PageLayout, TheBodysColoursColourItsTextAndLinks)
{
	// text="#336600", link="#cc0000", bgcolor="#ffffee"; an <a> without
	// href is no link.
	LaidOutPage page("body-colors.html");
	EXPECT_EQ(page.At(700, 300), rgb(0xffffee));
	EXPECT_GT(page.Count(rgb(0x336600)), 500);
	EXPECT_GT(page.Count(rgb(0xcc0000)), 300);
	EXPECT_EQ(page.Count(rgb(0x0000ee)), 0);
}

TEST(PageLayout, BackgroundsThatDoNotParseDrawNone)
{
	LaidOutPage page("backgrounds-unparsed.html");
	// Four rows of a 600 px table; the third is blue, the fourth light.
	std::vector<BRect> blue = page.Boxes(rgb(0x3366cc));
	ASSERT_EQ(blue.size(), 1u);
	int row = (int)blue[0].Height() + 1 + 4;
	int x = (int)blue[0].right - 4;
	EXPECT_EQ(page.At(x, (int)blue[0].top - 2 * row + 4), rgb(0xffffff)); // bgcolor=""
	EXPECT_EQ(page.At(x, (int)blue[0].top - row + 4), rgb(0xffffff)); // background: (nothing)
	rgb_color gradient = page.At(x, (int)blue[0].top + row + 4);
	EXPECT_GT(gradient.red, 200);
	EXPECT_GT(gradient.green, 200);
	EXPECT_GT(gradient.blue, 200);
	EXPECT_EQ(page.Count(rgb(0x000000)) < 3000, true); // text only, no black fill

	// Colours of eight hex digits: an opaque white card with navy text.
	LaidOutPage alpha("alpha-hex-colors.html");
	EXPECT_EQ(alpha.Count(rgb(0x000000)), 0);
	EXPECT_GT(alpha.Count(rgb(0xffffff)), 700 * 50);
	EXPECT_GT(alpha.Count(rgb(0x00233c)), 50);
}

TEST(PageHints, ReadsAttributeValuesAsTheStandardSays)
{
	struct Color {
		const char* value;
		const char* color;
	};
	const Color colors[] = {{"", ""}, {"  ", ""}, {"transparent", ""}, {"#fff", "#ffffff"},
		{"#336699", "#336699"}, {" #abc ", "#aabbcc"}, {"336699", "#336699"},
		{"chucknorris", "#c00000"}, {"#12345", "#123450"}, {"fffffffffffff", "#ffffff"},
		{"#0000000000ffffffffffff", "#0000ff"}, {"zz", "#000000"}};
	for (const Color& c : colors)
		EXPECT_EQ(kit::PageHints::LegacyColor(c.value), c.color) << c.value;
	EXPECT_FALSE(kit::PageHints::LegacyColor("Red").empty());
	EXPECT_EQ(kit::PageHints::NonNegativeInteger("0"), 0);
	EXPECT_EQ(kit::PageHints::NonNegativeInteger(" +20px"), 20);
	EXPECT_EQ(kit::PageHints::NonNegativeInteger(""), -1);
	EXPECT_EQ(kit::PageHints::NonNegativeInteger("-1"), -1);
	EXPECT_EQ(kit::PageHints::NonNegativeInteger("abc"), -1);
	EXPECT_GT(kit::PageHints::NonNegativeInteger("99999999999999999999"), 0);
	EXPECT_EQ(kit::PageHints::Dimension("15"), "15px");
	EXPECT_EQ(kit::PageHints::Dimension(" 50%"), "50%");
	EXPECT_EQ(kit::PageHints::Dimension("12.5px"), "12.5px");
	EXPECT_EQ(kit::PageHints::Dimension("0"), "");
	EXPECT_EQ(kit::PageHints::Dimension("auto"), "");
	EXPECT_EQ(kit::PageHints::Dimension("-3"), "");
}

TEST(PageLayout, PicturesTakeTheirAlignAndSpaceAttributes)
{
	// As Chromium draws tests/pages/picture-spacing.html at 772 px.
	LaidOutPage page("picture-spacing.html");
	std::vector<BRect> right = page.Boxes(rgb(0xff0000));
	std::vector<BRect> left = page.Boxes(rgb(0x00aa00));
	std::vector<BRect> middle = page.Boxes(rgb(0x0000ff));
	ASSERT_EQ(right.size(), 1u);
	ASSERT_EQ(left.size(), 1u);
	ASSERT_EQ(middle.size(), 1u);
	// align=right floats with hspace beside it and vspace above.
	EXPECT_EQ(right[0], BRect(642, 20, 741, 79));
	// align=left floats with hspace beside it; the text starts past that.
	EXPECT_EQ(left[0].left, 40);
	EXPECT_EQ(left[0].Width() + 1, 80);
	EXPECT_GE(page.TextLeft(BRect(left[0].right + 1, left[0].top, 771, left[0].top + 15)), 160);
	// align=middle keeps the picture in its line, on its middle, below the
	// float that clear:both passes.
	EXPECT_EQ(middle[0].Width() + 1, 40);
	EXPECT_EQ(middle[0].top, left[0].bottom + 1 + 31);
}
