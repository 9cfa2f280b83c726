// Plain text mail as the host's HTML page: escaping, flowed paragraphs,
// quote levels and links, checked on the markup the converter makes.
#include <gtest/gtest.h>

#include <string>

#include "host/text_page.h"

namespace {

// Compared byte for byte by body(), so a change to the converter's outer style must be made here
// too. Because of pre-wrap a browser shows newlines and runs of spaces as they stand, which is why
// the expected markup below holds bare "\n" and padded tabs.
const char kOpen[] = "<div style=\"white-space:pre-wrap;font-family:monospace;font-size:14px;"
					 "text-align:left;margin:0 0 1em 0\">";

// The fragment without its outer block, its quote blocks written as "[q]"
// and "[/q]".
std::string body(const std::string& text, bool flowed = false, bool delSp = false)
{
	textpage::Flowed options;
	options.flowed = flowed;
	options.delSp = delSp;
	std::string html = textpage::fragment(text.data(), text.size(), options);
	// These checks can't be ASSERTs, which need a function returning void; after a mismatch the
	// cutting goes on and the caller's comparison fails as well.
	EXPECT_EQ(html.compare(0, strlen(kOpen), kOpen), 0) << html;
	EXPECT_EQ(html.substr(html.size() - 6), "</div>");
	html = html.substr(strlen(kOpen), html.size() - strlen(kOpen) - 6);
	// Swaps the whole opening tag, attributes included, so the tests don't depend on the quote's
	// style. The loop ends because "[q]" doesn't contain what is searched for.
	for (size_t at; (at = html.find("<blockquote")) != std::string::npos;)
		html.replace(at, html.find('>', at) - at + 1, "[q]");
	for (size_t at; (at = html.find("</blockquote>")) != std::string::npos;)
		html.replace(at, 13, "[/q]");
	return html;
}

} // namespace

TEST(TextPage, EscapesEveryByteOfTheText)
{
	// The control character case gives its length, 18, since the NUL would end the string early.
	// Its literals are split because "\x07" followed by "de" would be read as one longer hex
	// escape. Broken UTF-8 gives one U+FFFD for the cut pair E6 97 but three for the surrogate ED
	// A0 80. The tab after three characters (five bytes) becomes five spaces, to column 8;
	// counting bytes would give three.
	const struct {
		std::string text, html;
	} cases[] = {
		{"<b>bold</b> & \"q\" 'a'",
			"<div>&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot; &#39;a&#39;</div>"},
		{std::string("nul\0bell\x07"
					 "del\x7f"
					 "c1\xc2\x85!",
			 18),
			"<div>nul\xef\xbf\xbd"
			"bell\xef\xbf\xbd"
			"del\xef\xbf\xbd"
			"c1\xef\xbf\xbd!</div>"},
		{"bad \xff\xfe \xe6\x97 cut \xed\xa0\x80 surrogate",
			"<div>bad \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd cut "
			"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd "
			"surrogate</div>"},
		{"\xe6\x97\xa5\xe6\x9c\xac caf\xc3\xa9", "<div>\xe6\x97\xa5\xe6\x9c\xac caf\xc3\xa9</div>"},
		// Lines end in CR LF, LF or CR; a form feed breaks the page's line.
		{"one\r\ntwo\rthree\nfour\ffive", "<div>one\ntwo\nthree\nfour\nfive</div>"},
		// Blank lines are blocks of their own; trailing ones are dropped.
		{"a\n\n\nb\n\n", "<div>a</div><div>&#160;</div><div>&#160;</div><div>b</div>"},
		// Tabs to the next stop of eight columns, counted in characters.
		{"a\tb\n\xc3\xa9t\xc3\xa9\tc", "<div>a       b\n\xc3\xa9t\xc3\xa9     c</div>"},
		// A long word may break, a short one never.
		{std::string(40, 'x') + " " + std::string(20, 'y'),
			"<div>" + std::string(32, 'x') + "<wbr>" + std::string(8, 'x') + " "
				+ std::string(20, 'y') + "</div>"},
		{"", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(body(c.text), c.html) << c.text;
}

TEST(TextPage, JoinsFlowedLinesAndDrawsQuoteLevels)
{
	// In flowed text a trailing space joins a line to the next at the same quote depth, and delSp
	// drops that space too: "dampf " and "schiff" give "dampfschiff". The separator "-- " also
	// ends in a space yet is not joined. The grey block it opens runs to the end of the text,
	// around later quotes, and a second separator opens no other.
	const struct {
		const char* name;
		std::string text;
		bool flowed, delSp;
		std::string html;
	} cases[] = {
		{"soft breaks joined, hard ones kept", "one \r\ntwo\r\nthree \r\nfour\r\n", true, false,
			"<div>one two\nthree four</div>"},
		{"delsp takes the space of the break", "Donau\xc2\xad \r\ndampf \r\nschiff\r\n", true, true,
			"<div>Donau\xc2\xad"
			"dampfschiff</div>"},
		{"without format=flowed a trailing space is text", "one \r\ntwo", false, false,
			"<div>one \ntwo</div>"},
		{"space-stuffing undone", " >not a quote\r\n  two spaces", true, false,
			"<div>&gt;not a quote\n two spaces</div>"},
		{"the signature's separator stays a line, and the signature is grey",
			"Ann\r\n-- \r\nAnn Example\r\n> q\r\n-- \r\n", true, false,
			"<div>Ann</div><div style=\"color:#707070\"><div>-- \nAnn Example</div>[q]<div>q</div>"
			"[/q]<div>-- </div></div>"},
		{"a soft line before a deeper quote is not joined", "a \r\n> b", true, false,
			"<div>a </div>[q]<div>b</div>[/q]"},
		{"quote levels, flowed", "Bob wrote:\r\n> you \r\n> said\r\n>> deeper\r\n> back\r\nme",
			true, false,
			"<div>Bob wrote:</div>[q]<div>you said</div>[q]<div>deeper</div>[/q]<div>back</div>[/q]"
			"<div>me</div>"},
		{"quote levels, plain: \"> > \" and \">>\" alike", "> > a\n>> b\n>c\n\n> \nd", false, false,
			"[q][q]<div>a\nb</div>[/q]<div>c</div>[/q]<div>&#160;</div>[q]<div>&#160;</div>[/q]"
			"<div>d</div>"},
		{"quoting past the deepest level drawn at it", std::string(40, '>') + " x", false, false,
			std::string(5 * textpage::kMaxQuoteLevel, '\0')},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string html = body(c.text, c.flowed, c.delSp);
		// A leading NUL marks the case whose quote levels are counted instead of its markup
		// compared. An empty string also reads as NUL at index 0, so a case expecting no output
		// would land here too.
		if (c.html[0] == '\0') {
			size_t levels = 0;
			// The openings are nested, one for each level drawn, so their number is the depth
			// reached by the 40 marks.
			for (size_t at = html.find("[q]"); at != std::string::npos;
				 at = html.find("[q]", at + 1))
				levels++;
			EXPECT_EQ(levels, (size_t)textpage::kMaxQuoteLevel) << html;
		} else
			EXPECT_EQ(html, c.html);
	}
}

TEST(TextPage, MakesWebAndMailAddressesLinks)
{
	// A closing bracket belongs to the address only if it was opened inside it: of the four in
	// "a_(b))))" one stays in the link and three follow it. A final full stop is left outside as
	// well. The address is escaped in both the attribute and the visible text, and an "@" within a
	// web address does not start a mail link.
	const struct {
		std::string text, html;
	} cases[] = {
		{"see https://example.org/a?b=1&c=2.",
			"see <a "
			"href=\"https://example.org/a?b=1&amp;c=2\">https://example.org/a?b=1&amp;c=2</a>."},
		{"(see http://x.example/a_(b)))) [http://y.example/[1]]",
			"(see <a href=\"http://x.example/a_(b)\">http://x.example/a_(b)</a>))) [<a "
			"href=\"http://y.example/[1]\">http://y.example/[1]</a>]"},
		{"(HTTP://Example.org/wiki/A_(b)), <http://x.example/>",
			"(<a href=\"HTTP://Example.org/wiki/A_(b)\">HTTP://Example.org/wiki/A_(b)</a>), &lt;<a "
			"href=\"http://x.example/\">http://x.example/</a>&gt;"},
		{"mail ann.b+list@mail.example.org. or <bob@x.example>",
			"mail <a href=\"mailto:ann.b+list@mail.example.org\">ann.b+list@mail.example.org</a>. "
			"or &lt;<a href=\"mailto:bob@x.example\">bob@x.example</a>&gt;"},
		{"https://user@host.example/p",
			"<a href=\"https://user@host.example/p\">https://user@host."
			"example/p</a>"},
		// Not addresses: no scheme's host, no domain, a scheme inside a word.
		{"http:// a@b @c.d e@f. ftp://x.example xhttp://y.example",
			"http:// a@b @c.d e@f. ftp://x.example xhttp://y.example"},
		// A quote in the address ends it; the attribute stays closed.
		{"http://x.example/\"onclick=x",
			"<a href=\"http://x.example/\">http://x.example/</a>&quot;onclick=x"},
		{"https://example.org/\xe6\x97\xa5\xe6\x9c\xac",
			"<a href=\"https://example.org/\">https://example.org/</a>\xe6\x97\xa5\xe6\x9c\xac"},
	};
	// Each text is a single line, so one block surrounds the expected markup.
	for (const auto& c : cases)
		EXPECT_EQ(body(c.text), "<div>" + c.html + "</div>") << c.text;
}

TEST(TextPage, PageIsUTF8WithAByteOrderMark)
{
	std::string page = textpage::page("<div>x</div>");
	// A byte order mark counts only as the very first bytes, hence the comparison at offset 0,
	// while the other two strings may stand anywhere. The fragment goes into the body as it is,
	// without a second escaping.
	EXPECT_EQ(page.compare(0, 3, "\xef\xbb\xbf"), 0);
	EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
	EXPECT_NE(page.find("<body><div>x</div></body>"), std::string::npos);
}
