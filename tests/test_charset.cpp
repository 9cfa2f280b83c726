// Text of mail in any charset made UTF-8 as readers read it: the labels
// that name a smaller charset than their senders write, unknown labels, and
// bytes that are no character.
#include <gtest/gtest.h>

#include <string>

#include "host/charset.h"

TEST(Charset, ReadsLabelsAsMailReadersDo)
{
	const struct {
		const char* label;
		std::string bytes, text;
	} cases[] = {
		// windows-1252's quotes and euro behind the Latin-1 and ASCII labels.
		{"iso-8859-1", "\x93q\x94 \x80", "\xe2\x80\x9cq\xe2\x80\x9d \xe2\x82\xac"},
		{"US-ASCII", "caf\xe9", "caf\xc3\xa9"},
		{"\"ISO-8859-15\"", "\xa4", "\xe2\x82\xac"},
		// Microsoft's code pages behind the East Asian labels: a circled
		// digit (code page 932), a syllable outside KS X 1001 (949), a
		// character outside GB 2312 (GBK).
		{"Shift_JIS", "\x93\xfa\x87\x40", "\xe6\x97\xa5\xe2\x91\xa0"},
		{"x-sjis", "\x96\x7b", "\xe6\x9c\xac"},
		{"euc-kr", "\xc7\xd1\x8c\x63", "\xed\x95\x9c\xeb\x98\xa0"},
		{"ks_c_5601-1987", "\xb1\xb9", "\xea\xb5\xad"},
		{"gb2312", "\xd6\xd0\xe9\x46", "\xe4\xb8\xad\xe9\x95\x95"},
		{"big5", "\xa4\xa4\xa4\xe5", "\xe4\xb8\xad\xe6\x96\x87"},
		// ISO-2022-JP with NEC's row (a circled digit, "㈱"), half-width
		// katakana by escape and by shift, and JIS X 0212.
		{"iso-2022-jp",
			"\x1b$BF|K\\-!-j\x1b(B a\x1b(I1\x1b(B\x0e"
			"2\x0f"
			"b\x1b$(D0!\x1b(B",
			"\xe6\x97\xa5\xe6\x9c\xac\xe2\x91\xa0\xe3\x88\xb1 "
			"a\xef\xbd\xb1\xef\xbd\xb2"
			"b\xe4\xb8\x82"},
		{"koi8-r", "\xf0\xd2\xc9", "\xd0\x9f\xd1\x80\xd0\xb8"},
		{"windows-1251", "\xcf\xf0\xe8", "\xd0\x9f\xd1\x80\xd0\xb8"},
		{"utf-8*en",
			"\xef\xbb\xbf"
			"caf\xc3\xa9",
			"caf\xc3\xa9"},
		// Unknown labels: UTF-8 when the bytes are, else windows-1252.
		{"no-such-charset", "caf\xc3\xa9", "caf\xc3\xa9"},
		{"", "caf\xe9", "caf\xc3\xa9"},
		{"../../etc/x", "a", "a"},
		// Bytes that are no character of the charset.
		{"utf-8",
			"a\xff"
			"b\xe6\x97",
			"a\xef\xbf\xbd"
			"b\xef\xbf\xbd"},
		{"shift_jis", "\x82", "\xef\xbf\xbd"},
		{"utf-8", std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
	};
	for (const auto& c : cases) {
		std::string text = charset::to_utf8(c.bytes.data(), c.bytes.size(), c.label);
		EXPECT_EQ(text, c.text) << c.label;
		EXPECT_TRUE(charset::is_utf8(text.data(), text.size())) << c.label;
	}
	EXPECT_EQ(charset::iconv_name("Shift_JIS"), "CP932");
	EXPECT_EQ(charset::iconv_name("no-such-charset"), "");
	EXPECT_EQ(charset::iconv_name("UTF-16LE"), "UTF-16LE");
}
