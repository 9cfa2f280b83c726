// The page's media queries, decided as a browser decides them for a light
// screen page of the view's size, and written for the engine.
#include <gtest/gtest.h>

#include <string>

#include "browser/PageMedia.h"

using kit::PageMedia;

// Each list is decided at two widths with the height fixed at 600, so a list that depends on width
// differs between the columns, while one about the medium or the colour scheme gives the same
// answer in both.
TEST(PageMedia, DecidesQueriesAsABrowserDoes)
{
	struct Case {
		const char* list;
		bool at772; // a view of 772 x 600
		bool at400; // and of 400 x 600
	};
	// The limits are inclusive: 400px <= width holds at exactly 400, and width > 772px fails at
	// exactly 772. An em counts as 16 pixels, so 37.5em is 600px. The 400 x 600 view is portrait,
	// and 772 / 600 is about 1.29, short of 16/9.
	const Case cases[] = {
		{"screen and (max-width: 600px)", false, true},
		{"only screen and (min-width: 480px)", true, false},
		{"screen and (max-width:100px)", false, false},
		{"(max-width: 37.5em)", false, true},
		{"only screen and (max-device-width: 480px)", false, true},
		{"print", false, false},
		{"print and (max-width: 600px)", false, false},
		{"all and (min-width: 0)", true, true},
		{"", true, true},
		{"screen, print", true, true},
		{"print, (max-width: 500px)", false, true},
		{"not print", true, true},
		{"not screen and (max-width: 600px)", true, false},
		// What the view is besides its size.
		{"(prefers-color-scheme: dark)", false, false},
		{"(prefers-color-scheme: light)", true, true},
		{"(prefers-reduced-motion: reduce)", false, false},
		{"(hover: hover) and (pointer: fine)", true, true},
		{"(-webkit-min-device-pixel-ratio: 2), (min-resolution: 192dpi)", false, false},
		{"(min-resolution: 1dppx)", true, true},
		{"(orientation: portrait)", false, true},
		{"(min-aspect-ratio: 16/9)", false, false},
		{"(color)", true, true},
		{"(monochrome)", false, false},
		// The newer syntax.
		{"(width <= 600px)", false, true},
		{"(400px <= width <= 700px)", false, true},
		{"(width > 772px)", false, false},
		{"(max-width: 600px) or (min-width: 700px)", true, true},
		{"not (max-width: 600px)", true, false},
		{"((min-width: 500px) and (max-width: 800px))", true, false},
		// Unknown or broken: false, even under "not".
		{"(x-unknown-feature: 1)", false, false},
		{"not (x-unknown-feature)", false, false},
		{"screen and (max-width: 600)", false, false},
		{"(max-width: 600px) and (min-width: 100px) or (color)", false, false},
		{"screen and", false, false},
		{"tv", false, false},
		{"screen and (max-width: 600px", false, false},
		{"@{}", false, false},
		{"(-.;", false, false},
		{"(width > -.5px)", true, true},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(PageMedia::Matches(c.list, 772, 600), c.at772) << c.list;
		EXPECT_EQ(PageMedia::Matches(c.list, 400, 600), c.at400) << c.list;
	}
}

// Evaluate gives one result for each list, in page order, and Apply writes those results back into
// the page's text.
TEST(PageMedia, WritesEachListAsItsResult)
{
	// Four lists count here: the first style's media attribute, its two @media rules, and the last
	// style's attribute. The look-alikes in a CSS string, a CSS comment, a script, a title
	// attribute and the body's text must neither be counted nor changed.
	const std::string page
		= "<html><head><style media=screen>"
		  "a{content:\"@media print{\"} /* @media print { */"
		  "@media /* x */ (max-width: 600px) { p { color: red } }\n"
		  "@MEDIA print{p{color:blue}}</style>"
		  "<script>var s = '<style>@media print {';</script>"
		  "<style media=\"print\">p{}</style></head>"
		  "<body title='<style>@media print {'>@media print { text }</body></html>";
	PageMedia media(page);
	ASSERT_FALSE(media.IsEmpty());
	std::vector<bool> results = media.Evaluate(772, 600);
	EXPECT_EQ(results, (std::vector<bool>{true, false, false, false}));
	// A true list becomes "all" and a false one "not all", replacing the comment before it too,
	// while the rule's keyword keeps its case. The last style's false "print" stays as written.
	EXPECT_EQ(media.Apply(page, results),
		"<html><head><style media=all>"
		"a{content:\"@media print{\"} /* @media print { */"
		"@media not all { p { color: red } }\n"
		"@MEDIA not all {p{color:blue}}</style>"
		"<script>var s = '<style>@media print {';</script>"
		"<style media=\"print\">p{}</style></head>"
		"<body title='<style>@media print {'>@media print { text }</body></html>");
	// Only the second result, for max-width: 600px, changes with the narrower view.
	EXPECT_EQ(media.Evaluate(400, 600), (std::vector<bool>{true, true, false, false}));
	EXPECT_TRUE(PageMedia("<p>@media print { }</p><style>p{}</style>").IsEmpty());
	// A page cut inside a rule or a tag.
	EXPECT_TRUE(PageMedia("<style>@media (max-width: 600px").IsEmpty());
	// An attribute value cut off by the page's end still counts as a list, unlike the @media rule
	// above that never reaches its brace.
	EXPECT_TRUE(PageMedia("<style media='print").Evaluate(772, 600).size() == 1);
}
