// The page's pieces that read outside bytes: the encoding of its text, the
// bound on its layout work, and the pictures it carries as data: URLs.
#include <gtest/gtest.h>

#include <png.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include <string>
#include <vector>

#include "browser/PageBudget.h"
#include "browser/PageImage.h"
#include "browser/PageText.h"
#include "tests/gumbo_tree.h"

using kit::PageBudget;
using kit::PageImage;
using kit::PageText;

namespace {

std::string repeat(const std::string& text, int times)
{
	std::string result;
	for (int i = 0; i < times; i++)
		result += text;
	return result;
}

std::string base64(const std::string& bytes)
{
	static const char kDigits[]
		= "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string out;
	size_t i = 0;
	for (; i + 2 < bytes.size(); i += 3) {
		uint32_t v = (uint8_t)bytes[i] << 16 | (uint8_t)bytes[i + 1] << 8 | (uint8_t)bytes[i + 2];
		for (int s = 18; s >= 0; s -= 6)
			out += kDigits[(v >> s) & 63];
	}
	if (i + 1 == bytes.size()) {
		uint32_t v = (uint8_t)bytes[i] << 16;
		out += std::string(1, kDigits[v >> 18]) + kDigits[(v >> 12) & 63] + "==";
	} else if (i + 2 == bytes.size()) {
		uint32_t v = (uint8_t)bytes[i] << 16 | (uint8_t)bytes[i + 1] << 8;
		out += std::string(1, kDigits[v >> 18]) + kDigits[(v >> 12) & 63] + kDigits[(v >> 6) & 63]
			+ "=";
	}
	return out;
}

// A PNG of one colour, written by libpng.
std::string png_of(int width, int height, const uint8_t rgba[4])
{
	std::vector<uint8_t> pixels((size_t)width * height * 4);
	for (size_t i = 0; i < pixels.size(); i += 4)
		memcpy(&pixels[i], rgba, 4);
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = width;
	image.height = height;
	image.format = PNG_FORMAT_RGBA;
	png_alloc_size_t size = 0;
	png_image_write_to_memory(&image, NULL, &size, 0, pixels.data(), 0, NULL);
	std::string bytes(size, '\0');
	EXPECT_TRUE(png_image_write_to_memory(&image, &bytes[0], &size, 0, pixels.data(), 0, NULL));
	bytes.resize(size);
	return bytes;
}

uint32_t crc32_of(const std::string& bytes)
{
	uint32_t crc = 0xffffffff;
	for (unsigned char c : bytes) {
		crc ^= c;
		for (int k = 0; k < 8; k++)
			crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
	}
	return ~crc;
}

void put_be32(std::string* bytes, size_t at, uint32_t value)
{
	for (int i = 0; i < 4; i++)
		(*bytes)[at + i] = (char)(value >> (24 - 8 * i));
}

// A small PNG whose header claims a huge picture: the classic bomb.
std::string png_claiming(uint32_t width, uint32_t height)
{
	const uint8_t white[4] = {255, 255, 255, 255};
	std::string bytes = png_of(1, 1, white);
	put_be32(&bytes, 16, width);
	put_be32(&bytes, 20, height);
	put_be32(&bytes, 29, crc32_of(bytes.substr(12, 17)));
	return bytes;
}

// A progressive JPEG of a grey square, its last scan repeated: the decoder
// takes each copy as one more pass over the whole picture.
std::string jpeg_with_scans(int extraScans)
{
	const int side = 64;
	std::vector<uint8_t> grey((size_t)side * side, 128);
	jpeg_compress_struct info;
	jpeg_error_mgr error;
	info.err = jpeg_std_error(&error);
	jpeg_create_compress(&info);
	unsigned char* out = NULL;
	unsigned long size = 0;
	jpeg_mem_dest(&info, &out, &size);
	info.image_width = side;
	info.image_height = side;
	info.input_components = 1;
	info.in_color_space = JCS_GRAYSCALE;
	jpeg_set_defaults(&info);
	jpeg_simple_progression(&info);
	jpeg_start_compress(&info, TRUE);
	while (info.next_scanline < info.image_height) {
		JSAMPROW row = &grey[(size_t)info.next_scanline * side];
		jpeg_write_scanlines(&info, &row, 1);
	}
	jpeg_finish_compress(&info);
	jpeg_destroy_compress(&info);
	std::string bytes((const char*)out, size);
	free(out);
	size_t lastScan = bytes.rfind("\xff\xda");
	size_t end = bytes.size() - 2; // the end-of-image marker
	std::string scan = bytes.substr(lastScan, end - lastScan);
	std::string more;
	for (int i = 0; i < extraScans; i++)
		more += scan;
	return bytes.insert(end, more);
}

const char kJPEG[] = "/9j/4AAQSkZJRgABAQAAAQABAAD/"
					 "2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQC"
					 "gwSExIQEw8QEBD/"
					 "2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE"
					 "BAQEBAQEBAQEBD/wAARCAADAAQDAREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACP/"
					 "EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAVAQEBAAAAAAAAAAAAAAAAAAAHCf/"
					 "EABQRAQAAAAAAAAAAAAAAAAAAAAD/2gAMAwEAAhEDEQA/ADoDFU3/2Q==";
// Two frames of 3 x 2: green, then blue.
const char kGIF[]
	= "R0lGODlhAwACAPAAAAD/AAAAACH5BAAAAAAAIf8LTkVUU0NBUEUyLjADAQAAACwAAAAAAwACAAACAoRf"
	  "ACH5BAAAAAAALAAAAAADAAIAgAAA/wAAAAIChF8AOw==";

} // namespace

TEST(PageText, FindsTheEncodingAndMakesUTF8)
{
	const struct {
		const char* name;
		std::string bytes;
		const char* encoding;
		std::string text;
	} cases[] = {
		{"no declaration, UTF-8 bytes", "<p>caf\xc3\xa9</p>", "UTF-8", "<p>caf\xc3\xa9</p>"},
		{"no declaration, Latin-1 bytes", "<p>caf\xe9 \x80</p>", "WINDOWS-1252",
			"<p>caf\xc3\xa9 \xe2\x82\xac</p>"},
		{"no declaration, one stray byte at the end", "<p>caf\xc3\xa9 \xe9", "WINDOWS-1252",
			"<p>caf\xc3\x83\xc2\xa9 \xc3\xa9"},
		{"no declaration, a sequence cut by the end", "caf\xc3\xa9\xe2\x82", "WINDOWS-1252",
			"caf\xc3\x83\xc2\xa9\xc3\xa2\xe2\x80\x9a"},
		{"UTF-8 mark", "\xef\xbb\xbf<p>\xc3\xa9</p>", "UTF-8", "<p>\xc3\xa9</p>"},
		{"UTF-8 mark, Latin-1 bytes", "\xef\xbb\xbf<p>\xe9</p>", "UTF-8", "<p>\xef\xbf\xbd</p>"},
		{"UTF-16LE mark", std::string("\xff\xfe<\0p\0>\0\xe9\0", 10), "UTF-16LE", "<p>\xc3\xa9"},
		{"UTF-16BE mark", std::string("\xfe\xff\0<\0p\0>\0\xe9", 10), "UTF-16BE", "<p>\xc3\xa9"},
		{"meta charset", "<meta charset=\"ISO-8859-1\"><p>caf\xe9</p>", "WINDOWS-1252",
			"<meta charset=\"ISO-8859-1\"><p>caf\xc3\xa9</p>"},
		{"meta charset over UTF-8 bytes", "<meta charset=windows-1252>\xc3\xa9", "WINDOWS-1252",
			"<meta charset=windows-1252>\xc3\x83\xc2\xa9"},
		{"http-equiv",
			"<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=windows-1252'>\x80",
			"WINDOWS-1252",
			"<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=windows-1252'>"
			"\xe2\x82\xac"},
		{"content without http-equiv", "<meta content='text/html; charset=koi8-r'>\xc1",
			"WINDOWS-1252", "<meta content='text/html; charset=koi8-r'>\xc3\x81"},
		{"KOI8-R", "<meta charset=koi8-r>\xc1", "KOI8-R", "<meta charset=koi8-r>\xd0\xb0"},
		{"mark before meta", "\xef\xbb\xbf<meta charset=iso-8859-1>\xc3\xa9", "UTF-8",
			"<meta charset=iso-8859-1>\xc3\xa9"},
		{"meta in a comment", "<!-- <meta charset=koi8-r> --><p>\xc3\xa9", "UTF-8",
			"<!-- <meta charset=koi8-r> --><p>\xc3\xa9"},
		{"unknown label, UTF-8 bytes", "<meta charset=no-such-thing>\xc3\xa9", "UTF-8",
			"<meta charset=no-such-thing>\xc3\xa9"},
		{"unknown label, Latin-1 bytes", "<meta charset=no-such-thing>caf\xe9", "WINDOWS-1252",
			"<meta charset=no-such-thing>caf\xc3\xa9"},
		{"unknown http-equiv label, Latin-1 bytes",
			"<meta http-equiv=content-type content='text/html; charset=x-nothing'>\xe9",
			"WINDOWS-1252",
			"<meta http-equiv=content-type content='text/html; charset=x-nothing'>\xc3\xa9"},
		{"UTF-16 in meta is UTF-8", "<meta charset=utf-16>\xc3\xa9", "UTF-8",
			"<meta charset=utf-16>\xc3\xa9"},
		{"meta too late", repeat(" ", 1024) + "<meta charset=koi8-r>\xc1", "WINDOWS-1252",
			repeat(" ", 1024) + "<meta charset=koi8-r>\xc3\x81"},
		{"ill-formed UTF-8",
			"<meta charset=utf-8>a\xff"
			"b\xc3(\xe2\x82"
			"c\xed\xa0\x80",
			"UTF-8",
			"<meta charset=utf-8>a\xef\xbf\xbd"
			"b\xef\xbf\xbd(\xef\xbf\xbd"
			"c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
		{"NUL", std::string("a\0b", 3), "UTF-8",
			"a\xef\xbf\xbd"
			"b"},
		{"cut sequence at the end", "<meta charset=shift_jis>\x82", "SHIFT_JIS",
			"<meta charset=shift_jis>\xef\xbf\xbd"},
		{"bad byte in Shift_JIS", "<meta charset=shift_jis>\x82\xa0\xffx", "SHIFT_JIS",
			"<meta charset=shift_jis>\xe3\x81\x82\xef\xbf\xbdx"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string encoding;
		EXPECT_EQ(PageText::ToUTF8(c.bytes.data(), c.bytes.size(), &encoding), c.text);
		EXPECT_EQ(encoding, c.encoding);
	}
}

// Rows of three and two cells, each holding such a table, depth deep: each
// cell is laid out at many widths.
std::string columns(int depth)
{
	if (depth == 0)
		return repeat("word ", 10);
	std::string cell = "<td>" + columns(depth - 1) + "</td>";
	return "<table><tr>" + repeat(cell, 3) + "</tr><tr>" + repeat(cell, 2) + "</tr></table>";
}

TEST(PageBudget, CutsOnlyPagesPastItsBounds)
{
	std::string deep = repeat("<div>", 200) + "x";
	std::string tables = repeat("<table><tr><td>", 30) + repeat("word ", 10);
	// Mail nests tables 10 to 20 deep, many cells a level.
	std::string mail = repeat("<table width=100%><tr><td>x</td><td>", 20) + repeat("word ", 400)
		+ repeat("</td></tr></table>", 20) + "<p>Unsubscribe</p>";
	const struct {
		const char* name;
		std::string page;
		PageBudget::Limit limit;
	} cases[] = {
		{"a small page", "<html><body><p>Hello <b>you</b></p></body></html>", PageBudget::kWhole},
		{"paragraphs never closed", repeat("<p>text", 5000), PageBudget::kWhole},
		{"list items never closed", "<ul>" + repeat("<li>item", 5000), PageBudget::kWhole},
		{"rows and cells never closed", "<table>" + repeat("<tr><td>a<td>b", 3000),
			PageBudget::kWhole},
		{"closed divs", repeat("<div>x</div>", 5000), PageBudget::kWhole},
		{"tags in a comment", "<!--" + repeat("<div>", 500) + "-->x", PageBudget::kWhole},
		{"tags in a script", "<script>" + repeat("<div>", 500) + "</script>x", PageBudget::kWhole},
		{"a quoted >", "<p title='a>b'>" + repeat("<div>", 100), PageBudget::kWhole},
		{"tables 20 deep", mail, PageBudget::kWhole},
		{"a doctype, foreign content, raw text and escapes",
			"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"x.dtd\"><title>a&amp;"
			"&lt;b</title><style>p>b{color:red}</style><pre>\n\nx</pre><p title='\"&amp;'>a&lt;"
			"b<br>c<svg viewBox='0 0 1 1'><path d='M0'/><foreignObject><b>x</b></foreignObject>"
			"</svg><math><mi>x</mi></math><textarea>\n<b></textarea><noscript><b>x</b></noscript>"
			"<table>a<tr><td>b</table>",
			PageBudget::kWhole},
		{"a repeated attribute, a vertical tab in a tag's name",
			"<d \" \" \">x<p\v>y<p>z<DIV Class=a>w</DIV>", PageBudget::kWhole},
		{"nested too deeply", deep, PageBudget::kTooDeep},
		{"unclosed formatting", repeat("<b><i><font color=red>", 100), PageBudget::kTooDeep},
		{"tables in tables", tables, PageBudget::kTooMuchWork},
		{"a long table", "<table>" + repeat("<tr><td>row</td><td>12345</td></tr>", 40000),
			PageBudget::kTooMuchWork},
		{"tables of columns in tables of columns", columns(6), PageBudget::kTooMuchWork},
		{"pictures floated", repeat("<img align=left><img align=RIGHT>", 300), PageBudget::kWhole},
		{"floats by the thousand", repeat("<div style='Float : left'>x</div>", 3000),
			PageBudget::kTooMuchWork},
		{"the same not floated", repeat("<div style='float: none'>x</div>", 3000),
			PageBudget::kWhole},
		{"a comment the tokenizer ends at once, then divs",
			"<script></script><!-->" + repeat("<div>", 20000), PageBudget::kTooDeep},
		{"the same in a table", "<table>a<!-->" + repeat("<div>", 20000), PageBudget::kTooDeep},
		{"a comment the tokenizer ends at once, then paragraphs",
			"<!-->" + repeat("<p>word", 200000), PageBudget::kTooMuchWork},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string page = c.page;
		EXPECT_EQ(PageBudget::Fit(&page), c.limit);
		// The engine's parser reads back the tree that was measured, and
		// what was kept of a page cut is within every bound.
		if (c.limit == PageBudget::kWhole) {
			EXPECT_EQ(gumbotree::tree(page), gumbotree::tree(c.page));
		}
		EXPECT_LE(gumbotree::depth(page), PageBudget::kMaxDepth);
		std::string again = page;
		EXPECT_EQ(PageBudget::Fit(&again), PageBudget::kWhole);
		EXPECT_EQ(gumbotree::tree(again), gumbotree::tree(page));
	}

	// Work grows with words too: a huge text is cut before the word that
	// passes the bound. The html, head, body and p elements cost four units
	// each, a unit 1 + d / 128 at their depths d of 0, 1, 1 and 2, and each
	// word 1 + 3 / 128; a long word costs as much every 8 bytes, and is never
	// cut inside a character. (The tree's bytes are not bounded here.)
	const uint64 bound = 100000;
	const uint64 words = (bound * 128 - 4 * (128 + 129 + 129 + 130)) / 131;
	std::string text = "<p>" + repeat("w ", 200000);
	EXPECT_EQ(PageBudget::Fit(&text, bound, ~(uint64)0), PageBudget::kTooMuchWork);
	EXPECT_EQ(gumbotree::tree(text), gumbotree::tree("<p>" + repeat("w ", words)));
	std::string word = "<p>" + repeat("\xc3\xa9", 800000);
	EXPECT_EQ(PageBudget::Fit(&word, bound, ~(uint64)0), PageBudget::kTooMuchWork);
	size_t start = word.find("<p>") + 3, end = word.find("</p>");
	ASSERT_NE(end, std::string::npos);
	EXPECT_EQ((end - start) % 2, 0u);
	EXPECT_NEAR((double)(end - start), 8.0 * words, 16);
}

// The engine's tree takes memory by its elements, more for tables, rows and
// cells, and by its words and white-space characters (an element each):
// past the bound in bytes a page is cut, whatever its work, so that a long
// page's peak stays flat.
TEST(PageBudget, BoundsTheBytesOfTheEngineTree)
{
	const uint64 bound = (uint64)4 << 20;
	// Before the units: html, head, body and a paragraph, or html, head,
	// body, a table and its body.
	const uint64 paragraph = 4 * 2100, table = 5 * 2100 + 2000;
	const struct {
		const char* name;
		std::string page;
		const char* counted; // in the kept part, once a unit
		uint64 before; // the engine's bytes before the units
		uint64 bytes; // a unit's
	} cases[] = {
		{"words", "<p>" + repeat("w ", 5000), "w", paragraph, 2 * 502},
		{"white space kept", "<pre>" + repeat("w         ", 1000), "w", paragraph, 10 * 502},
		{"divs", "<p>" + repeat("<div></div>", 3000), "<div>", paragraph, 2100},
		{"styled divs", "<p>" + repeat("<div style='color:red'></div>", 3000), "<div", paragraph,
			2100 + 2 * (5 + 9 + 4) + 20 * 9},
		{"rows of two cells", "<table>" + repeat("<tr><td></td><td></td></tr>", 500), "<tr>", table,
			3600 + 2 * 4000},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// A byte past n units: the next unit passes the bound.
		uint64 n = (bound - c.before) / c.bytes;
		std::string page = c.page;
		EXPECT_EQ(PageBudget::Fit(&page, ~(uint64)0, c.before + n * c.bytes + 1),
			PageBudget::kTooMuchWork);
		uint64 kept = 0;
		for (size_t at = page.find(c.counted); at != std::string::npos;
			 at = page.find(c.counted, at + 1))
			kept++;
		EXPECT_EQ(kept, n);
		std::string again = page;
		EXPECT_EQ(PageBudget::Fit(&again, ~(uint64)0, bound), PageBudget::kWhole);
	}
}

// The engine makes an element of every white-space character: where a
// browser lays a run of it out as one character (or none, directly inside
// a table's parts), the tree given to it has one (or none); where an
// element may keep its white space, all of it stays.
TEST(PageBudget, GivesTheEngineWhiteSpaceAsItIsLaidOut)
{
	const struct {
		const char* name;
		const char* page;
		const char* fitted;
	} cases[] = {
		{"a table's parts, and runs in a cell",
			"<table>\n  <tr>\n    <td>\n      a  \t b\n    </td>\n  </tr>\n</table>",
			"<table><tr><td>\na b\n</td></tr></table>"},
		{"runs in a paragraph, nowrap too", "<p>a    b</p> \n <p style='white-space: nowrap'>c   d",
			"<p>a b</p> <p style='white-space: nowrap'>c d"},
		{"a pre, a text area, a listing", "<pre>a   b</pre><textarea>c   d</textarea><listing>e  f",
			"<pre>a   b</pre><textarea>c   d</textarea><listing>e  f"},
		{"a sheet that keeps white space", "<style>p{white-space:pre-wrap}</style><p>a   b",
			"<style>p{white-space:pre-wrap}</style><p>a   b"},
		{"an element that keeps it", "<p>a   b<span style='WHITE-SPACE : pre-line'>c</span>",
			"<p>a   b<span style='WHITE-SPACE : pre-line'>c</span>"},
		{"a longhand", "<p style='white-space-collapse:preserve'>a   b",
			"<p style='white-space-collapse:preserve'>a   b"},
		{"foreign content", "<svg><text>a   b</text></svg>", "<svg><text>a   b</text></svg>"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string page = c.page;
		EXPECT_EQ(PageBudget::Fit(&page), PageBudget::kWhole);
		EXPECT_EQ(gumbotree::tree(page), gumbotree::tree(c.fitted));
		std::string again = page;
		PageBudget::Fit(&again);
		EXPECT_EQ(again, page);
	}
}

// Shapes whose nesting in the parsed tree is not what their tags suggest:
// the budget measures the tree itself, so it cuts each exactly at the bound.
TEST(PageBudget, MeasuresTheDepthOfTheParsedTree)
{
	const struct {
		const char* name;
		std::string repeated;
		std::string before;
	} shapes[] = {
		{"an object inside a closed div", "<div><object></div>", ""},
		{"an applet inside a closed div", "<div><applet></div>", ""},
		{"a marquee inside a closed div", "<div><marquee></div>", ""},
		{"a template inside a closed div", "<div><template></div>", ""},
		{"a caption inside a closed div", "<div><table><caption></div>", ""},
		{"sections in list items", "<li><section>", "<ul>"},
		{"unclosed formatting", "<b><i><u>", ""},
		{"formatting across blocks", "<b><p></b>", ""},
		{"closed divs", "<div></div>", ""},
		{"paragraphs", "<p>x", ""},
		{"divs after a comment that is ended at once", "<div>", "<script></script><!-->"},
		{"divs after an unclosed comment", "<div>", "<!--"},
		{"divs in a table", "<div>", "<table>a<!-->"},
		{"divs in foreign content", "<g>", "<svg>"},
		{"divs in a select", "<div>", "<select>"},
	};
	for (const auto& shape : shapes) {
		for (int times : {20, 200}) {
			SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(times));
			std::string page = shape.before + repeat(shape.repeated, times);
			int parsed = gumbotree::depth(page);
			PageBudget::Limit limit = PageBudget::Fit(&page);
			EXPECT_EQ(limit != PageBudget::kWhole, parsed > PageBudget::kMaxDepth);
			// Tables in tables pass their own bound first.
			int most = parsed > PageBudget::kMaxDepth ? PageBudget::kMaxDepth : parsed;
			if (limit == PageBudget::kTooMuchWork) {
				EXPECT_LT(gumbotree::depth(page), most);
			} else {
				EXPECT_EQ(gumbotree::depth(page), most);
			}
		}
	}
}

TEST(PageBudget, LeavesOutTheStyleRulesPastItsBoundOneByOne)
{
	const int32 most = PageBudget::kMaxStyleRules;
	std::string kept = repeat("p{color:red}", most - 2);
	const struct {
		const char* name;
		std::string page;
		std::string fitted;
	} cases[] = {
		{"one sheet", "<style>" + kept + "a{b:c}d{e:f}g{h:i}</style><p>x",
			"<style>" + kept + "a{b:c}d{e:f}</style><p>x"},
		{"in a group, a comment and a string between",
			"<style>" + kept + "@media screen{a{b:c}/* { */d{e:'}'}g{h:i}}j{k:l}</style><p>x",
			"<style>" + kept + "@media screen{a{b:c}}</style><p>x"},
		{"later sheets and a style attribute",
			"<style>" + kept + "a{}</style><p style='color:red'>x<style>b{}c{}</style>y"
				+ "<style>d{}</style>z",
			"<style>" + kept + "a{}</style><p style='color:red'>x<style>b{}</style>y<style>"
				+ "</style>z"},
		{"within the bound", "<style>" + kept + "a{}</style>x", "<style>" + kept + "a{}</style>x"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string page = c.page;
		PageBudget::Limit limit = PageBudget::Fit(&page);
		EXPECT_EQ(limit, c.fitted == c.page ? PageBudget::kWhole : PageBudget::kTooManyRules);
		EXPECT_EQ(gumbotree::tree(page), gumbotree::tree(c.fitted));
	}

	// Rules left out and a page past another bound: the cut is what counts.
	std::string both = "<style>" + repeat("a{}", most + 5) + "</style>" + repeat("<div>", 200);
	EXPECT_EQ(PageBudget::Fit(&both), PageBudget::kTooDeep);
	EXPECT_EQ(gumbotree::tree(both),
		gumbotree::tree("<style>" + repeat("a{}", most) + "</style>"
			+ repeat("<div>", PageBudget::kMaxDepth - 2)));
}

TEST(PageImage, DecodesWhatThePageCarriesWithinBounds)
{
	const uint8_t red[4] = {255, 0, 0, 255};
	std::string png = png_of(5, 3, red);
	PageImage image;
	ASSERT_EQ(image.SetToDataURL(("data:image/png;base64," + base64(png)).c_str()), B_OK);
	EXPECT_EQ(image.Width(), 5);
	EXPECT_EQ(image.Height(), 3);
	EXPECT_EQ(memcmp(image.Pixels(), red, 4), 0);

	// Blanks inside base64 are skipped; the media type is not trusted.
	std::string wrapped = base64(png);
	wrapped.insert(10, "\n  ");
	EXPECT_EQ(image.SetToDataURL(("DATA:text/plain;BASE64," + wrapped).c_str()), B_OK);

	ASSERT_EQ(image.SetToDataURL((std::string("data:image/jpeg;base64,") + kJPEG).c_str()), B_OK);
	EXPECT_EQ(image.Width(), 4);
	EXPECT_EQ(image.Height(), 3);
	EXPECT_GT(image.Pixels()[0], 200); // red, as far as JPEG keeps it
	EXPECT_LT(image.Pixels()[1], 60);

	// An animation shows its first frame only.
	ASSERT_EQ(image.SetToDataURL((std::string("data:image/gif;base64,") + kGIF).c_str()), B_OK);
	EXPECT_EQ(image.Width(), 3);
	EXPECT_EQ(image.Height(), 2);
	EXPECT_EQ(image.Pixels()[0], 0);
	EXPECT_EQ(image.Pixels()[1], 255);
	EXPECT_EQ(image.Pixels()[2], 0);

	const struct {
		const char* name;
		std::string url;
		status_t status;
	} refused[] = {
		{"a bomb", "data:image/png;base64," + base64(png_claiming(60000, 60000)), B_NO_MEMORY},
		{"too wide", "data:image/png;base64," + base64(png_claiming(PageImage::kMaxSide + 1, 1)),
			B_NO_MEMORY},
		{"too many pixels", "data:image/png;base64," + base64(png_claiming(8000, 8000)),
			B_NO_MEMORY},
		{"cut short", "data:image/png;base64," + base64(png.substr(0, png.size() - 20)),
			B_BAD_DATA},
		{"not base64", "data:image/png;base64,!!!!", B_BAD_DATA},
		{"no comma", "data:image/png;base64", B_BAD_DATA},
		{"no picture", "data:text/plain,hello", B_UNSUPPORTED},
		{"a remote one", "https://example.com/a.png", B_UNSUPPORTED},
		{"a local one", "file:///etc/passwd", B_UNSUPPORTED},
		{"too many bytes", "data:," + std::string(PageImage::kMaxEncodedBytes + 1, 'a'),
			B_NO_MEMORY},
	};
	for (const auto& c : refused) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(image.SetToDataURL(c.url.c_str()), c.status);
		EXPECT_EQ(image.Width(), 0);
	}
}

TEST(PageImage, BrokenPicturesKeepNoMemoryAndAreChargedWhatTheyTook)
{
	const uint8_t blue[4] = {0, 0, 255, 255};
	std::string whole = png_of(400, 300, blue);
	std::string cut = "data:image/png;base64," + base64(whole.substr(0, whole.size() / 2));
	PageImage image;
	EXPECT_EQ(image.SetToDataURL(cut.c_str()), B_BAD_DATA);
	EXPECT_EQ(image.Pixels(), nullptr);
	EXPECT_EQ(image.Cost(), 400 * 300);

	// What is left of the page's budget bounds the next picture, before
	// any of its pixels are taken.
	std::string url = "data:image/png;base64," + base64(whole);
	EXPECT_EQ(image.SetToDataURL(url.c_str(), 400 * 300 - 1), B_NO_MEMORY);
	EXPECT_EQ(image.Cost(), 0);
	EXPECT_EQ(image.SetToDataURL(url.c_str(), 400 * 300), B_OK);
	EXPECT_EQ(image.Cost(), 400 * 300);
}

TEST(PageImage, AProgressiveJPEGOfEndlessScansIsRefused)
{
	PageImage image;
	struct {
		int extraScans;
		status_t status;
	} cases[] = {{0, B_OK}, {PageImage::kMaxScans / 2, B_OK},
		{PageImage::kMaxScans + 1, B_BAD_DATA}, {200000, B_BAD_DATA}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.extraScans);
		std::string jpeg = jpeg_with_scans(c.extraScans);
		EXPECT_EQ(image.SetToBytes((const uint8*)jpeg.data(), jpeg.size()), c.status);
		EXPECT_EQ(image.Width(), c.status == B_OK ? 64 : 0);
	}
}

TEST(PageText, FindsTheFirstByteThatIsNotWholeUTF8AnywhereInALongRun)
{
	struct Case {
		std::string bytes;
		bool valid;
	} cases[] = {{std::string(1, '\0'), false}, {"\x80", false}, {"\xc3", false},
		{"\xed\xa0\x80", false}, {"\xc3\xa9", true}, {"\xf0\x9f\x98\x80", true}};
	for (const Case& c : cases) {
		for (size_t at = 0; at < 80; at++) {
			std::string text = std::string(at, 'a') + c.bytes + std::string(80, 'b');
			EXPECT_EQ(PageText::ValidLength(text.data(), text.size()), c.valid ? text.size() : at)
				<< at;
		}
	}
}
