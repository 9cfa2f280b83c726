// The page's comments are dropped before the parser sees the text: the
// document it builds must be the one it builds from the whole text, less
// its comment nodes, however the text is cut into pieces.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "browser/PageComments.h"
#include "browser/PageFile.h"
#include "browser/PageText.h"
#include "tests/gumbo_tree.h"

using kit::PageComments;

namespace {

// Tests that comments leave the HTML only where the parser would read them as comments, and that
// streaming gives the same text as one pass. in_pieces sends consecutive slices to Feed and then
// calls Finish, which must come last: a text ending in "<!-" is kept, while one more dash would
// open a comment. The table test compares this with Drop, and the parsed trees with each other.
// The last test expects PageFile::Read to match decoding to UTF-8 followed by Drop.
std::string in_pieces(const std::string& text, size_t piece)
{
	std::string out;
	PageComments comments;
	// The piece must not be zero, or the loop would never advance. The last slice is shortened to
	// what remains, so no read passes the end of the text.
	for (size_t at = 0; at < text.size(); at += piece)
		comments.Feed(text.data() + at, std::min(piece, text.size() - at), &out);
	comments.Finish(&out);
	return out;
}

} // namespace

TEST(PageComments, DropsWhatTheParserReadsAsCommentsAndNothingElse)
{
	// Some real comments are kept because dropping them would change the tree. Without the
	// comment, "&am<!-- x -->p;" would join into the entity "&amp;", "\r" and "\n" would meet and
	// count as one line break, and a newline moved right behind <pre> would be swallowed.
	struct Case {
		const char* text;
		const char* kept;
	} cases[] = {
		{"<p>a<!-- b -->c</p>", "<p>ac</p>"},
		{"<!-- before --><!DOCTYPE html><p>x", "<!DOCTYPE html><p>x"},
		{"a<!---->b<!-->c<!--->d", "abcd"},
		{"a<!-- x --!>b<!-- y --!x -->c", "abc"},
		{"a<!-- x --->b<!-- - -- --- -->c", "abc"},
		{"a<!-- <!-- nested --> b", "a b"},
		{"a<!--!>b-->c", "ac"},
		{"a<!-- unclosed", "a"},
		{"a<!-", "a<!-"},
		{"a<!", "a<!"},
		{"a<", "a<"},
		{"a<!-x <!-- y -->z", "a<!-x <!-- y -->z"}, // a bogus comment to the first ">"
		{"<!DOCTYPE x \"<!--\"> -->y<!--z-->", "<!DOCTYPE x \"<!--\"> -->y"},
		{"<? pi <!-- x --> y", "<? pi <!-- x --> y"},
		{"</ x <!-- y -->z", "</ x <!-- y -->z"},
		// The engine reads "</>" and a tag right after it as text.
		{"a</><!-- x -->b", "a</><!-- x -->b"},
		{"</><!--><t>", "</><!--><t>"},
		{"a < b <!-- c --> d", "a < b  d"},
		{"<a title='<!-- x -->'>t</a><!-- y -->", "<a title='<!-- x -->'>t</a>"},
		{"<a title=\"<!-- x -->\" b=c<!--d>e<!-- f -->", "<a title=\"<!-- x -->\" b=c<!--d>e"},
		{"<a ='<!-- x -->'>y<!-- z -->", "<a ='<!-- x -->'>y"},
		{"<a b'<!-- x -->'>y", "<a b'<!-- x -->'>y"},
		{"<a b = '>' <!-- c -->>d", "<a b = '>' <!-- c -->>d"},
		{"<br/><!-- x --><br /><!-- y -->", "<br/><br />"},
		{"<style>a<!-- b -->c</style><!-- d -->e", "<style>a<!-- b -->c</style>e"},
		{"<STYLE>x</stylex><!-- a --></StYlE ><!-- b -->", "<STYLE>x</stylex><!-- a --></StYlE >"},
		{"<title><!-- a --></title x='<!--'><!-- b -->", "<title><!-- a --></title x='<!--'>"},
		{"<textarea/><!-- a --></textarea><!-- b -->", "<textarea/><!-- a --></textarea>"},
		{"<xmp><!--</xmp>--><!-- x -->", "<xmp><!--</xmp>-->"},
		{"<iframe><!-- a --></iframe><noembed><!-- b --></noembed><noframes><!-- c "
		 "--></noframes>",
			"<iframe><!-- a --></iframe><noembed><!-- b --></noembed><noframes><!-- c "
			"--></noframes>"},
		{"<plaintext><!-- a --></plaintext><!-- b -->",
			"<plaintext><!-- a --></plaintext><!-- b -->"},
		{"<!-- a --><script><!--<script></script>--></script><!-- b -->",
			"<script><!--<script></script>--></script><!-- b -->"},
		{"<select><style><a title='</style><!-- y -->'>",
			"<select><style><a title='</style><!-- y -->'>"},
		{"<svg><style><a title='</style><!-- y -->'>",
			"<svg><style><a title='</style><!-- y -->'>"},
		{"<math><![CDATA[ <!-- x --> ]]>", "<math><![CDATA[ <!-- x --> ]]>"},
		{"<![CDATA[ > <a title=']]>' <!-- x -->'>", "<![CDATA[ > <a title=']]>' <!-- x -->'>"},
		{"<![CDAT <!-- x -->y", "<![CDAT <!-- x -->y"},
		{"<template><style></style></template><!-- x -->",
			"<template><style></style></template><!-- x -->"},
		{"<noscript><!-- x --></noscript>", "<noscript><!-- x --></noscript>"},
		{"<frameset><!-- x -->", "<frameset><!-- x -->"},
		{"<table><tr><!-- a --><td>x<!-- b -->y</td> <!-- c --> z</tr></table>",
			"<table><tr><td>x<!-- b -->y</td> <!-- c --> z</tr></table>"},
		{"<table> <!-- a --> x</table>", "<table> <!-- a --> x</table>"},
		{"<table><!-- a --><!-- b --> x<!-- c --></table>", "<table> x<!-- c --></table>"},
		{"<p>caf\xc3\xa9<!-- \xe2\x82\xac -->\xe2\x82\xac</p>", "<p>caf\xc3\xa9\xe2\x82\xac</p>"},
		{"<htmlx><!-- x --><tablex> a <!-- y --> b", "<htmlx><tablex> a  b"},
		{"</p a='<!--'><!-- x -->", "</p a='<!--'>"},
		{"a<<!-- x -->b <<!--<s-->cript>", "a<<!-- x -->b <<!--<s-->cript>"},
		{"&am<!-- x -->p; &#3<!-- x -->8; &amp;<!-- x -->x &a b<!-- x -->c",
			"&am<!-- x -->p; &#3<!-- x -->8; &amp;x &a bc"},
		{"a\r<!-- x -->\nb\n<!-- y -->\n", "a\r<!-- x -->\nb\n\n"},
		{"<pre><!-- x -->\nb<!-- y --></pre><listing><!-- z -->\n",
			"<pre><!-- x -->\nb</pre><listing><!-- z -->\n"},
	};
	for (const Case& c : cases) {
		std::string text = c.text;
		std::string kept = PageComments::Drop(text);
		EXPECT_EQ(kept, c.kept) << text;
		// The original still holds comments that the kept text lacks, so the trees can match only
		// if the dump leaves comment nodes out and joins the text on either side of them.
		EXPECT_EQ(gumbotree::tree(kept), gumbotree::tree(text)) << text;
		// Lengths run from single bytes, which split every delimiter, up to the whole text in one
		// Feed. The assertion ends the test at the first mismatch, rather than reporting it again
		// for each further length.
		for (size_t piece = 1; piece <= text.size(); piece++)
			ASSERT_EQ(in_pieces(text, piece), kept) << text << " in pieces of " << piece;
	}
}

TEST(PageComments, ALongCommentCostsNothingOnTheWayOut)
{
	// The dashes followed by "!" almost close the comment, but the "-" after the "!" keeps it open
	// until the final "-->". At 4096 bytes a piece, the megabyte of x alone spans about 256
	// pieces.
	std::string text = "<html><body><p>A part.</p><!--" + std::string(1 << 20, 'x')
		+ std::string(1000, '-') + "!-->" + "</body></html>\n";
	std::string kept = in_pieces(text, 4096);
	EXPECT_EQ(kept, "<html><body><p>A part.</p></body></html>\n");
	EXPECT_EQ(gumbotree::tree(kept), gumbotree::tree(text));
}

TEST(PageFile, ReadsAFileAsTheWholePageWouldBeRead)
{
	// Sequences of every length, ill-formed ones and NULs fall across the
	// reader's windows at every offset; a comment spans several of them.
	std::string mixed;
	// Each round adds 30 bytes plus zero to four y's, so the sequences drift against any fixed
	// window size. Ill-formed are the cut "\xe2\x82", the lone "\xc3", the encoded surrogate
	// "\xed\xa0\x80" and the stray "\x80".
	for (int i = 0; mixed.size() < (700u << 10); i++) {
		mixed += "caf\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80 \xe2\x82 \xc3<b>\xed\xa0\x80</b>\x80";
		// The NUL is added as a counted string, since appending a plain literal would stop at it.
		mixed += std::string(1, '\0') + std::string(i % 5, 'y');
	}
	// The mixed text contains no dashes, so nothing inside can close the comment before the "-->"
	// added here.
	std::string comment = "<!--" + mixed.substr(0, 600 << 10) + "-->";
	// Only well-formed UTF-8 goes in here, so in the late Latin-1 case the "\xe9" after some 600
	// KiB is the first byte to show that the text is not UTF-8.
	std::string valid;
	for (int i = 0; valid.size() < (600u << 10); i++)
		valid += std::string(i % 3, 'v') + "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80<!-- c -->";
	struct Case {
		const char* name;
		std::string bytes;
	} cases[] = {
		{"empty", ""},
		{"UTF-8", "<meta charset=utf-8><p>" + mixed + comment + mixed + "</p>"},
		{"no declaration, ill-formed", "<p>" + mixed + comment + mixed + "</p>"},
		// Windows-1252 shows only past the first windows: read again.
		{"no declaration, Latin-1 late",
			"<p>" + valid + "<!-- x -->caf\xe9" + std::string(300 << 10, 'z')},
		{"valid UTF-8", "<p>" + valid + "<!--" + std::string(300 << 10, 'x') + "-->" + valid},
		{"UTF-8 with a mark", "\xef\xbb\xbf<p>" + comment + "\xe2\x82\xac</p>"},
		{"cut in a sequence", "<meta charset=utf-8>" + mixed + "\xf0\x9f\x98"},
		{"no declaration, cut in a sequence", valid + "\xf0\x9f\x98"},
		{"Windows-1252",
			"<meta charset=windows-1252><p>caf\xe9<!-- \x80 -->\x80" + std::string(300 << 10, 'z')},
		{"UTF-16", std::string("\xff\xfe<\0p\0>\0<\0!\0-\0-\0 \0-\0-\0>\0a\0", 22)},
	};
	for (const Case& c : cases) {
		// mkstemp writes the chosen name over the X's, so each round needs a fresh, writable
		// array.
		char path[] = "/tmp/page-file.XXXXXX";
		int fd = mkstemp(path);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), (ssize_t)c.bytes.size());
		// Writing left the offset at the end of the file; it goes back to the start for the reader
		// to find the bytes.
		ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
		std::string text;
		size_t read = 0;
		EXPECT_EQ(kit::PageFile::Read(fd, c.bytes.size(), &text, &read), B_OK) << c.name;
		close(fd);
		unlink(path);
		// The count is of the file's bytes, not of the text produced, which is shorter wherever
		// comments were dropped.
		EXPECT_EQ(read, c.bytes.size()) << c.name;
		// Comparing inside EXPECT_TRUE makes a failure print the case's name instead of two texts
		// that can exceed a megabyte.
		EXPECT_TRUE(
			text == PageComments::Drop(kit::PageText::ToUTF8(c.bytes.data(), c.bytes.size())))
			<< c.name;
	}
}
