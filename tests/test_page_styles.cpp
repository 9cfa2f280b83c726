// The page's style text rewritten before the engine reads it: colours in
// forms litehtml 0.6 draws rightly, attribute selectors it matches rightly
// (or not at all), chains of combinators that would make matching explode
// dropped, and style elements and attributes found as the HTML tokenizer
// finds them. A few pages show that the rewritten page draws right.
#include <gtest/gtest.h>

#include <string>

#include <Message.h>
#include <Messenger.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "browser/PageStyles.h"
#include "tests/support/shown_page.h"
#include "tests/support/test_env.h"

using kit::PageStyles;

namespace {

struct Case {
	const char* in;
	const char* out;
};

void expect_stable(const std::string& in, const std::string& out)
{
	EXPECT_EQ(PageStyles::Sheet(out), out) << "rewriting again changes " << in;
	EXPECT_LE(out.size(), PageStyles::kMaxGrowth * in.size() + 16) << in;
}

} // namespace

TEST(PageStyles, WritesColoursAsTheEngineReadsThem)
{
	const Case cases[] = {
		// Alpha in hex: opaque becomes six digits, translucent rgba().
		{"color:#00233cff", "color:#00233c"},
		{"background-color:#FFFFFFFF", "background-color:#ffffff"},
		{"background-color:#ff000080", "background-color:rgba(255,0,0,0.502)"},
		{"color:#f008", "color:rgba(255,0,0,0.533)"},
		{"color:#0000", "color:rgba(0,0,0,0)"},
		{"border:1px solid #000000ff", "border:1px solid #000000"},
		// Three and six digits, and what is no colour, stay.
		{"color:#abc;background:#A0B0C0", "color:#abc;background:#A0B0C0"},
		{"color:#12345", "color:#12345"},
		{"color:#ggggggff", "color:#ggggggff"},
		{"border:#fffff #fffffffff #abcdx", "border:#fffff #fffffffff #abcdx"},
		// rgb() and hsl() in any syntax the engine does not read.
		{"color:rgb(100%,0%,50%)", "color:rgb(255,0,128)"},
		{"color:RGB(255,0,0)", "color:rgb(255,0,0)"},
		{"color:rgb(255 0 0 / 50%)", "color:rgba(255,0,0,0.5)"},
		{"color:rgba(255,0,0,50%)", "color:rgba(255,0,0,0.5)"},
		{"color:rgba(0, 0, 0, .25)", "color:rgba(0,0,0,0.25)"},
		{"color:rgb(300,-5,127.6)", "color:rgb(255,0,128)"},
		{"color:rgba(1,2,3,1)", "color:rgb(1,2,3)"},
		{"color:hsl(120,100%,25%)", "color:rgb(0,128,0)"},
		{"color:hsla(0deg 100% 50% / 0.5)", "color:rgba(255,0,0,0.5)"},
		{"color:hsl(0.5turn,100%,50%)", "color:rgb(0,255,255)"},
		// Malformed functions are left for the engine as they are.
		{"color:rgb(1,2)", "color:rgb(1,2)"},
		{"color:rgb(1 2,3)", "color:rgb(1 2,3)"},
		{"color:rgb(var(--x))", "color:rgb(var(--x))"},
		// Names it lacks or has wrong; others are left alone.
		{"color:RebeccaPurple", "color:#663399"},
		{"color:mediumpurple", "color:#9370db"},
		{"color:transparent;background:red", "color:transparent;background:red"},
		// Strings, comments and urls hold no colours.
		{"background:url(#ff000080)", "background:url(#ff000080)"},
		{"background:url('a#ff000080.png') #ff0000ff", "background:url('a#ff000080.png') #ff0000"},
		{"content:\"#ff000080\"/* #f008 */", "content:\"#ff000080\"/* #f008 */"},
		// Inside other functions, colours are still colours.
		{"background:linear-gradient(#ff000080,#fff)",
			"background:linear-gradient(rgba(255,0,0,0.502),#fff)"},
		// Colours side by side stay apart.
		{"color:#f00f#f00f", "color:#ff0000#ff0000"},
		{"color:hsl(0,100%,50%)hsl(0,100%,50%)x", "color:rgb(255,0,0)rgb(255,0,0)x"},
		// The engine reads "none" after a colour as black.
		{"background:#ffffff none", "background:#ffffff "},
		{"background: none", "background: none"},
		{"background:rgb(0 0 none 0)", "background:rgb(0 0 none 0)"},
		{"BACKGROUND:none #ffffffff !important", "BACKGROUND: #ffffff !important"},
		{"background-image:none", "background-image:none"},
	};
	for (const Case& c : cases) {
		std::string out = PageStyles::Declarations(c.in);
		EXPECT_EQ(out, c.out) << c.in;
		EXPECT_EQ(PageStyles::Declarations(out), out) << c.in;
		// The same in a rule of a sheet.
		std::string rule = std::string("p{") + c.in + "}";
		EXPECT_EQ(PageStyles::Sheet(rule), std::string("p{") + c.out + "}") << c.in;
	}
}

TEST(PageStyles, WritesAttributeSelectorsTheEngineMatchesRightly)
{
	const Case cases[] = {
		// The engine's [class=v] matches every element with a class.
		{"td[class=\"mobile-hide\"]{display:none}", "td.mobile-hide{display:none}"},
		{"td[class=mobile-hide]{display:none}", "td.mobile-hide{display:none}"},
		{"td[class = 'a  b' ]{x:y}", "td.a.b{x:y}"},
		{"[CLASS~=\"x\"]{x:y}", ".x{x:y}"},
		{"td[class~=\"a b\"]{x:y}", ""},
		{"td[class=\"\"]{x:y}", ""},
		{"td[class=\"a.b\"]{x:y}", ""},
		// A line break ends a CSS string unclosed: no value to test.
		{"[s=\"\n\"\n]{x:y}", ""},
		{"div[id=\"main\"]{x:y}", "div#main{x:y}"},
		{"div[id=\"a b\"]{x:y}", "div[id=\"a b\"]{x:y}"},
		// Tests it gets right stay (quotes added).
		{"table[border=0]{x:y}", "table[border=\"0\"]{x:y}"},
		{"td[align=\"center\"]{x:y}", "td[align=\"center\"]{x:y}"},
		{"a[href^=\"http\"]{x:y}", "a[href^=\"http\"]{x:y}"},
		{"[class*=col-]{x:y}", "[class*=\"col-\"]{x:y}"},
		{"[class^=\"col\"]{x:y}", "[class^=\"col\"]{x:y}"},
		{"input[type=hidden], [hidden]{x:y}", "input[type=\"hidden\"], [hidden]{x:y}"},
		// "~=" tests a substring, "$=" and "|=" the start: only equality
		// is left of them.
		{"[title~=a]{x:y}", "[title=\"a\"]{x:y}"},
		{"[title$=\"a\"]{x:y}", "[title=\"a\"]{x:y}"},
		{"[lang|=en]{x:y}", "[lang=\"en\"]{x:y}"},
		{"[class$=\"a\"]{x:y}", ""},
		{"[class|=\"a\"]{x:y}", ""},
		{"[title^=\"\"]{x:y}", ""},
		{"[title=\"\"]{x:y}", "[title=\"\"]{x:y}"},
		{"[title=\"a\" i]{x:y}", "[title=\"a\"]{x:y}"},
		// What cannot be read here is dropped from its list, not the rest.
		{"p, td[class=\"a\\\"b\"], [ns|x=y], h1{x:y}", "p, h1{x:y}"},
		{"[class$=a]{x:y} p{x:y}", " p{x:y}"},
		{"[x=\"a]\"]{x:y}", "[x=\"a]\"]{x:y}"},
		{"p, @media x, .a\\:b, & p{x:y}", "p{x:y}"},
		// Inside group rules too; other at-rules are passed on whole.
		{"@media (max-width:600px){td[class=\"x\"]{display:none}}",
			"@media (max-width:600px){td.x{display:none}}"},
		{"@font-face{font-family:x;src:url(a[class=b])}",
			"@font-face{font-family:x;src:url(a[class=b])}"},
		{"@import url(x.css);p[class=a]{x:y}", "@import url(x.css);p.a{x:y}"},
		{"<!-- p[class=a]{x:y} -->", "<!-- p.a{x:y} -->"},
		// Pseudo-classes and their arguments stay.
		{"a:not([class=x]):hover{x:y}", "a:not([class=x]):hover{x:y}"},
		{"li:nth-child(2n+1){x:y}", "li:nth-child(2n+1){x:y}"},
	};
	for (const Case& c : cases) {
		std::string out = PageStyles::Sheet(c.in);
		EXPECT_EQ(out, c.out) << c.in;
		expect_stable(c.in, out);
	}
}

TEST(PageStyles, DropsChainsOfCombinatorsThatMakeMatchingExplode)
{
	const Case cases[] = {
		// Real mail's rules stay.
		{"table.body .container .header .columns th{x:y}",
			"table.body .container .header .columns th{x:y}"},
		{".a * span{x:y}", ".a * span{x:y}"},
		{"div > * > * > * > span{x:y}", "div > * > * > * > span{x:y}"},
		{"a ~ b ~ c{x:y}", "a ~ b ~ c{x:y}"},
		// Over 100 nested divs these took seconds to minutes.
		{".nomatch * * * * * span{x:y}", ""},
		{".nomatch * * span{x:y}", ""},
		{"a b c d e f{x:y}", ""},
		{"* ~ * ~ * span{x:y}", ""},
		{":first-child :first-child :first-child p{x:y}", ""},
		{"p, .nomatch * * * span, h1{x:y}", "p, h1{x:y}"},
	};
	for (const Case& c : cases) {
		std::string out = PageStyles::Sheet(c.in);
		EXPECT_EQ(out, c.out) << c.in;
		expect_stable(c.in, out);
	}
}

TEST(PageStyles, FindsStyleTextAsTheTokenizerDoes)
{
	const Case cases[] = {
		{"<style>p[class=a]{color:#f00f}</style><p style=\"color:#0f0f\">x</p>",
			"<style>p.a{color:#ff0000}</style><p style=\"color:#00ff00\">x</p>"},
		{"<STYLE type=text/css>p{color:#f00f}</STYLE >",
			"<STYLE type=text/css>p{color:#ff0000}</STYLE >"},
		{"<p STYLE='color:#f00f' title=\"style=color:#f00f\">",
			"<p STYLE='color:#ff0000' title=\"style=color:#f00f\">"},
		{"<p style=color:#f00f>", "<p style=color:#ff0000>"},
		// Not a style element: a comment, script, a title, an attribute.
		{"<!-- <style>p{color:#f00f}</style> --><p>", "<!-- <style>p{color:#f00f}</style> --><p>"},
		{"<script>x='<style>p{color:#f00f}</style>'</script>",
			"<script>x='<style>p{color:#f00f}</style>'</script>"},
		{"<title><style>p{color:#f00f}</style></title>",
			"<title><style>p{color:#f00f}</style></title>"},
		{"<a title='<style>p{color:#f00f}'>", "<a title='<style>p{color:#f00f}'>"},
		{"<!doctype html><style>", "<!doctype html><style>"},
		{"</p style=color:#f00f>", "</p style=color:#f00f>"},
		{"<stylex>p{color:#f00f}</stylex>", "<stylex>p{color:#f00f}</stylex>"},
		// A style element's text runs to its own end tag only.
		{"<style>p{color:#f00f}</styles></style>p{color:#f00f}",
			"<style>p{color:#ff0000}</styles></style>p{color:#f00f}"},
		{"<style>p{color:#f00f}", "<style>p{color:#ff0000}"},
		{"<style><[class$=a]{}/style>", "<style>< /style>"},
		{"<p>a</p style=\"color:#f00f\">", "<p>a</p style=\"color:#f00f\">"},
		{"<p style=\"color:#f00f", "<p style=\"color:#ff0000"},
		{"a < b <", "a < b <"},
	};
	for (const Case& c : cases) {
		std::string out = PageStyles::Page(c.in);
		EXPECT_EQ(out, c.out) << c.in;
		EXPECT_EQ(PageStyles::Page(out), out) << c.in;
	}
}

namespace {

void expect_near(rgb_color got, rgb_color want, const char* what)
{
	EXPECT_TRUE(abs(got.red - want.red) < 4 && abs(got.green - want.green) < 4
		&& abs(got.blue - want.blue) < 4)
		<< what << ": " << (int)got.red << "," << (int)got.green << "," << (int)got.blue;
}

} // namespace

TEST(PageStyles, RewrittenPagesDrawAsABrowserDoes)
{
	// MJML's colours, a phone rule written with an attribute selector and
	// a hostile chain of combinators over deep nesting, in one page.
	std::string deep;
	for (int i = 0; i < 100; i++)
		deep += "<div>";
	deep += "<span>deep</span>";
	for (int i = 0; i < 100; i++)
		deep += "</div>";
	testenv::ShownPage page(
		"<html><head><style>"
		"td[class=\"hide\"]{display:none}"
		".nomatch * * * * * span{color:red}"
		".tint{background:#0000ff80;height:20px}"
		"</style></head><body style=\"margin:0;background-color:#ffffffff\">"
		"<div style=\"background-color:#00ff00ff;height:20px\"></div>"
		"<div class=tint></div>"
		"<table cellspacing=0 cellpadding=0><tr>"
		"<td class=hide style=\"width:40px;height:20px;background:#f00\"></td>"
		"<td class=show style=\"width:40px;height:20px;background:rgb(0 0 100%)\"></td>"
		"</tr></table>"
		+ deep + "</body></html>");
	expect_near(page.At(10, 10), {0, 255, 0, 255}, "opaque eight digits");
	expect_near(page.At(10, 30), {127, 127, 255, 255}, "translucent over white");
	expect_near(page.At(10, 50), {0, 0, 255, 255}, "the classed cell not hidden");
	expect_near(page.At(300, 50), {255, 255, 255, 255}, "the body's opaque white");
}
