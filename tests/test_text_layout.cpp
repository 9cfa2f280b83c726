// Text in every script the machine's fonts cover: characters the primary
// face lacks drawn from a fallback face rather than as its missing-glyph box,
// complex scripts shaped (Arabic joined), right-to-left text in its order,
// emoji in colour, and measuring that stays the drawn advance throughout.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <Font.h>
#include <View.h>
#include <Window.h>
#include <kit/Observe.h>

#include "tests/support/canvas.h"
#include "interface/FontCache.h"
#include "interface/TextLayout.h"

namespace {

using testenv::Canvas;

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const float kSize = 24;

kit::FontFace* Primary()
{
	return kit::FontCache::Default().Find("DejaVu Sans", "Book", true);
}

// Whether some installed face draws the character.
bool Covered(uint32 code)
{
	kit::FontFace* primary = Primary();
	return primary != NULL
		&& (primary->HasChar(code) || kit::FontCache::Default().Fallback(primary, code, false));
}

uint32 FirstCode(const char* text)
{
	const uint8* p = (const uint8*)text;
	return kit::next_code_point(&p, p + strlen(text));
}

std::vector<kit::PlacedGlyph> Glyphs(const char* text)
{
	std::vector<kit::PlacedGlyph> glyphs;
	kit::layout_text(Primary(), kSize, text, strlen(text), NULL, &glyphs);
	return glyphs;
}

bool SameBitmap(const kit::GlyphBitmap& a, const kit::GlyphBitmap& b)
{
	return a.width == b.width && a.height == b.height && a.color == b.color
		&& a.coverage == b.coverage;
}

// The columns of the canvas with ink in them, left and right (-1 when none).
void InkColumns(BWindow* window, int32* left, int32* right)
{
	int32 width, height, bytesPerRow;
	const uint8* bits = kit_window_frame_buffer(window, &width, &height, &bytesPerRow);
	*left = -1;
	*right = -1;
	for (int32 x = 0; x < width; x++) {
		for (int32 y = 0; y < height; y++) {
			const uint8* p = bits + y * bytesPerRow + x * 4;
			if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
				if (*left < 0)
					*left = x;
				*right = x;
				break;
			}
		}
	}
}

bool ColumnInked(BWindow* window, int32 x, int32 height)
{
	for (int32 y = 0; y < height; y++) {
		if (kit_window_pixel(window, x, y) != kWhite)
			return true;
	}
	return false;
}

const struct {
	const char* script;
	const char* text;
} kScripts[] = {
	{"Chinese", "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C"}, // 你好，世界
	{"Japanese",
		"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x82\xAB"
		"\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A"}, // こんにちはカタカナ
	{"Korean", "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94"}, // 안녕하세요
	{"Russian", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}, // Привет
	{"Greek", "\xCE\x9A\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5"}, // Κόσμε
	{"Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"}, // مرحبا
	{"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"}, // שלום
	{"Thai", "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"}, // สวัสดี
	{"Devanagari", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"},
	{"emoji", "\xF0\x9F\x98\x80"}, // 😀
	{"Latin and Chinese", "Re: \xE4\xBC\x9A\xE8\xAE\xAE notes"}, // Re: 会议 notes
};

TEST(TextLayout, EveryScriptIsDrawnNotBoxesAndMeasuredAsDrawn)
{
	kit::FontFace* primary = Primary();
	if (primary == NULL)
		GTEST_SKIP() << "no DejaVu Sans";
	// U+FFFF is in no face: it draws the primary's missing-glyph box.
	std::vector<kit::PlacedGlyph> missing = Glyphs("\xEF\xBF\xBF");
	ASSERT_EQ(missing.size(), 1u);
	const kit::GlyphBitmap& box = *missing[0].bitmap;

	BFont font;
	ASSERT_EQ(font.SetFamilyAndStyle("DejaVu Sans", "Book"), B_OK);
	font.SetSize(kSize);
	std::string uncovered;
	for (const auto& entry : kScripts) {
		SCOPED_TRACE(entry.script);
		// The sample's first letter stands for its script (the mixed one's
		// is Latin: its Chinese is the same as the first sample's).
		if (!Covered(FirstCode(entry.text)) || !Covered(FirstCode(kScripts[0].text))) {
			uncovered += std::string(" ") + entry.script;
			continue;
		}

		std::vector<kit::PlacedGlyph> glyphs = Glyphs(entry.text);
		EXPECT_FALSE(glyphs.empty());
		for (const kit::PlacedGlyph& glyph : glyphs)
			EXPECT_FALSE(SameBitmap(*glyph.bitmap, box)) << "a glyph at " << glyph.pen;

		Canvas canvas(399, 59);
		BView* view = canvas.View();
		view->SetFont(&font);
		view->SetHighColor(kBlack);
		view->DrawString(entry.text, BPoint(20, 40));
		float width = view->StringWidth(entry.text);
		EXPECT_EQ(view->PenLocation().x, 20 + width);
		int32 left, right;
		InkColumns(canvas.Window(), &left, &right);
		ASSERT_GE(left, 0);
		// The ink spans the measured width, give or take the side bearings.
		EXPECT_GE(left, 20 - 2);
		EXPECT_LE(right, 20 + width + 2);
		EXPECT_GE(right - left + 1, width * 0.7f);
	}
	// Many at once measure as one at a time.
	std::vector<const char*> texts;
	for (const auto& entry : kScripts)
		texts.push_back(entry.text);
	std::vector<float> widths(texts.size());
	font.GetStringWidths(texts.data(), NULL, (int32)texts.size(), widths.data());
	for (size_t i = 0; i < texts.size(); i++)
		EXPECT_EQ(widths[i], font.StringWidth(texts[i])) << kScripts[i].script;
	if (!uncovered.empty())
		GTEST_SKIP() << "no font installed for" << uncovered;
}

TEST(TextLayout, ArabicLettersJoinAndRightToLeftTextRunsFromTheRight)
{
	const char* word = "\xD9\x85\xD8\xB3\xD8\xAA\xD8\xB4\xD9\x81\xD9\x89"; // مستشفى
	if (!Covered(0x0645))
		GTEST_SKIP() << "no Arabic font";
	BFont font;
	ASSERT_EQ(font.SetFamilyAndStyle("DejaVu Sans", "Book"), B_OK);
	font.SetSize(kSize);

	// The same letters kept apart by zero-width non-joiners take their
	// isolated forms, which are wider than the joined ones.
	std::string apart;
	const uint8* p = (const uint8*)word;
	const uint8* end = p + strlen(word);
	while (p < end) {
		const uint8* start = p;
		kit::next_code_point(&p, end);
		if (!apart.empty())
			apart += "\xE2\x80\x8C";
		apart.append((const char*)start, p - start);
	}
	EXPECT_LT(font.StringWidth(word), font.StringWidth(apart.c_str()));
	// Measuring a word is drawing it, joined.
	Canvas canvas(399, 59);
	BView* view = canvas.View();
	view->SetFont(&font);
	view->DrawString(word, BPoint(10, 40));
	EXPECT_EQ(view->PenLocation().x, 10 + font.StringWidth(word));

	// "ب ירושלים" (Arabic, then Hebrew: two runs): the short first word
	// ends up at the right, past the gap.
	Canvas line(399, 59);
	line.View()->SetFont(&font);
	std::string text = "\xD8\xA8 \xD7\x99\xD7\xA8\xD7\x95\xD7\xA9\xD7\x9C\xD7\x99\xD7\x9D";
	line.View()->DrawString(text.c_str(), BPoint(10, 40));
	int32 left, right;
	InkColumns(line.Window(), &left, &right);
	ASSERT_GE(left, 0);
	int32 gapStart = -1, gapEnd = -1;
	for (int32 x = left, run = -1; x <= right; x++) {
		if (!ColumnInked(line.Window(), x, 60)) {
			if (run < 0)
				run = x;
			if (x - run > gapEnd - gapStart) {
				gapStart = run;
				gapEnd = x;
			}
		} else {
			run = -1;
		}
	}
	ASSERT_GE(gapStart, 0);
	float shortWord = font.StringWidth("\xD8\xA8");
	EXPECT_LT(right - gapEnd, shortWord + 3);
	EXPECT_GT(gapStart - left, shortWord + 3);

	// Latin text before it keeps the line left to right.
	float latin = font.StringWidth("Re: ");
	EXPECT_EQ(font.StringWidth((std::string("Re: ") + word).c_str()),
		latin + font.StringWidth(word));
}

TEST(TextLayout, EmojiAreDrawnInColourAtTheFontSize)
{
	const char* smile = "\xF0\x9F\x98\x80";
	kit::FontFace* emoji = kit::FontCache::Default().Fallback(Primary(), 0x1F600, true);
	if (emoji == NULL)
		GTEST_SKIP() << "no colour emoji font";
	BFont font;
	ASSERT_EQ(font.SetFamilyAndStyle("DejaVu Sans", "Book"), B_OK);
	font.SetSize(kSize);
	float width = font.StringWidth(smile);
	EXPECT_GT(width, kSize * 0.6f);
	EXPECT_LT(width, kSize * 1.6f);

	Canvas canvas(99, 59);
	BView* view = canvas.View();
	view->SetFont(&font);
	view->SetHighColor(kBlack);
	view->DrawString(smile, BPoint(10, 40));
	int coloured = 0, top = 60, bottom = -1;
	for (int32 y = 0; y < 60; y++) {
		for (int32 x = 0; x < 100; x++) {
			rgb_color c = kit_window_pixel(canvas.Window(), x, y);
			if (c != kWhite) {
				top = std::min(top, (int)y);
				bottom = std::max(bottom, (int)y);
			}
			if (abs(c.red - c.blue) > 60)
				coloured++;
		}
	}
	EXPECT_GT(coloured, 50);
	// About one em high, standing on the baseline.
	EXPECT_GT(bottom - top + 1, kSize * 0.6f);
	EXPECT_LT(bottom - top + 1, kSize * 1.4f);
	EXPECT_LE(bottom, 40 + kSize * 0.4f);
}

// The darkness of the canvas's ink, summed.
int64 Ink(BWindow* window)
{
	int64 ink = 0;
	for (int32 y = 0; y < 60; y++) {
		for (int32 x = 0; x < 400; x++)
			ink += 255 - kit_window_pixel(window, x, y).green;
	}
	return ink;
}

TEST(TextLayout, BoldTextIsBoldInEveryScript)
{
	// Chinese (a fallback face with no bold: its outlines thickened) and
	// Korean (one with a bold face of its own, where installed).
	const char* const kTexts[] = {kScripts[0].text, kScripts[2].text};
	for (const char* text : kTexts) {
		SCOPED_TRACE(text);
		if (!Covered(FirstCode(text)))
			GTEST_SKIP() << "no font for " << text;
		int64 ink[2];
		for (int bold = 0; bold < 2; bold++) {
			BFont font;
			ASSERT_EQ(font.SetFamilyAndStyle("DejaVu Sans", bold ? "Bold" : "Book"), B_OK);
			font.SetSize(kSize);
			Canvas canvas(399, 59);
			canvas.View()->SetFont(&font);
			canvas.View()->DrawString(text, BPoint(10, 40));
			EXPECT_EQ(canvas.View()->PenLocation().x, 10 + font.StringWidth(text));
			ink[bold] = Ink(canvas.Window());
		}
		EXPECT_GT(ink[1], ink[0] * 1.15);
	}
}

TEST(TextLayout, BadTextIsSafe)
{
	kit::FontFace* primary = Primary();
	if (primary == NULL)
		GTEST_SKIP() << "no DejaVu Sans";
	// Cut sequences, lone marks and joiners, direction controls with
	// nothing to close them, at every length.
	const std::string text = "\xCC\x81\xE2\x80\x8D\xE2\x80\xAE\xD9\x85\xF0\x9F\x98"
							 "\xE2\x81\xA7"
							 "a\xD8\xA8\xCC\x81\xEF\xB8\x8F\xF0\x9F\x87\xAB";
	for (size_t length = 0; length <= text.size(); length++) {
		std::vector<kit::PlacedGlyph> glyphs;
		float drawn = kit::layout_text(primary, kSize, text.data(), length, NULL, &glyphs);
		EXPECT_EQ(drawn, kit::layout_text(primary, kSize, text.data(), length, NULL, NULL));
		EXPECT_GE(drawn, 0);
	}
}

TEST(TextLayout, ThreadsLayOutTheSameScriptsAtOnce)
{
	kit::FontFace* primary = Primary();
	if (primary == NULL)
		GTEST_SKIP() << "no DejaVu Sans";
	// At a size nothing else uses, so that the faces' caches fill while the
	// threads meet.
	const float size = 19;
	std::vector<float> widths;
	for (const auto& entry : kScripts)
		widths.push_back(
			kit::layout_text(primary, size, entry.text, strlen(entry.text), NULL, NULL));
	std::vector<std::thread> threads;
	std::vector<int> wrong(4, 0);
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&, t]() {
			for (int round = 0; round < 10; round++) {
				for (size_t i = 0; i < widths.size(); i++) {
					size_t k = (i + t) % widths.size();
					const char* text = kScripts[k].text;
					// Other sizes make and drop glyphs on the way.
					std::vector<kit::PlacedGlyph> glyphs;
					kit::layout_text(primary, size + 1 + round % 3, text, strlen(text), NULL,
						&glyphs);
					if (glyphs.empty()
						|| kit::layout_text(primary, size, text, strlen(text), NULL, NULL)
							!= widths[k])
						wrong[t]++;
				}
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < 4; t++)
		EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

} // namespace
