// Right-to-left paragraphs of a page: their words from the right in
// right-to-left order, left-to-right words kept in theirs among them, the
// line against the right edge unless the page aligns it, and right-to-left
// words of a left-to-right line in their own order. Read from where the page
// draws each word.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <Font.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "tests/support/shown_page.h"
#include "tests/support/test_env.h"

namespace {

// Four Arabic words: sun, moon, star, sea.
const char* const kSun = "\xD8\xB4\xD9\x85\xD8\xB3";
const char* const kMoon = "\xD9\x82\xD9\x85\xD8\xB1";
const char* const kStar = "\xD9\x86\xD8\xAC\xD9\x85";
const char* const kSea = "\xD8\xA8\xD8\xAD\xD8\xB1";

// The page's words as drawn: each word's first start point.
class DrawnPage {
public:
	DrawnPage(const std::string& body, float width = 399)
		: fPage("<!DOCTYPE html><html><body style=\"margin:8px\">" + body + "</body></html>",
			"direction.html", width + 1)
	{
		BWindow* window = fPage.Window();
		window->Lock();
		BView* page = fPage.Page();
		fPageWidth = page->Bounds().Width() + 1;
		kit_view_record_text(page, true);
		page->Invalidate();
		window->Unlock();
		fPage.Sync();
		window->Lock();
		for (const kit_drawn_text& drawn : kit_view_take_drawn_text(page)) {
			if (fWords.count(drawn.text) == 0)
				fWords[drawn.text] = drawn.where;
		}
		window->Unlock();
	}

	BPoint At(const std::string& word) const
	{
		auto found = fWords.find(word);
		EXPECT_NE(found, fWords.end()) << word << " is not drawn";
		return found != fWords.end() ? found->second : BPoint(-1000, -1000);
	}
	float PageWidth() const { return fPageWidth; }

private:
	testenv::ShownPage fPage;
	float fPageWidth = 0;
	std::map<std::string, BPoint> fWords;
};

float Width(const char* word)
{
	BFont font;
	font.SetFamilyAndStyle("DejaVu Sans", "Book");
	font.SetSize(16);
	return font.StringWidth(word);
}

std::string Words(std::initializer_list<const char*> words)
{
	std::string text;
	for (const char* word : words)
		text += (text.empty() ? "" : " ") + std::string(word);
	return text;
}

TEST(PageDirection, RightToLeftParagraphsRunFromTheRight)
{
	const char* const kWays[] = {"<p dir=\"rtl\">%s</p>", "<p>%s</p>",
		"<div dir=\"rtl\"><p>%s</p></div>", "<p style=\"direction: rtl\">%s</p>"};
	for (const char* way : kWays) {
		SCOPED_TRACE(way);
		std::string body = way;
		body.replace(body.find("%s"), 2, Words({kSun, kMoon, kStar, kSea}));
		DrawnPage page(body);
		BPoint sun = page.At(kSun), moon = page.At(kMoon), star = page.At(kStar),
			   sea = page.At(kSea);
		EXPECT_GT(sun.x, moon.x);
		EXPECT_GT(moon.x, star.x);
		EXPECT_GT(star.x, sea.x);
		EXPECT_EQ(sun.y, sea.y);
		// The first word ends at the right margin.
		EXPECT_NEAR(sun.x + Width(kSun), page.PageWidth() - 8, 2);
	}
}

TEST(PageDirection, WordsOfTheOtherDirectionKeepTheirOrder)
{
	// Left-to-right words and a number inside a right-to-left paragraph.
	{
		DrawnPage page("<p dir=\"rtl\">" + Words({kSun, "Hello", "World", "2024", kSea}) + "</p>");
		EXPECT_GT(page.At(kSun).x, page.At("2024").x);
		EXPECT_GT(page.At("2024").x, page.At("World").x);
		EXPECT_GT(page.At("World").x, page.At("Hello").x);
		EXPECT_GT(page.At("Hello").x, page.At(kSea).x);
	}
	// Right-to-left words inside a left-to-right paragraph: their stretch
	// is turned round, the rest stays.
	{
		DrawnPage page("<p>" + Words({"Total:", kSun, kMoon, "end"}) + "</p>");
		EXPECT_EQ(page.At("Total:").x, 8);
		EXPECT_GT(page.At(kSun).x, page.At(kMoon).x);
		EXPECT_GT(page.At(kMoon).x, page.At("Total:").x);
		EXPECT_GT(page.At("end").x, page.At(kSun).x);
	}
	// An explicit left-to-right paragraph that starts with Arabic stays on
	// the left.
	{
		DrawnPage page("<p dir=\"ltr\">" + Words({kSun, kMoon}) + "</p>");
		EXPECT_EQ(page.At(kMoon).x, 8);
		EXPECT_GT(page.At(kSun).x, page.At(kMoon).x);
	}
}

TEST(PageDirection, AlignmentAndLinesOfAParagraph)
{
	// The page's own text-align holds: left stays left.
	{
		DrawnPage page(
			"<p dir=\"rtl\" style=\"text-align: left\">" + Words({kSun, kMoon}) + "</p>");
		EXPECT_EQ(page.At(kMoon).x, 8);
		EXPECT_GT(page.At(kSun).x, page.At(kMoon).x);
	}
	// A table narrower than a right-to-left block starts at its right; the
	// text of a table that a centring cell holds starts at the start, the
	// right, as the page's own text-align does not say otherwise.
	{
		DrawnPage page("<div dir=\"rtl\"><table cellspacing=\"0\" cellpadding=\"0\"><tr><td>"
			+ std::string(kSun) + "</td></tr></table></div>");
		EXPECT_NEAR(page.At(kSun).x + Width(kSun), page.PageWidth() - 8, 2);
	}
	{
		DrawnPage page("<table dir=\"rtl\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">"
					   "<tr><td align=\"center\"><table width=\"300\" cellspacing=\"0\" "
					   "cellpadding=\"0\"><tr><td>"
			+ Words({kSun, kMoon}) + "</td></tr></table></td></tr></table>");
		// The inner table is centred in the page, its text at its right.
		float innerRight = 8 + (page.PageWidth() - 16 + 300) / 2;
		EXPECT_NEAR(page.At(kSun).x + Width(kSun), innerRight, 2);
		EXPECT_GT(page.At(kSun).x, page.At(kMoon).x);
	}
	// A paragraph over several lines: each line from the right, the first
	// words on the first line.
	{
		std::string words;
		for (int i = 0; i < 12; i++)
			words += std::string(" ") + kStar;
		DrawnPage page("<p dir=\"rtl\">" + Words({kSun, kMoon}) + words + " " + kSea + "</p>", 149);
		BPoint first = page.At(kSun);
		EXPECT_NEAR(first.x + Width(kSun), page.PageWidth() - 8, 2);
		EXPECT_GT(first.x, page.At(kMoon).x);
		EXPECT_GT(page.At(kSea).y, first.y); // the last line
	}
}

} // namespace
