// Search outside quotes, multibyte test, case, replacing and trimming.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "tests/support/test_env.h"
#include "utils/string_helpers.h"

namespace {

TEST(StrchrQuote, SkipsQuotedAndEscapedBytes)
{
	struct Case {
		const char* text;
		char c;
		long position; // -1: not found
	};
	const Case cases[] = {
		{"a\"b,c\",d", ',', 6}, {"a\\,b,c", ',', 4},
		{"\"a\\\"b,\",", ',', 7}, // an escaped quote does not close
		{"ab\"c", '"', 2}, {"a\\\"b\"c", '"', 4}, // the escaped quote is not found
		{"", ',', -1}, {"abc", '\0', -1}, {"\"a,b\"", ',', -1}, // only inside quotes
		{"\"a,b", ',', -1}, // quotes never closed
		{"a\\\\,b", ',', 3}, // two backslashes escape only themselves
		{"a\\b\\c", '\\', 1}, // the first backslash outside quotes
		{"\"\\\"\\x", '\\', -1}, // every backslash is inside the quotes
		{"x\\", ',', -1}, // a trailing backslash
	};
	for (const Case& c : cases) {
		const char* found = utils_strchr_quote(c.text, c.c);
		long position = found != NULL ? found - c.text : -1;
		EXPECT_EQ(position, c.position) << c.text << " for " << c.c;
	}
	EXPECT_EQ(utils_strchr_quote(NULL, ','), nullptr);
}

TEST(HasMultiByteChars, LooksForContinuationBytes)
{
	struct Case {
		std::string bytes;
		int32 length;
		bool expected;
	};
	const Case cases[] = {
		{"abc", -1, false},
		{"caf\xC3\xA9", -1, true},
		{"\xE9", -1, false}, // Latin-1, no continuation
		{"\xC3", -1, false}, // a lead byte alone
		{"\x80", -1, true},
		{"\xBF", -1, true},
		{"\xC0", -1, false},
		{"ab\xC3\xA9", 0, false},
		{"ab\xC3\xA9", 2, false}, // the continuation lies beyond the length
		{"ab\xC3\xA9", 4, true},
		{"ab\xC3\xA9", -2, false}, // other negative lengths say false
		{std::string("a\0\x80", 3), 3, true}, // counted: a NUL does not stop it
		{std::string("a\0\x80", 3), -1, false},
	};
	for (const Case& c : cases) {
		std::string copy = c.bytes;
		EXPECT_EQ(utils_HasMultiByteChars(&copy[0], c.length), c.expected)
			<< c.bytes << " length " << c.length;
	}
}

TEST(ToLower, ChangesOnlyAsciiLetters)
{
	char text[] = "HeLLo World @[`{ \xC3\x89\xC0";
	utils_tolower(text);
	EXPECT_STREQ(text, "hello world @[`{ \xC3\x89\xC0");
	char empty[] = "";
	utils_tolower(empty);
	EXPECT_STREQ(empty, "");
}

TEST(ReplaceChar, ReplacesUpToTheOriginalEnd)
{
	char text[] = "a/b/c";
	EXPECT_EQ(utils_replace_char(text, '/', ':'), text + 5);
	EXPECT_STREQ(text, "a:b:c");

	char cut[] = "a/b/c";
	EXPECT_EQ(utils_replace_char(cut, '/', '\0'), cut + 5);
	EXPECT_EQ(memcmp(cut, "a\0b\0c\0", 6), 0);

	char same[] = "abc";
	EXPECT_EQ(utils_replace_char(same, '\0', 'x'), same + 3);
	EXPECT_STREQ(same, "abc");

	char empty[] = "";
	EXPECT_EQ(utils_replace_char(empty, 'a', 'b'), empty);
}

TEST(Trim, RemovesSetMembersAtTheEnds)
{
	struct Case {
		const char* text;
		const char* set;
		const char* left;
		const char* right;
		const char* both;
	};
	const Case cases[] = {
		{"  ab ", " ", "ab ", "  ab", "ab"},
		{"\t x \n", " \t\n", "x \n", "\t x", "x"},
		{"   ", " ", "", "", ""},
		{"xyx", "yx", "", "", ""},
		{" ab ", "", " ab ", " ab ", " ab "}, // an empty set removes nothing
		{"", " ", "", "", ""},
		{"a b", " ", "a b", "a b", "a b"}, // inner members stay
		{"\xC3\xA9x\xC3\xA9", "\xC3\xA9", "x\xC3\xA9", "\xC3\xA9x", "x"},
	};
	for (const Case& c : cases) {
		std::string left = c.text, right = c.text, both = c.text;
		EXPECT_EQ(utils_ltrim(&left[0], c.set), &left[0]);
		EXPECT_EQ(utils_rtrim(&right[0], c.set), &right[0]);
		EXPECT_EQ(utils_trim(&both[0], c.set), &both[0]);
		EXPECT_STREQ(left.c_str(), c.left) << "'" << c.text << "'";
		EXPECT_STREQ(right.c_str(), c.right) << "'" << c.text << "'";
		EXPECT_STREQ(both.c_str(), c.both) << "'" << c.text << "'";
	}
}

} // namespace
