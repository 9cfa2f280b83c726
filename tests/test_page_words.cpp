// The page's words as placed: the spot under a point, the text of a range
// (line breaks where lines end), the boxes a range covers, and finding text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/PageWords.h"

using kit::PageRange;
using kit::PageSpot;
using kit::PageWord;
using kit::PageWords;

namespace {

// Ten pixels a byte; lines 20 pixels high.
int measure(const std::string& text, litehtml::uint_ptr)
{
	return 10 * (int)text.size();
}

// "Hello, World" on the first line, "second Line" under it, words and the
// spaces between them as the engine gives them.
PageWords two_lines()
{
	PageWords words;
	int x = 0, y = 0;
	auto add = [&](const char* text, bool space) {
		PageWord word;
		word.text = text;
		word.space = space;
		word.box = litehtml::position(x, y, measure(text, 0), 20);
		x += word.box.width;
		words.Add(word);
	};
	add("Hello,", false);
	add(" ", true);
	add("World", false);
	add(" ", true);
	x = 0;
	y = 20;
	add("second", false);
	add(" ", true);
	add("Line", false);
	return words;
}

PageSpot spot(int32_t word, int32_t offset)
{
	PageSpot s;
	s.word = word;
	s.offset = offset;
	return s;
}

TEST(PageWords, PointsBecomeSpotsBetweenCharacters)
{
	PageWords words = two_lines();
	struct Case {
		int x, y;
		int32_t word, offset;
	} const cases[] = {
		{0, 5, 0, 0}, {14, 5, 0, 1}, // nearer the second character's start
		{16, 5, 0, 2}, {59, 5, 0, 6}, // the end of "Hello,"
		{74, 5, 2, 0}, {500, 5, 3, 1}, // past the end of the line: its end
		{500, 25, 6, 4}, {-10, 25, 4, 0}, {30, -50, 0, 0}, // above the page: its first word
		{30, 500, 6, 4}, // below it: the end
	};
	for (const Case& c : cases) {
		PageSpot found = words.SpotAt(c.x, c.y, measure);
		EXPECT_EQ(found.word, c.word) << c.x << "," << c.y;
		EXPECT_EQ(found.offset, c.offset) << c.x << "," << c.y;
	}
	EXPECT_EQ(PageWords().SpotAt(1, 1, measure), PageSpot());
}

TEST(PageWords, RangesGiveTheirTextAndBoxes)
{
	PageWords words = two_lines();
	struct Case {
		PageRange range;
		const char* text;
	} const cases[] = {
		{{spot(0, 0), spot(6, 4)}, "Hello, World\nsecond Line"},
		{{spot(0, 3), spot(2, 2)}, "lo, Wo"}, {{spot(2, 0), spot(4, 3)}, "World\nsec"},
		{{spot(3, 0), spot(4, 0)}, "\n"}, // over a line's end only
		{{spot(2, 2), spot(2, 2)}, ""}, {{spot(4, 2), spot(1, 0)}, ""}, // backwards: nothing
		{{spot(5, 0), spot(99, 99)}, "Line"}, // clamped
	};
	for (const Case& c : cases)
		EXPECT_EQ(words.Text(c.range), c.text);

	std::vector<litehtml::position> boxes = words.Boxes({spot(0, 3), spot(2, 2)}, measure);
	ASSERT_EQ(boxes.size(), 3u);
	EXPECT_EQ(boxes[0].x, 30);
	EXPECT_EQ(boxes[0].width, 30);
	EXPECT_EQ(boxes[2].x, 70);
	EXPECT_EQ(boxes[2].width, 20);
	EXPECT_EQ(boxes[2].y, 0);
}

TEST(PageWords, FindsTextAcrossWordsAndLinesIgnoringCase)
{
	PageWords words = two_lines();
	struct Case {
		const char* query;
		std::vector<PageRange> found;
	} const cases[] = {
		{"world", {{spot(2, 0), spot(2, 5)}}},
		{"O", {{spot(0, 4), spot(0, 5)}, {spot(2, 1), spot(2, 2)}, {spot(4, 3), spot(4, 4)}}},
		{"hello,  world", {{spot(0, 0), spot(2, 5)}}},
		// A line break is a space as any other.
		{"world second", {{spot(2, 0), spot(4, 6)}}},
		{" line ", {{spot(6, 0), spot(6, 4)}}},
		{"worlds", {}},
		{"", {}},
		{"   ", {}},
	};
	for (const Case& c : cases) {
		std::vector<PageRange> found = words.Find(c.query);
		ASSERT_EQ(found.size(), c.found.size()) << c.query;
		for (size_t i = 0; i < found.size(); i++) {
			EXPECT_EQ(found[i].first, c.found[i].first) << c.query << " " << i;
			EXPECT_EQ(found[i].second, c.found[i].second) << c.query << " " << i;
		}
	}
	// Letters beyond ASCII match as they are.
	PageWords other;
	PageWord word;
	word.text = "D\xc3\xa9j\xc3\xa0";
	word.box = litehtml::position(0, 0, 60, 20);
	other.Add(word);
	ASSERT_EQ(other.Find("d\xc3\xa9j\xc3\xa0").size(), 1u);
	EXPECT_EQ(other.Find("\xc3\xa0")[0].first.offset, 4);
	EXPECT_EQ(other.Find("\xc3\xa0")[0].second.offset, 6);
}

} // namespace
