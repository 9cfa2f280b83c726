// The page drawn as a browser draws it, where litehtml alone would not:
// rounded corners, dashes, numeric weights, letter-spacing, max-height,
// empty lines of <br>, quirks mode's line heights and the room pictures
// that are not drawn take. Each case is a small page and what a reader
// sees of it: a colour at a corner, a box, the width of a run of glyphs.
#include <gtest/gtest.h>

#include <string>

#include <Message.h>
#include <Messenger.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "browser/PageElements.h"
#include "tests/support/shown_page.h"
#include "tests/support/test_env.h"

namespace {

const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kFrame = {0xa0, 0xa0, 0xa0, 255}; // of a picture's placeholder

using testenv::Near;

// A window of 400 x 300 with a browser replicant showing the page.
class DrawnPage : public testenv::ShownPage {
public:
	explicit DrawnPage(const std::string& html) : ShownPage(html, "drawn.html") {}

	// Pixels of row y from left to right (inclusive) near the colour.
	int CountInRow(rgb_color color, int y, int left, int right) const
	{
		return Count(color, left, y, right, y);
	}
};

// The top of the red bar a page ends with: where what is above it ends.
float red_bar_top(const std::string& doctype, const std::string& body)
{
	DrawnPage page(doctype + "<html><body style='margin:0'>" + body
		+ "<div style='background:#ff0000;height:8px'></div></body></html>");
	return page.Box(kRed, 1).top;
}

} // namespace

TEST(PageDrawing, RoundsCornersOfBackgroundsBordersAndClips)
{
	DrawnPage page("<!doctype html><body style='margin:0'>"
				   "<div style='background:#ff0000;width:120px;height:48px;border-radius:24px'>"
				   "</div>"
				   "<div style='margin-top:10px;width:100px;height:40px;border:4px solid #000;"
				   "border-radius:12px'></div>"
				   "<div style='margin-top:10px;width:100px;border-radius:16px;overflow:hidden'>"
				   "<div style='background:#ff0000;height:40px'></div></div>");
	// A pill: the corner is the page's, the middle of each side the button's.
	EXPECT_EQ(page.At(0, 0), kWhite);
	EXPECT_EQ(page.At(119, 47), kWhite);
	EXPECT_EQ(page.At(0, 24), kRed);
	EXPECT_EQ(page.At(60, 0), kRed);
	EXPECT_EQ(page.At(119, 24), kRed);
	// Its curve is anti-aliased: between the corner and the straight edge
	// some pixels are part red.
	int blended = 0;
	for (int y = 0; y < 24; y++) {
		for (int x = 0; x < 24; x++) {
			rgb_color p = page.At(x, y);
			blended += p.red == 255 && p.green > 10 && p.green < 245 ? 1 : 0;
		}
	}
	EXPECT_GT(blended, 10);
	// A rounded border: its corner pixel is the page's, its sides are lines.
	EXPECT_EQ(page.At(0, 58), kWhite);
	EXPECT_TRUE(Near(page.At(54, 58), kBlack, 10));
	EXPECT_TRUE(Near(page.At(0, 82), kBlack, 10));
	EXPECT_EQ(page.At(54, 70), kWhite);
	// A red child in a rounded clip keeps the clip's corners.
	EXPECT_EQ(page.At(0, 116), kWhite);
	EXPECT_EQ(page.At(50, 116), kRed);
	EXPECT_EQ(page.At(0, 136), kRed);
}

TEST(PageDrawing, RoundsPicturesAndClipsThem)
{
	// One red pixel, drawn 80 x 80.
	const std::string red
		= "<img src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAA"
		  "fFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==' width=80 "
		  "height=80 style='display:block";
	DrawnPage page("<!doctype html><body style='margin:0'>" + red
		+ ";border-radius:50%'><div style='margin-top:10px;width:60px;border-radius:10px;"
		  "overflow:hidden'>"
		+ red + "'></div>");
	// A disc: its box's corners are the page's, its middle and sides red.
	EXPECT_EQ(page.At(2, 2), kWhite);
	EXPECT_EQ(page.At(77, 77), kWhite);
	EXPECT_EQ(page.At(40, 40), kRed);
	EXPECT_EQ(page.At(40, 1), kRed);
	EXPECT_EQ(page.At(1, 40), kRed);
	// In a rounded clip 60 wide: cut to it, its corners rounded.
	EXPECT_EQ(page.At(0, 90), kWhite);
	EXPECT_EQ(page.At(30, 90), kRed);
	EXPECT_EQ(page.At(0, 110), kRed);
	EXPECT_EQ(page.At(59, 110), kRed);
	EXPECT_EQ(page.At(61, 110), kWhite);
}

TEST(PageDrawing, DrawsDashedAndDottedBordersInPieces)
{
	struct Case {
		const char* style;
		int leastShare, mostShare; // percent of the top side's pixels drawn
	} cases[] = {
		{"solid", 100, 100},
		{"dashed", 50, 70}, // dashes of 3 widths, gaps of about 2
		{"dotted", 45, 55},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.style);
		DrawnPage page(std::string("<!doctype html><body style='margin:0'><div style='border:2px ")
			+ c.style + " #ff0000;width:296px;height:20px'></div>");
		int drawn = page.CountInRow(kRed, 0, 0, 299);
		EXPECT_GE(drawn * 100, c.leastShare * 300);
		EXPECT_LE(drawn * 100, c.mostShare * 300);
		// Both ends of a side are drawn: the pieces are spread to fit it.
		EXPECT_TRUE(Near(page.At(0, 0), kRed));
		EXPECT_TRUE(Near(page.At(299, 0), kRed));
	}
}

TEST(PageDrawing, WeightsFromSixHundredAreBold)
{
	auto width = [](const char* weight) {
		DrawnPage page(std::string("<!doctype html><body style='margin:0'>"
								   "<p style='margin:0;font-size:24px;font-weight:")
			+ weight + "'>Wwwwwww</p>");
		return page.Box(kBlack, 100).Width();
	};
	float regular = width("normal");
	float bold = width("bold");
	ASSERT_GT(bold, regular + 5);
	struct Case {
		const char* weight;
		bool bold;
	} cases[] = {{"400", false}, {"500", false}, {"600", true}, {"700", true}, {"800", true},
		{"900", true}, {"bolder", true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.weight);
		EXPECT_EQ(width(c.weight), c.bold ? bold : regular);
	}
}

TEST(PageDrawing, LetterSpacingSpreadsTheLettersAsMeasured)
{
	auto run = [](const char* spacing) {
		DrawnPage page(std::string("<!doctype html><body style='margin:0;font-size:18px'>"
								   "<span style='letter-spacing:")
			+ spacing
			+ "'>LETTERS</span><span style='display:inline-block;width:10px;height:10px;"
			  "background:#ff0000'></span>");
		BRect letters = page.Box(kBlack, 100);
		BRect after = page.Box(kRed, 1);
		return std::make_pair(letters, after);
	};
	auto plain = run("normal");
	auto spread = run("6px");
	// Six more pixels after each of the seven letters; the last one's
	// spacing is room before what follows, not ink.
	EXPECT_NEAR(spread.first.Width() - plain.first.Width(), 6 * 6, 2);
	EXPECT_NEAR(spread.second.left - plain.second.left, 7 * 6, 2);
	// What is measured is what is drawn: the next box starts right after.
	EXPECT_NEAR(spread.second.left - spread.first.right, plain.second.left - plain.first.right + 6,
		2);
	// Em units follow the font's size.
	EXPECT_NEAR(run("0.5em").second.left - plain.second.left, 7 * 9, 2);
	// Letters closer than their own width take no room, never less.
	BRect after = run("-5000px").second;
	EXPECT_EQ(after.left, 0);
	EXPECT_EQ(after.Width(), 9);
}

TEST(PageDrawing, QuirksModeLinesAreAsTallAsTheirSpans)
{
	const std::string lines = "<p style='font-size:24px;margin:0'><span style='font-size:11px'>"
							  "one</span><br><span style='font-size:11px'>two</span><br>"
							  "<span style='font-size:11px'>three</span></p>";
	float quirks = red_bar_top("", lines);
	float standards = red_bar_top("<!DOCTYPE html>", lines);
	float legacy = red_bar_top("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
							   "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
		lines);
	// Three lines of an 11 px font, against three of the 24 px strut.
	EXPECT_LE(quirks, 3 * 15);
	EXPECT_GE(quirks, 3 * 12);
	EXPECT_GE(standards, 3 * 26);
	EXPECT_EQ(legacy, standards);
	// A picture's alternative text is as tall as its font there too; one
	// with both sizes keeps its box.
	EXPECT_GE(red_bar_top("",
				  "<div><a href='#'><img src='https://example.com/a.png' alt='logo'>"
				  "</a></div>"),
		15);
	EXPECT_EQ(red_bar_top("",
				  "<div style='font-size:0'><img src='https://example.com/a.png' "
				  "width=40 height=40 alt='logo' style='vertical-align:top'></div>"),
		40);
	// The paragraph's own text keeps its line height in quirks mode too.
	EXPECT_EQ(red_bar_top("", "<p style='font-size:24px;margin:0'>one<br>two</p>"),
		red_bar_top("<!doctype html>", "<p style='font-size:24px;margin:0'>one<br>two</p>"));
}

TEST(PageDrawing, EveryBreakAfterTheFirstLeavesAnEmptyLine)
{
	struct Case {
		const char* body;
		int lines;
	} cases[] = {
		{"A<br>B", 2},
		{"A<br><br>B", 3},
		{"A<br><br><br>B", 4},
		{"A<br>\n <br>B", 3},
		{"<br>B", 2},
		{"A<br>", 1},
		{"<b>A<br></b><br>B", 3},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.body);
		EXPECT_EQ(red_bar_top("<!doctype html>",
					  std::string("<div style='line-height:20px'>") + c.body + "</div>"),
			20 * c.lines);
	}
}

TEST(PageDrawing, MaxHeightHoldsABlockAndHidesWhatOverflows)
{
	EXPECT_EQ(red_bar_top("<!doctype html>",
				  "<div style='max-height:0;overflow:hidden'>Hidden preheader</div>"),
		0);
	EXPECT_EQ(red_bar_top("<!doctype html>",
				  "<div style='max-height:10px;overflow:hidden;line-height:20px'>A<br>B</div>"),
		10);
	EXPECT_EQ(red_bar_top("<!doctype html>", "<div style='max-height:50px'>A</div>"),
		red_bar_top("<!doctype html>", "<div>A</div>"));
	// Neither its text nor its pictures show.
	DrawnPage page("<!doctype html><body style='margin:0'><div style='max-height:0;"
				   "overflow:hidden;font-size:30px'>WWWW<img src='data:image/png;base64,"
				   "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/"
				   "iZk9HQAAAABJRU5ErkJggg==' width=50 height=50></div>");
	EXPECT_FALSE(page.Box(kBlack, 100).IsValid());
	EXPECT_FALSE(page.Box(kRed, 1).IsValid());
	// A picture taller than the block is cut at its foot.
	DrawnPage cut("<!doctype html><body style='margin:0'><div style='max-height:20px;"
				  "overflow:hidden'><img src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEA"
				  "AAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==' "
				  "width=50 height=50 style='display:block'></div>");
	EXPECT_EQ(cut.Box(kRed, 1), BRect(0, 0, 49, 19));
}

TEST(PageDrawing, PicturesNotDrawnTakeTheRoomABrowserGives)
{
	const std::string remote = "<img src='https://example.com/hero.png' ";
	struct Case {
		const char* what;
		std::string img;
		int leastHeight, mostHeight; // of the room above the red bar
		int frameWidth; // of a placeholder's frame or mark, 0 for none
	} cases[] = {
		{"alt=\"\" and only a width",
			remote
				+ "width=600 alt='' style='display:block;"
				  "width:100%;height:auto'>",
			0, 0, 0},
		{"alt=\"\" and no size", remote + "alt='' style='display:block'>", 0, 0, 0},
		{"alt=\"\" and both sizes", remote + "width=100 height=50 alt='' style='display:block'>",
			50, 50, 100},
		{"no alt and both sizes", remote + "width=100 height=50 style='display:block'>", 50, 50,
			100},
		{"no alt, only a width", remote + "width=300 style='display:block'>", 16, 16, 16},
		{"alt text, inline, both sizes", remote + "width=400 height=100 alt='logo'>", 15, 24, 12},
		{"alt text, a block, both sizes",
			remote
				+ "width=200 height=60 alt='logo' "
				  "style='display:block'>",
			60, 60, 200},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string page = "<!doctype html><html><body style='margin:0'>" + c.img
			+ "<div style='background:#ff0000;height:8px'></div></body></html>";
		DrawnPage drawn(page);
		float top = drawn.Box(kRed, 1).top;
		EXPECT_GE(top, c.leastHeight);
		EXPECT_LE(top, c.mostHeight);
		BRect frame = drawn.Box(kFrame, 1);
		EXPECT_EQ(frame.IsValid() ? (int)frame.Width() + 1 : 0, c.frameWidth);
	}
	// A box too narrow for its text shows what fits and nothing past it.
	DrawnPage narrow("<!doctype html><body style='margin:0'>" + remote
		+ "width=60 height=30 alt='a long alternative text' style='display:block'>");
	BRect inside = narrow.Box(make_color(0x50, 0x50, 0x50), 60);
	ASSERT_TRUE(inside.IsValid());
	EXPECT_LT(inside.right, 59);
	// Inline alternative text reads as text, in the page's colour, with the
	// two pictures of a line side by side.
	DrawnPage text("<!doctype html><body style='margin:0;font-size:16px'>" + remote
		+ "width=400 height=100 alt='logo'>" + remote + "width=400 height=100 alt='banner'>");
	BRect words = text.Box(kBlack, 100);
	ASSERT_TRUE(words.IsValid());
	EXPECT_LT(words.bottom, 24);
	EXPECT_GT(words.Width(), 60);
	EXPECT_LT(words.Width(), 150);
}

TEST(PageDrawing, QuirksModeIsAPageWithoutADoctype)
{
	struct Case {
		const char* start;
		bool quirks;
	} cases[] = {
		{"<html><body>x", true},
		{"", true},
		{"<!doctype html><p>", false},
		{"\xef\xbb\xbf  <!DOCTYPE html>", false},
		{"<!-- a comment -->\n<!DocType html>", false},
		{"<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\">", false},
		{"<!-- never closed <!doctype html>", true},
		{"<p>text</p><!doctype html>", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.start);
		EXPECT_EQ(kit::page_is_quirks(c.start), c.quirks);
	}
}
