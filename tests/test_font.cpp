/*
 * Checks that text is measured, placed, clipped, blended and cached as expected, mostly by drawing
 * into windows and reading the pixels back. Two kinds of font feed the tests: a counting face with
 * ten-pixel characters, whose boxes can be predicted to the pixel, and the DejaVu fonts, which
 * bring real kerning, soft edges and style names and so have to be installed. Widths measured by
 * the font are compared with where the view's pen ends up after drawing. The last test paints from
 * several threads and compares each picture with ones taken beforehand on a single thread.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <Font.h>
#include <View.h>
#include <Window.h>
#include <kit/Observe.h>

#include "tests/support/canvas.h"
#include "tests/support/count_face.h"
#include "tests/support/test_env.h"

namespace {

const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kRed = {200, 0, 0, 255};
const rgb_color kBlue = {0, 0, 180, 255};

using testenv::Canvas;

// Adds the counting face first, so that the lookup by family can find it. The checks are EXPECT
// ones because an ASSERT returns without a value, which does not compile in a function that
// returns a font. At size 12 the face gives the numbers the tests count on: ten pixels a
// character, ascent 9 and descent 3.
BFont CountFont()
{
	EXPECT_TRUE(testenv::AddCountFace());
	BFont font;
	EXPECT_EQ(font.SetFamilyAndStyle(testenv::kCountFamily, NULL), B_OK);
	font.SetSize(12);
	return font;
}

// A failed lookup marks the test as failed but still returns a font, so the rest of the test goes
// on with whatever the object then holds.
BFont DejaVu(const char* family, const char* style, float size)
{
	BFont font;
	EXPECT_EQ(font.SetFamilyAndStyle(family, style), B_OK) << family << " " << style;
	font.SetSize(size);
	return font;
}

// Pixels of the window that differ from white.
int CountInked(BWindow* window, int32* left = NULL, int32* right = NULL)
{
	int32 width, height, bytesPerRow;
	const uint8* bits = kit_window_frame_buffer(window, &width, &height, &bytesPerRow);
	int inked = 0;
	// Both bounds start outside the window so that the first inked pixel sets them. Without ink
	// they stay there: left is the width and right is -1.
	int32 minX = width, maxX = -1;
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			const uint8* p = bits + y * bytesPerRow + x * 4;
			// White is 255 in each colour byte, so the order of the channels does not matter here.
			// The fourth byte is not looked at.
			if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
				inked++;
				minX = std::min(minX, x);
				maxX = std::max(maxX, x);
			}
		}
	}
	if (left != NULL)
		*left = minX;
	if (right != NULL)
		*right = maxX;
	return inked;
}

TEST(Font, CountFaceMeasuresTenPixelsPerCharacterAndInvalidBytesAsReplacements)
{
	BFont font = CountFont();
	font_height height;
	font.GetHeight(&height);
	EXPECT_EQ(height.ascent, 9);
	EXPECT_EQ(height.descent, 3);
	EXPECT_EQ(height.leading, 0);

	const struct {
		const char* text;
		// Counts bytes, not characters; -1 measures up to the NUL.
		int32 length;
		float width;
	} cases[] = {
		{"", -1, 0}, {"ABC", -1, 30}, {"A B", -1, 30}, {"ABCDEF", 3, 30},
		{"AB", 10, 20}, // stops at the NUL
		{"\xC3\xA9t\xC3\xA9", -1, 30}, // é t é
		{"A\xC3", -1, 20}, // cut two-byte character
		{"A\xE2\x82", -1, 20}, // cut three-byte character: one replacement
		{"\xFF\xFE", -1, 20}, // stray bytes
		{"\x80", -1, 10}, // lone continuation byte
		{"\xED\xA0\x80", -1, 30}, // a surrogate is three bad bytes
		{"\xC0\xAF", -1, 20}, // overlong
		{"a\tb\nc", -1, 30}, // controls take no room
		{"\xE2\x82\xAC", 2, 10}, // the length cuts the character
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		// The widths are small whole numbers, which a float holds exactly, so plain equality is
		// enough.
		EXPECT_EQ(font.StringWidth(c.text, c.length), c.width);
	}

	const char* strings[] = {"A", "ABCD", "\xC3"};
	// The 2 cuts "ABCD" to "AB", which makes 20. Without a lengths array, as in the second call,
	// each string runs to its NUL and the same entry gives 40.
	const int32 lengths[] = {-1, 2, -1};
	float widths[3];
	font.GetStringWidths(strings, lengths, 3, widths);
	EXPECT_EQ(widths[0], 10);
	EXPECT_EQ(widths[1], 20);
	EXPECT_EQ(widths[2], 10);
	font.GetStringWidths(strings, NULL, 3, widths);
	EXPECT_EQ(widths[1], 40);
}

TEST(Font, FamiliesStylesAndFacesThroughFontconfig)
{
	font_family family;
	font_style style;

	BFont bold = DejaVu("DejaVu Sans", "Bold", 14);
	bold.GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Sans");
	EXPECT_STREQ(style, "Bold");
	EXPECT_EQ(bold.Face(), B_BOLD_FACE);

	BFont serif;
	ASSERT_EQ(serif.SetFamilyAndFace("DejaVu Serif", B_BOLD_FACE | B_ITALIC_FACE), B_OK);
	serif.GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Serif");
	EXPECT_STREQ(style, "Bold Italic");

	BFont sans = DejaVu("DejaVu Sans", NULL, 14);
	// The same face has different names in different families: the slanted DejaVu Sans is
	// "Oblique", while DejaVu Serif above calls its own "Italic". The face flags are what stays
	// comparable.
	sans.SetFace(B_ITALIC_FACE);
	sans.GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(style, "Oblique");
	EXPECT_EQ(sans.Face(), B_ITALIC_FACE);
	sans.SetFace(B_REGULAR_FACE);
	sans.GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(style, "Book");

	// A style named the usual way finds the family's own name for it.
	BFont regular = DejaVu("DejaVu Sans", "Regular", 14);
	regular.GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(style, "Book");

	BFont generic = DejaVu("monospace", NULL, 12);
	// Narrow and wide letters measure the same only in a fixed-width font, so this shows that the
	// generic name led to one without tying the test to a particular family.
	EXPECT_EQ(generic.StringWidth("iiii"), generic.StringWidth("MMMM"));

	// What is not installed leaves the font as it was.
	BFont unchanged = bold;
	EXPECT_EQ(unchanged.SetFamilyAndStyle("No Such Family Anywhere", NULL), B_NAME_NOT_FOUND);
	EXPECT_EQ(unchanged.SetFamilyAndStyle("DejaVu Sans", "Wide Sideways"), B_NAME_NOT_FOUND);
	EXPECT_EQ(unchanged.SetFamilyAndFace(NULL, B_BOLD_FACE), B_NAME_NOT_FOUND);
	// Compared after three failed calls in a row, so a change made by one of them before it gave
	// up would show here.
	EXPECT_TRUE(unchanged == bold);

	// A file FreeType cannot read adds nothing.
	std::string junk = testenv::Path("junk.ttf");
	testenv::WriteFile(junk, "not a font at all");
	EXPECT_EQ(kit_font_add_file(junk.c_str()), B_BAD_VALUE);
	EXPECT_EQ(kit_font_add_file(testenv::Path("missing.ttf").c_str()), B_BAD_VALUE);
	EXPECT_EQ(kit_font_add_file(NULL), B_BAD_VALUE);

	// The defaults.
	be_plain_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Sans");
	EXPECT_EQ(be_plain_font->Size(), 12);
	// Bold letters are wider in this family, so a bold default that had fallen back to the plain
	// font would measure equal and fail.
	EXPECT_GT(be_bold_font->StringWidth("Mail"), be_plain_font->StringWidth("Mail"));
	EXPECT_EQ(be_fixed_font->StringWidth("il"), be_fixed_font->StringWidth("MW"));
	BFont copy;
	EXPECT_TRUE(copy == *be_plain_font);

	font_height height;
	be_plain_font->GetHeight(&height);
	EXPECT_GT(height.ascent, 8);
	EXPECT_GT(height.descent, 1);
	EXPECT_GE(height.leading, 0);
	BFont large(be_plain_font);
	large.SetSize(24);
	font_height larger;
	large.GetHeight(&larger);
	// Going from 12 to 24 should about double the ascent; the factor 1.7 leaves room for metrics
	// rounded to whole pixels.
	EXPECT_GT(larger.ascent, height.ascent * 1.7f);

	// Sizes are held between 1 and 1000: -5 becomes 1 and 1e9 becomes 1000.
	large.SetSize(-5);
	EXPECT_EQ(large.Size(), 1);
	large.SetSize(1e9f);
	EXPECT_EQ(large.Size(), 1000);
}

TEST(Font, KernedWidthIsTheDrawnAdvance)
{
	BFont font = DejaVu("DejaVu Sans", "Book", 40);
	// A and V lean into each other, so kerning makes the pair narrower than the two letters
	// measured apart.
	EXPECT_LT(font.StringWidth("AV"), font.StringWidth("A") + font.StringWidth("V"));

	Canvas canvas(399, 59);
	BView* view = canvas.View();
	view->SetFont(&font);
	const char* texts[] = {"AVATAR To", "Wave", "fi\xC3\xA9", "x\xFFy"};
	for (const char* text : texts) {
		SCOPED_TRACE(text);
		// The pen starts at a fraction of a pixel on purpose. The end must be exactly 10.25 plus
		// the measured width, so the pen may not be rounded even where the glyphs are set on whole
		// pixels.
		view->MovePenTo(10.25f, 45);
		view->DrawString(text);
		EXPECT_EQ(view->PenLocation().x, 10.25f + view->StringWidth(text));
		EXPECT_EQ(view->PenLocation().y, 45);
	}

	// The delta adds its room after each character.
	escapement_delta delta = {2, 5};
	view->DrawString("a b", BPoint(0, 45), &delta);
	// The first delta value goes to visible characters and the second to spaces. "a b" has two
	// letters and one space, so the pen moves 2 * 2 + 5 = 9 further than the plain width.
	EXPECT_EQ(view->PenLocation().x, view->StringWidth("a b") + 2 * 2 + 5);
}

TEST(Font, GlyphsLandInTheHighColourInsideTheClip)
{
	BFont font = CountFont();
	Canvas canvas(199, 59);
	BView* view = canvas.View();
	view->SetFont(&font);
	view->SetHighColor(kRed);
	// The pen's 20.4 puts the glyphs at pixel 20, so the boxes cover x 21 to 28 and 31 to 38, and
	// y 21 to 29. The fraction is lost only for the glyphs: the pen itself ends at 20.4 + 20 =
	// 40.4.
	view->DrawString("AB", BPoint(20.4f, 30));

	// Each box: x from pen + 1 to pen + 8, y from baseline - 9 to - 1.
	for (int32 y = 0; y < 60; y++) {
		for (int32 x = 0; x < 200; x++) {
			bool inked = y >= 21 && y <= 29 && ((x >= 21 && x <= 28) || (x >= 31 && x <= 38));
			// ASSERT stops at the first wrong pixel; otherwise a shifted glyph would report
			// hundreds of them.
			ASSERT_EQ(kit_window_pixel(canvas.Window(), x, y), inked ? kRed : kWhite)
				<< x << ", " << y;
		}
	}
	EXPECT_EQ(view->PenLocation(), BPoint(40.4f, 30));

	// The replacement character is the box's outline.
	view->DrawString("\xC3", BPoint(100, 30));
	// With the pen at 100 the box starts at x 101. Its corner and left edge are inked, while (104,
	// 25) lies inside and stays white.
	EXPECT_EQ(kit_window_pixel(canvas.Window(), 101, 21), kRed);
	EXPECT_EQ(kit_window_pixel(canvas.Window(), 104, 25), kWhite);
	EXPECT_EQ(kit_window_pixel(canvas.Window(), 101, 25), kRed);
}

TEST(Font, DrawingIsClippedToTheViewAndTheUpdateArea)
{
	BFont font = CountFont();
	BWindow* window = new BWindow(BRect(0, 0, 199, 59), "clip", B_TITLED_WINDOW, 0);
	BView* view = new BView(BRect(50, 10, 79, 49), "inner", B_FOLLOW_NONE, B_WILL_DRAW);
	window->AddChild(view);
	view->SetFont(&font);
	view->SetHighColor(kBlue);
	// View x -15 is window x 35, so the eight boxes would run from 36 to 113. The view spans 50 to
	// 79: its left edge cuts the second box (46 to 53) and its right edge the fifth (76 to 83),
	// which is why ink must reach exactly both edges. The baseline is at window y 22, so nothing
	// is cut above or below.
	view->DrawString("ABCDEFGH", BPoint(-15, 12));
	int32 left, right;
	int inked = CountInked(window, &left, &right);
	EXPECT_EQ(left, 50);
	EXPECT_EQ(right, 79);
	EXPECT_GT(inked, 0);
	for (int32 y = 0; y < 60; y++) {
		for (int32 x = 0; x < 200; x++) {
			if (x < 50 || x > 79 || y < 10 || y > 49) {
				ASSERT_EQ(kit_window_pixel(window, x, y), kWhite) << x << ", " << y;
			}
		}
	}
	window->Quit();

	// During Draw only the part being updated takes ink.
	class Writer : public BView {
	public:
		Writer(const BFont& font) : BView(BRect(0, 0, 199, 59), "writer", B_FOLLOW_ALL, B_WILL_DRAW)
		{
			SetFont(&font);
		}
		// Draws the whole string whatever the update area is, so keeping ink out of the rest is
		// left to the clipping.
		void Draw(BRect) override { DrawString("ABCDEFGHIJKLMNOP", BPoint(0, 20)); }
	};
	window = new BWindow(BRect(0, 0, 199, 59), "update", B_TITLED_WINDOW, 0);
	Writer* writer = new Writer(font);
	window->AddChild(writer);
	window->UpdateIfNeeded();
	EXPECT_EQ(kit_window_pixel(window, 5, 15), kBlack);
	// Changing the colour repaints nothing by itself. Only the strip from 40 to 59 is invalidated,
	// so the box at 41 to 48 turns red, while those at 1 to 8 and 61 to 68 keep the black of the
	// first update.
	writer->SetHighColor(kRed);
	writer->Invalidate(BRect(40, 0, 59, 59));
	window->UpdateIfNeeded();
	EXPECT_EQ(kit_window_pixel(window, 45, 15), kRed);
	EXPECT_EQ(kit_window_pixel(window, 5, 15), kBlack);
	EXPECT_EQ(kit_window_pixel(window, 65, 15), kBlack);
	window->Quit();
}

TEST(Font, DrawingModesBlendTheEdges)
{
	BFont font = DejaVu("DejaVu Sans", "Book", 30);
	const rgb_color background = {0, 160, 0, 255};
	struct Result {
		int full = 0; // pixels exactly the high colour
		int partial = 0; // pixels between
		// Both flags start true and are cleared by the first edge pixel that contradicts them.
		// With no edge pixels at all they would stay true, which is why the copy and over cases
		// also ask for a minimum of partial ones.
		bool edgesFromLow = true;
		bool edgesFromBackground = true;
	};
	auto draw = [&](drawing_mode mode, rgb_color high) {
		// A canvas of its own for each call keeps the ink of one mode out of the counts of the
		// next.
		Canvas canvas(199, 59);
		BView* view = canvas.View();
		view->SetHighColor(background);
		// The background is filled before the drawing mode is set, so the mode under test acts on
		// the text alone.
		view->FillRect(view->Bounds());
		view->SetLowColor(kWhite);
		view->SetHighColor(high);
		view->SetDrawingMode(mode);
		view->SetFont(&font);
		view->DrawString("Mailbox", BPoint(5, 40));
		Result result;
		for (int32 y = 0; y < 60; y++) {
			for (int32 x = 0; x < 200; x++) {
				rgb_color p = kit_window_pixel(canvas.Window(), x, y);
				EXPECT_EQ(p.alpha, 255);
				if (p == background)
					continue;
				// Alpha is left out of the comparison: the high colour may carry 128, while the
				// pixels in the window stay at 255.
				if (p.red == high.red && p.green == high.green && p.blue == high.blue) {
					result.full++;
					continue;
				}
				result.partial++;
				// Blends of black with white are grey; with the green
				// background they have no red or blue.
				if (p.red != p.green)
					result.edgesFromLow = false;
				if (p.red != 0 || p.blue != 0)
					result.edgesFromBackground = false;
			}
		}
		return result;
	};

	Result copy = draw(B_OP_COPY, kBlack);
	EXPECT_GT(copy.full, 50);
	EXPECT_GT(copy.partial, 20);
	EXPECT_TRUE(copy.edgesFromLow);

	Result over = draw(B_OP_OVER, kBlack);
	// A pixel the glyph covers completely takes the high colour in both modes, so these counts
	// must agree. Only the edges depend on what they are blended with.
	EXPECT_EQ(over.full, copy.full);
	EXPECT_GT(over.partial, 20);
	EXPECT_TRUE(over.edgesFromBackground);

	// Half-transparent black over green never reaches black.
	Result alpha = draw(B_OP_ALPHA, make_color(0, 0, 0, 128));
	// At alpha 128 about half of the green 160 shows through even under full cover, so the darkest
	// pixels come out near (0, 80, 0).
	EXPECT_EQ(alpha.full, 0);
	EXPECT_TRUE(alpha.edgesFromBackground);
}

// Glyphs drawn whole and glyphs cut into narrow pieces by the update area
// (whole groups of pixels and single ones) give the same pixels, in every
// blending mode.
TEST(Font, GlyphsCutByTheClipMatchWholeOnes)
{
	class Writer : public BView {
	public:
		Writer(drawing_mode mode) : BView(BRect(0, 0, 199, 39), "w", B_FOLLOW_ALL, B_WILL_DRAW)
		{
			BFont font;
			font.SetFamilyAndStyle("DejaVu Serif", "Italic");
			font.SetSize(19);
			SetFont(&font);
			// Blended text would grow darker if it were drawn over itself, so the strips can match
			// only if each is cleared to this colour before Draw runs again.
			SetViewColor(make_color(250, 240, 200));
			SetLowColor(make_color(250, 240, 200));
			SetHighColor(make_color(20, 40, 160, 140));
			SetDrawingMode(mode);
		}
		void Draw(BRect) override { DrawString("Quartz glyphs, \xC3\xA9t\xC3\xA9", BPoint(3, 28)); }
	};
	auto pixels = [](BWindow* window) {
		int32 width, height, bytesPerRow;
		const uint8* bits = kit_window_frame_buffer(window, &width, &height, &bytesPerRow);
		// Copies whole rows, any bytes past the visible width included; the cast makes the size a
		// size_t before the multiplication.
		return std::vector<uint8>(bits, bits + (size_t)height * bytesPerRow);
	};
	for (drawing_mode mode : {B_OP_COPY, B_OP_OVER, B_OP_ALPHA}) {
		SCOPED_TRACE(mode);
		BWindow* whole = new BWindow(BRect(0, 0, 199, 39), "whole", B_TITLED_WINDOW, 0);
		whole->AddChild(new Writer(mode));
		whole->UpdateIfNeeded();

		BWindow* cut = new BWindow(BRect(0, 0, 199, 39), "cut", B_TITLED_WINDOW, 0);
		Writer* writer = new Writer(mode);
		cut->AddChild(writer);
		cut->UpdateIfNeeded();
		// Repaints the finished picture in strips three pixels wide: 0 to 2, 3 to 5 and so on. The
		// last, 198 to 200, reaches past the window and has two columns left.
		for (int x = 0; x < 200; x += 3) {
			writer->Invalidate(BRect(x, 0, x + 2, 39));
			cut->UpdateIfNeeded();
		}
		EXPECT_TRUE(pixels(whole) == pixels(cut));
		int32 left, right;
		EXPECT_GT(CountInked(whole, &left, &right), 100);
		whole->Quit();
		cut->Quit();
	}
}

TEST(Font, ViewFontMaskAndMeasuring)
{
	Canvas canvas(199, 59);
	BView* view = canvas.View();
	BFont font;
	view->GetFont(&font);
	EXPECT_TRUE(font == *be_plain_font);

	BFont mono = DejaVu("DejaVu Sans Mono", NULL, 20);
	// The mask takes only the size from the given font, so the view has size 20 but keeps the
	// default family.
	view->SetFont(&mono, B_FONT_SIZE);
	view->GetFont(&font);
	EXPECT_EQ(font.Size(), 20);
	font_family family;
	font.GetFamilyAndStyle(&family, NULL);
	EXPECT_STREQ(family, "DejaVu Sans");

	view->SetFont(&mono, B_FONT_FAMILY_AND_STYLE);
	view->GetFont(&font);
	font.GetFamilyAndStyle(&family, NULL);
	EXPECT_STREQ(family, "DejaVu Sans Mono");
	EXPECT_EQ(view->StringWidth("abc"), mono.StringWidth("abc"));

	BFont bold(be_bold_font);
	// Only the face is taken from the bold font. The family stays the monospaced one and the style
	// name becomes that family's own bold.
	view->SetFont(&bold, B_FONT_FACE);
	view->GetFont(&font);
	EXPECT_EQ(font.Face(), B_BOLD_FACE);
	font_style style;
	font.GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Sans Mono");
	EXPECT_STREQ(style, "Bold");

	view->SetFontSize(10);
	font_height height, direct;
	view->GetFontHeight(&height);
	view->GetFont(&font);
	font.GetHeight(&direct);
	EXPECT_EQ(height.ascent, direct.ascent);

	// Earlier calls in this test have already been counted, so only the difference means anything.
	// Each call adds one, whatever the length of its text.
	int64 before = kit_view_string_width_count(view);
	view->StringWidth("a");
	view->StringWidth("abc", 2);
	EXPECT_EQ(kit_view_string_width_count(view), before + 2);

	// Outside a window the pen still moves.
	BView loose(BRect(0, 0, 9, 9), "loose", B_FOLLOW_NONE, 0);
	loose.SetFont(&mono);
	loose.DrawString("abc", BPoint(1, 2));
	EXPECT_EQ(loose.PenLocation(), BPoint(1 + mono.StringWidth("abc"), 2));
	// A NULL string has to be put up with; there is no check after it because returning at all is
	// the result.
	loose.DrawString(NULL, BPoint(0, 0));
}

TEST(Font, GlyphsAreRasterisedOnceAndTheCacheIsBounded)
{
	BFont font = DejaVu("DejaVu Serif", "Book", 17);
	Canvas canvas(199, 59);
	BView* view = canvas.View();
	view->SetFont(&font);
	view->DrawString("The quick brown fox", BPoint(0, 20));
	// Read after the first drawing, which has made every glyph the next two strings need. They use
	// the same letters at other places, so an unchanged count shows that a new position does not
	// call for a new bitmap.
	int64 made = kit_font_rasterised_glyphs();
	view->DrawString("The quick brown fox", BPoint(0, 40));
	view->DrawString("fox quick brown", BPoint(0, 50));
	EXPECT_EQ(kit_font_rasterised_glyphs(), made);

	// Many large sizes: the bitmaps held stay within the bound.
	for (float size = 100; size < 400; size += 7) {
		font.SetSize(size);
		view->SetFont(&font);
		view->DrawString("WMQ@#&%", BPoint(0, 50));
	}
	// The loop goes through 43 sizes, 100 to 394, with seven glyphs each. The bound is 3 * 4 MiB,
	// or 12,582,912 bytes, so older bitmaps have to be dropped along the way if the sum would pass
	// it.
	EXPECT_LE(kit_font_cached_bytes(), (size_t)3 * (4 << 20));
}

TEST(Font, WindowsDrawTheSameTextAtOnce)
{
	BFont font = DejaVu("DejaVu Sans", "Book", 13);
	// Fills with white first so that nothing of the round before shows through. The text depends
	// on round % 3, so round 4 must look exactly like round 1. The window stays locked from the
	// fill to the last line.
	auto paint = [&](BWindow* window, BView* view, int round) {
		window->Lock();
		view->SetFont(&font);
		view->SetHighColor(kWhite);
		view->FillRect(view->Bounds());
		view->SetHighColor(kBlack);
		for (int line = 0; line < 4; line++) {
			std::string text = "Line " + std::to_string(line) + " of round "
				+ std::to_string(round % 3) + " \xC3\xA9\xE2\x82\xAC";
			view->DrawString(text.c_str(), BPoint(2, 14 + 14 * line));
		}
		window->Unlock();
	};
	auto snapshot = [](BWindow* window) {
		window->Lock();
		int32 width, height, bytesPerRow;
		const uint8* bits = kit_window_frame_buffer(window, &width, &height, &bytesPerRow);
		// The copy is made under the lock, since the pointer leads into the window's live buffer.
		std::vector<uint8> copy(bits, bits + (size_t)height * bytesPerRow);
		window->Unlock();
		return copy;
	};

	std::vector<std::vector<uint8>> reference;
	{
		Canvas canvas(199, 59);
		for (int round = 0; round < 3; round++) {
			paint(canvas.Window(), canvas.View(), round);
			reference.push_back(snapshot(canvas.Window()));
		}
	}

	const int kThreads = 4;
	std::vector<std::thread> threads;
	// One counter for each thread, so no two threads write the same element and no lock is needed.
	// They are read only after the joins.
	std::vector<int> mismatches(kThreads, 0);
	for (int t = 0; t < kThreads; t++) {
		// The thread number is captured by value because the loop goes on changing it while the
		// threads start.
		threads.emplace_back([&, t] {
			BWindow* window = new BWindow(BRect(0, 0, 199, 59), "t", B_TITLED_WINDOW, 0);
			BView* view = new BView(BRect(0, 0, 199, 59), "v", B_FOLLOW_ALL, B_WILL_DRAW);
			window->AddChild(view);
			// A new window is held by the thread that made it. It is released here so that paint
			// and snapshot can take and give back the lock themselves.
			window->Unlock();
			for (int round = 0; round < 60; round++) {
				// Different sizes in between keep the cache busy.
				BFont other(font);
				// Runs through sizes 9 to 15, shifted by the thread number, so the threads mostly
				// ask for different sizes at the same moment.
				other.SetSize(9 + (round + t) % 7);
				other.StringWidth("noise of another size");
				paint(window, view, round);
				if (snapshot(window) != reference[round % 3])
					mismatches[t]++;
			}
			// Quit expects the window to be locked by its caller.
			window->Lock();
			window->Quit();
		});
	}
	for (auto& thread : threads)
		thread.join();
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

} // namespace
