#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <View.h>
#include <Window.h>
#include <kit/Observe.h>

#include "tests/support/count_face.h"
#include "utils/text_fit.h"

namespace {

const rgb_color kRed = {200, 0, 0, 255};

// A view in a window that is never shown, in the counting face (every
// character 10 wide, ascent 9, descent 3), recording what it draws.
class FitView {
public:
	FitView()
	{
		EXPECT_TRUE(testenv::AddCountFace());
		fWindow = new BWindow(BRect(0, 0, 399, 99), "fit", B_TITLED_WINDOW, 0);
		fView = new BView(BRect(0, 0, 399, 99), "fit", B_FOLLOW_ALL, B_WILL_DRAW);
		fWindow->AddChild(fView);
		BFont font;
		EXPECT_EQ(font.SetFamilyAndStyle(testenv::kCountFamily, NULL), B_OK);
		font.SetSize(12);
		fView->SetFont(&font);
		kit_view_record_text(fView, true);
	}
	~FitView() { fWindow->Quit(); }

	BView* View() const { return fView; }
	BWindow* Window() const { return fWindow; }

	// Fits the text and gives what was drawn, and where.
	kit_drawn_text Fit(BRect rect, const char* text, signed char alignment = 0,
		int64* measured = NULL)
	{
		kit_view_take_drawn_text(fView);
		int64 before = kit_view_string_width_count(fView);
		utils_TextRect(fView, rect, text, alignment);
		if (measured != NULL)
			*measured = kit_view_string_width_count(fView) - before;
		std::vector<kit_drawn_text> drawn = kit_view_take_drawn_text(fView);
		EXPECT_EQ(drawn.size(), 1u);
		return drawn.empty() ? kit_drawn_text{"<nothing drawn>", BPoint(-1, -1)} : drawn[0];
	}

private:
	BWindow* fWindow;
	BView* fView;
};

std::string Letters(int count)
{
	std::string text;
	for (int i = 0; i < count; i++)
		text += (char)('A' + i % 26);
	return text;
}

TEST(TextRect, WorkedExamplesAndShortening)
{
	FitView fit;
	// Rectangles 20 high from y 5: the baseline is 5 + 10 - 6 + 9 = 18.
	const struct {
		const char* name;
		float width;
		std::string text;
		std::string drawn;
	} cases[] = {
		{"twenty letters into 100", 100, Letters(20), "ABCDEFG..."},
		{"ten letters into 25", 25, Letters(10), "AB"},
		{"a text that fits", 100, "ABC", "ABC"},
		{"a text that exactly fills", 100, Letters(10), Letters(10)},
		{"one over", 100, Letters(11), "ABCDEFG..."},
		{"even the first byte is too wide", 5, "ABC", ""},
		{"a two-byte text", 15, "AB", "A"},
		{"a one-byte text", 5, "A", ""},
		{"nothing", 0, "", ""},
		{"more than 255 bytes", 100, Letters(300), "ABCDEFG..."},
		// The 255-byte copy fits and is drawn as it is.
		{"255 bytes narrower than the width", 2800, Letters(300), Letters(255)},
		{"no room at all", -4, "AB", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		kit_drawn_text drawn = fit.Fit(BRect(10, 5, 10 + c.width, 25), c.text.c_str());
		EXPECT_EQ(drawn.text, c.drawn);
		EXPECT_EQ(drawn.where, BPoint(10, 18));
	}
}

TEST(TextRect, AlignmentCodes)
{
	FitView fit;
	const BRect rect(10, 5, 110, 25);
	const struct {
		signed char code;
		const char* text;
		float x;
	} cases[] = {
		{1, "ABC", 45}, // 10 + 50 - 15
		{2, "ABC", 80}, // 110 - 30
		{0, "ABC", 10},
		{3, "ABC", 10},
		{-1, "ABC", 10},
		{-128, "ABC", 10},
		{1, "ABCDEFGHIJKLMNOP", 10}, // shortened to the full width: centring moves nothing
		{2, "ABCDEFGHIJKLM", 10},
		{1, "ABCD", 40},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.code) + " " + c.text);
		kit_drawn_text drawn = fit.Fit(rect, c.text, c.code);
		EXPECT_EQ(drawn.where.x, c.x);
		EXPECT_EQ(drawn.where.y, 18);
	}
}

TEST(TextRect, BaselineCentresTheFontBoxWhateverTheRectangle)
{
	FitView fit;
	// A rectangle lower than the font still centres the box.
	EXPECT_EQ(fit.Fit(BRect(0, 40, 100, 44), "AB").where.y, 40 + 2 - 6 + 9);
	EXPECT_EQ(fit.Fit(BRect(0, 0, 100, 31), "AB").where.y, 15.5f - 6 + 9);
	EXPECT_EQ(utils_FontHeight(fit.View()), 12);

	// The glyphs land where the text says, in the view's high colour.
	fit.View()->SetHighColor(kRed);
	fit.View()->SetDrawingMode(B_OP_OVER);
	utils_TextRect(fit.View(), BRect(100, 50, 150, 70), "ABCDEFGH", 2);
	// "AB..." (50) right-aligned at 100: boxes from x 101 to 108, 111 to 118.
	EXPECT_EQ(kit_window_pixel(fit.Window(), 101, 55), kRed);
	EXPECT_EQ(kit_window_pixel(fit.Window(), 109, 55), make_color(255, 255, 255));
	EXPECT_EQ(kit_window_pixel(fit.Window(), 148, 55), kRed);
	EXPECT_EQ(kit_window_pixel(fit.Window(), 151, 55), make_color(255, 255, 255));
	// The view's drawing state is as it was.
	EXPECT_EQ(fit.View()->HighColor(), kRed);
	EXPECT_EQ(fit.View()->DrawingMode(), B_OP_OVER);
}

TEST(TextRect, MeasurementsGrowWithTheLogarithmOfTheLength)
{
	FitView fit;
	for (int length : {16, 32, 64, 128, 255, 1000}) {
		SCOPED_TRACE(length);
		std::string text = Letters(length);
		int64 measured = 0;
		kit_drawn_text drawn = fit.Fit(BRect(0, 0, 75, 20), text.c_str(), 0, &measured);
		EXPECT_EQ(drawn.text, "ABCD...");
		// Halving to a fitting prefix, then a few one-byte steps either
		// way: never a walk over the text.
		int bound = (int)ceil(log2(std::min(length, 255))) + 10;
		EXPECT_LE(measured, bound);
	}
}

TEST(TextRect, WhatIsDrawnFitsAndTheTextStaysAsItWas)
{
	FitView fit;
	const char* texts[] = {"Subject: quarterly report", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
		"x\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "\xFF\xFE\xFD", "a.b.c.d.e.f.g", "W"};
	for (const char* text : texts) {
		for (float width = -10; width <= 130; width += 5) {
			SCOPED_TRACE(std::string(text) + " in " + std::to_string(width));
			std::string before = text;
			kit_drawn_text drawn = fit.Fit(BRect(0, 0, width, 20), text);
			EXPECT_EQ(before, text);
			float drawnWidth = fit.View()->StringWidth(drawn.text.c_str());
			EXPECT_TRUE(drawnWidth <= width || drawn.text.empty()) << drawn.text;
			// A prefix of the text, with or without the dots.
			std::string body = drawn.text;
			if (body.size() >= 3 && body.compare(body.size() - 3, 3, "...") == 0
				&& before.compare(0, body.size(), body) != 0)
				body.resize(body.size() - 3);
			EXPECT_EQ(before.compare(0, body.size(), body), 0) << drawn.text;
		}
	}
}

} // namespace
