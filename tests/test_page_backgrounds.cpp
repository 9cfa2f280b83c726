// The page's background declarations, written in the form the engine reads
// as a browser does.
#include <gtest/gtest.h>

#include <string>

#include "browser/PageBackgrounds.h"

using kit::PageBackgrounds;

// Tests how PageBackgrounds rewrites CSS backgrounds. The first test drives Shorthand and IsColor
// over single values; the second runs Mend over whole pages. Mend edits the string in place and
// returns whether it changed anything, so the flag and the resulting text are both compared.
TEST(PageBackgrounds, KeepsWhatTheEngineReadsAndDropsWhatItWouldPaintBlack)
{
	struct Case {
		const char* value;
		const char* mended;
	};
	// A slash and the size after it go; position, image, repeat and colour stay. A gradient
	// without a colour beside it becomes the mean of its two colours, halves rounded up: #fff and
	// #e6eaee give (255 + 230) / 2 = 242.5 for red, hence f3.
	const Case cases[] = {
		{"#3366cc", "#3366cc"},
		{"#3366cc url('bg.jpg') no-repeat center center / cover",
			"#3366cc url('bg.jpg') no-repeat center center"},
		{"url(a.png) 0 0/100% auto repeat-x #fff", "url(a.png) 0 0 repeat-x #fff"},
		{"center/cover url(x)", "center url(x)"},
		{"linear-gradient(to bottom,#fff,#e6eaee)", "#f3f5f7"},
		{"#123 linear-gradient(red, blue)", "#123"},
		{"-webkit-linear-gradient(top, rgb(0, 0, 0) 0%, white 100%)", "#808080"},
		{"radial-gradient(circle, Red, Blue)", "#800080"},
		{"", ""},
		{"   \n", ""},
		{"cover round space", ""},
		{"none", "none"},
		{"White", "White"},
		{"rgba(0,0,0,0.5) fixed", "rgba(0,0,0,0.5) fixed"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(PageBackgrounds::Shorthand(c.value), c.mended) << c.value;
	EXPECT_TRUE(PageBackgrounds::IsColor("#abcd"));
	EXPECT_FALSE(PageBackgrounds::IsColor("#abcde"));
	EXPECT_FALSE(PageBackgrounds::IsColor("center"));
	EXPECT_FALSE(PageBackgrounds::IsColor(""));
}

TEST(PageBackgrounds, MendsStyleSheetsAndStyleAttributesOnly)
{
	// A declaration left without a value is removed whole, name included. The selector's quoted
	// string, the unquoted attribute, the paragraph's text and the script only resemble
	// declarations to mend and must come out unchanged.
	std::string page = "<style>.e { background:\n}\n.f{color:red;background-color: nonsense}"
					   ".g{background:#36c center/cover!important}"
					   "@media print{.h{background:linear-gradient(#000,#fff)}}"
					   "a[title='x;background:center/cover']{}</style>"
					   "<div style=\"background: #36c url('a') center / cover; color: #fff\">"
					   "<p style=background:center/cover>background: center / cover</p>"
					   "<script>x = '<div style=\"background:a/b\">'</script>";
	EXPECT_TRUE(PageBackgrounds::Mend(&page));
	EXPECT_EQ(page,
		"<style>.e { }\n.f{color:red;}"
		".g{background: #36c center !important}"
		"@media print{.h{background: #808080}}"
		"a[title='x;background:center/cover']{}</style>"
		"<div style=\"background: #36c url('a') center; color: #fff\">"
		"<p style=background:center/cover>background: center / cover</p>"
		"<script>x = '<div style=\"background:a/b\">'</script>");
	std::string plain = "<p style='background: #fff'>x</p>";
	EXPECT_FALSE(PageBackgrounds::Mend(&plain));
	// Cut short anywhere: no edit reaches past the end.
	std::string cut = "<style>.a{background: #fff / cover";
	PageBackgrounds::Mend(&cut);
	EXPECT_EQ(cut, "<style>.a{background: #fff");
}
