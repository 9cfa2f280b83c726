// Joining, wrapping and quoting of mail bodies.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/reformat_model.h"
#include "tests/support/sanitizers.h"
#include "tests/support/test_env.h"
#include "utils/reformat.h"

namespace {

// Runs a counted-text function; the result is owned here and compared as a
// string (NUL bytes included).
struct Result {
	bool null;
	std::string text;
	int32 length;
};

template <typename Function> Result Run(const std::string& input, Function function)
{
	int32 length = static_cast<int32>(input.size());
	char* out = function(input.data(), &length);
	Result result{out == NULL, std::string(), length};
	if (out != NULL) {
		result.text.assign(out, static_cast<size_t>(length));
		free(out);
	}
	return result;
}

Result Join(const std::string& input)
{
	return Run(input, utils_rm_single_returns);
}

Result Wrap(const std::string& input, int32 min, int32 max)
{
	return Run(input,
		[&](const char* text, int32* length) { return utils_wrap(text, length, min, max); });
}

Result Quote(const std::string& input)
{
	return Run(input, utils_quote);
}

Result Reply(const std::string& input, bool wrap)
{
	return Run(input,
		[&](const char* text, int32* length) { return utils_wrap_and_quote(text, length, wrap); });
}

std::string Show(const std::string& text)
{
	std::string shown;
	for (unsigned char c : text) {
		if (c == '\n')
			shown += "\\n";
		else if (c == '\r')
			shown += "\\r";
		else if (c == '\t')
			shown += "\\t";
		else if (c < 0x20 || c >= 0x7F) {
			char hex[8];
			snprintf(hex, sizeof(hex), "\\x%02X", c);
			shown += hex;
		} else
			shown += static_cast<char>(c);
	}
	return shown;
}

struct TextCase {
	std::string input;
	std::string expected;
};

TEST(Join, ParagraphExamples)
{
	const TextCase cases[] = {
		{"abc\ndef", "abc def"}, {"abc \ndef", "abc def"}, // the space in front stands for the LF
		{"a\n\nb", "a\n\nb"}, // blank line
		{"a\n>b", "a\n>b"}, // quoted line keeps its break
		{"a\n", "a\n"}, // final LF has no successor
		{"\nabc", " abc"}, // leading single LF
		{"a\n\n\nb", "a\n\n b"}, // pairs first, odd one joins
		{"a\t\nb", "a\t b"}, // only a space absorbs the LF
		{">old one\n>old two\nnew text", ">old one\n>old two new text"}, {"", ""}, {"\n", "\n"},
		{"\n\n", "\n\n"}, {" \nx", " x"}, // a space at byte 0 still absorbs
		{std::string("a\0\nb", 4), std::string("a\0 b", 4)}, // NUL is a byte
	};
	for (const TextCase& c : cases) {
		Result result = Join(c.input);
		ASSERT_FALSE(result.null) << Show(c.input);
		EXPECT_EQ(Show(result.text), Show(c.expected)) << Show(c.input);
		EXPECT_EQ(result.length, static_cast<int32>(c.expected.size()));
	}
}

struct WrapCase {
	std::string input;
	int32 min;
	int32 max;
	std::string expected;
};

TEST(Wrap, BreakExamples)
{
	const WrapCase cases[] = {
		{"the quick brown fox jumps", 5, 10, "the quick\nbrown fox\njumps"},
		{"abcdefghijklmnop", 2, 5, "abcde\nfghij\nklmno\np"},
		{"hello world", 4, 10, "hello\nworld"},
		{"hello world", 5, 10, "hello worl\nd"}, // break point below min
		{"ab\xC3\xA9"
		 "cd",
			1, 3,
			"ab\n\xC3\xA9"
			"c\nd"}, // cut moves to the lead
		// min equal to max: never soft, cut at max even inside a character
		{"ab\xC3\xA9"
		 "cd",
			3, 3,
			"ab\xC3\n\xA9"
			"cd"},
		{"aa bb cc", 3, 3, "aa \nbb \ncc"},
		// a line of exactly max bytes
		{"abcde\nxy", 2, 5, "abcde\nxy"},
		{"abcde\rxy", 2, 5, "abcde\rxy"},
		{"abcde", 2, 5, "abcde"},
		{"abcde fg", 2, 5, "abcde\nfg"},
		{"abcde\tfg", 2, 5, "abcde\nfg"}, // a tab is a blank too
		// blanks at the break go, and one LF behind them, but not what follows
		{"word     next", 2, 6, "word\nnext"},
		{"word  \n  next", 2, 5, "word\n  nex\nt"},
		{"abcde \n\nx", 2, 5, "abcde\n\nx"},
		// a CR ends the line for the count but is never skipped
		{"abc\rdefgh", 1, 4, "abc\rdefg\nh"},
		{"abcd \rx", 1, 4, "abcd\n\rx"},
		{"", 0, 1, ""},
		// the walk back stops at the minimum column
		{"ab cdefgh", 3, 6, "ab cde\nfgh"},
		{"ab cdefgh", 1, 6, "ab\ncdefgh"},
		// a run of blanks in front of column max
		{"ab   cdefg", 1, 4, "ab\ncdef\ng"},
		// a four-byte character around column max
		{"abc\xF0\x9F\x98\x80z", 1, 5, "abc\n\xF0\x9F\x98\x80z"},
		// minimum column 0: the first byte may be the break point, the
		// search stops at the start of the input
		{"a bcdef", 0, 3, "a\nbcd\nef"},
		{" abcd", 0, 3, " ab\ncd"},
		{"x\n a bcd", 0, 2, "x\n a\nbc\nd"},
		// a character wider than the line: the cut stays at max
		{"\xC3\xA9", 0, 1, "\xC3\n\xA9"},
		{"\x80\x80\x80\x80\x80", 0, 3, "\x80\x80\x80\n\x80\x80"},
	};
	for (const WrapCase& c : cases) {
		Result result = Wrap(c.input, c.min, c.max);
		ASSERT_FALSE(result.null) << Show(c.input);
		EXPECT_EQ(Show(result.text), Show(c.expected))
			<< Show(c.input) << " min " << c.min << " max " << c.max;
		EXPECT_EQ(result.length, static_cast<int32>(c.expected.size())) << Show(c.input);
	}
}

TEST(Wrap, RefusesBadWidthsAndText)
{
	struct Widths {
		int32 min;
		int32 max;
	};
	const Widths bad[] = {{0, 0}, {-1, 5}, {6, 5}, {-3, -1}, {0, -1}};
	for (const Widths& w : bad) {
		int32 length = 5;
		EXPECT_EQ(utils_wrap("hello", &length, w.min, w.max), nullptr) << w.min << " " << w.max;
		EXPECT_EQ(length, 5);
	}
	int32 negative = -1;
	EXPECT_EQ(utils_wrap("x", &negative, 1, 2), nullptr);
	EXPECT_EQ(negative, -1);
	EXPECT_EQ(utils_wrap("x", nullptr, 1, 2), nullptr);
}

TEST(Wrap, GrowsForManyHardBreaks)
{
	// Every line is cut hard, so the headroom is used up and renewed many
	// times over; the sanitizer build catches any write past the buffer.
	for (int32 max : {1, 2, 3, 7}) {
		std::string input(1000, 'x');
		Result result = Wrap(input, max, max);
		ASSERT_FALSE(result.null);
		size_t lines = (input.size() + static_cast<size_t>(max) - 1) / static_cast<size_t>(max);
		EXPECT_EQ(result.text.size(), input.size() + lines - 1);
		EXPECT_EQ(result.text, model::Wrap(input, max, max));
	}
}

TEST(Quote, Examples)
{
	const TextCase cases[] = {
		{"abc", ">abc"}, {"abc\ndef\n", ">abc\n>def\n"}, {"", ">"}, {"a\n\nb", ">a\n>\n>b"},
		{">a", ">>a"}, {"\n", ">\n"}, {"\n\n", ">\n>\n"},
		{"a\rb", ">a\rb"}, // a CR is no line end here
	};
	for (const TextCase& c : cases) {
		Result result = Quote(c.input);
		ASSERT_FALSE(result.null);
		EXPECT_EQ(Show(result.text), Show(c.expected));
		EXPECT_EQ(result.length, static_cast<int32>(c.expected.size()));
	}
}

TEST(Reply, JoinsWrapsAndQuotes)
{
	const std::string mail = "Hello there,\nthis is a test.\n\nBye\n";
	Result wrapped = Reply(mail, true);
	ASSERT_FALSE(wrapped.null);
	EXPECT_EQ(Show(wrapped.text), Show(">Hello there, this is a test.\n>\n>Bye\n"));
	EXPECT_EQ(wrapped.length, static_cast<int32>(wrapped.text.size()));

	Result plain = Reply(mail, false);
	ASSERT_FALSE(plain.null);
	EXPECT_EQ(Show(plain.text), Show(">Hello there,\n>this is a test.\n>\n>Bye\n"));

	// A long paragraph comes back in lines of at most 73 bytes and a mark.
	std::string paragraph;
	for (int i = 0; i < 40; i++)
		paragraph += "word" + std::to_string(i) + (i % 7 == 6 ? "\n" : " ");
	Result long_reply = Reply(paragraph, true);
	ASSERT_FALSE(long_reply.null);
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < long_reply.text.size()) {
		size_t end = long_reply.text.find('\n', start);
		if (end == std::string::npos)
			end = long_reply.text.size();
		lines.push_back(long_reply.text.substr(start, end - start));
		start = end + 1;
	}
	ASSERT_GT(lines.size(), 3u);
	for (size_t i = 0; i < lines.size(); i++) {
		EXPECT_EQ(lines[i][0], '>');
		EXPECT_LE(lines[i].size(), 74u);
		if (i + 1 < lines.size()) {
			EXPECT_GT(lines[i].size(), 41u) << "a break keeps more than 40 bytes";
		}
	}
}

TEST(Reformat, EmptyAndBadCountedText)
{
	EXPECT_EQ(Join("").length, 0);
	EXPECT_EQ(Wrap("", 0, 1).length, 0);
	EXPECT_EQ(Reply("", true).text, ">");
	EXPECT_EQ(Reply("", false).text, ">");
	int32 negative = -4;
	EXPECT_EQ(utils_rm_single_returns("abcd", &negative), nullptr);
	EXPECT_EQ(utils_quote("abcd", &negative), nullptr);
	EXPECT_EQ(utils_wrap_and_quote("abcd", &negative, true), nullptr);
	EXPECT_EQ(negative, -4);
	int32 some = 3;
	EXPECT_EQ(utils_quote(nullptr, &some), nullptr);
	EXPECT_EQ(utils_rm_single_returns(nullptr, &some), nullptr);
}

// Generated mail-like text: words, blanks, line breaks, quote marks and
// multibyte characters of every width, always well formed UTF-8.
std::string GenerateText(std::mt19937& random, size_t size)
{
	static const char* const pieces[] = {
		"a",
		"mail",
		"reply",
		"paragraph",
		"http://example.org/a/very/long/path/x?y=z",
		" ",
		" ",
		" ",
		"  ",
		"\t",
		"\n",
		"\n",
		"\n\n",
		">",
		"> ",
		"\r\n",
		"\xC3\xA9",
		"\xE2\x82\xAC",
		"\xF0\x9F\x98\x80",
		"na\xC3\xAFve",
		"\xE6\x97\xA5\xE6\x9C\xAC",
		"-",
		".",
		",",
	};
	std::uniform_int_distribution<size_t> pick(0, sizeof(pieces) / sizeof(pieces[0]) - 1);
	std::string text;
	while (text.size() < size)
		text += pieces[pick(random)];
	return text;
}

// Structure check: every continuation byte follows its lead, and every lead
// gets its continuations.
bool WellFormedUtf8(const std::string& text)
{
	size_t i = 0;
	while (i < text.size()) {
		unsigned char c = static_cast<unsigned char>(text[i]);
		size_t extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 99;
		if (extra == 99 || i + extra >= text.size())
			return false;
		for (size_t k = 1; k <= extra; k++) {
			if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
				return false;
		}
		i += extra + 1;
	}
	return true;
}

size_t CountOf(const std::string& text, char c)
{
	size_t count = 0;
	for (char b : text)
		count += b == c;
	return count;
}

// The bytes that the wrap may neither drop nor add.
std::string Content(const std::string& text)
{
	std::string kept;
	for (char c : text) {
		if (c != '\n' && c != ' ' && c != '\t')
			kept += c;
	}
	return kept;
}

TEST(ReformatProperty, GeneratedText)
{
	std::mt19937 random(20261222);
	std::uniform_int_distribution<int32> widthPick(1, 90);
	for (int round = 0; round < 400; round++) {
		std::string input = GenerateText(random, 1 + static_cast<size_t>(round) * 7);
		ASSERT_TRUE(WellFormedUtf8(input));
		int32 max = widthPick(random);
		int32 min = std::uniform_int_distribution<int32>(0, max)(random);

		Result wrapped = Wrap(input, min, max);
		ASSERT_FALSE(wrapped.null);
		ASSERT_EQ(Show(wrapped.text), Show(model::Wrap(input, min, max)))
			<< "min " << min << " max " << max << " input " << Show(input);
		ASSERT_EQ(wrapped.length, static_cast<int32>(wrapped.text.size()));
		// Lines never exceed max bytes; a CR ends a line for the count.
		size_t column = 0;
		for (char c : wrapped.text) {
			if (c == '\n' || c == '\r') {
				column = 0;
				continue;
			}
			ASSERT_LT(column, static_cast<size_t>(max)) << Show(wrapped.text);
			column++;
		}
		ASSERT_EQ(Content(wrapped.text), Content(input));
		// With room for a four-byte character above the minimum column, no
		// character is cut.
		if (max >= 4 && max - min >= 3) {
			ASSERT_TRUE(WellFormedUtf8(wrapped.text))
				<< "min " << min << " max " << max << " " << Show(wrapped.text);
		}

		Result joined = Join(input);
		ASSERT_FALSE(joined.null);
		ASSERT_EQ(Show(joined.text), Show(model::Join(input)));
		// Each LF stays, turns into a space, or goes after a space.
		size_t linesGone = CountOf(input, '\n') - CountOf(joined.text, '\n');
		size_t spacesAdded = CountOf(joined.text, ' ') - CountOf(input, ' ');
		ASSERT_EQ(input.size() - joined.text.size(), linesGone - spacesAdded);

		Result quoted = Quote(input);
		ASSERT_FALSE(quoted.null);
		ASSERT_EQ(quoted.text, model::Quote(input));
		ASSERT_EQ(quoted.text.size(),
			input.size() + 1 + CountOf(input.substr(0, input.size() - 1), '\n'));

		Result reply = Reply(input, true);
		ASSERT_FALSE(reply.null);
		ASSERT_EQ(reply.text, model::Quote(model::Wrap(model::Join(input), 40, 73)));
	}
}

TEST(Reply, LongTextsMatchTheThreeSteps)
{
	// Texts far longer than a line, with what is hard to carry from one
	// stretch of text to the next: long blank runs at breaks, words longer
	// than the line, runs of line feeds, CRs, and lines that only just fit.
	std::mt19937 random(7);
	std::vector<std::string> texts;
	texts.push_back(GenerateText(random, 1u << 20));
	texts.push_back(std::string(300000, '\n'));
	texts.push_back(std::string(200000, 'w'));
	std::string blanks;
	while (blanks.size() < 600000)
		blanks += std::string(72, 'x') + std::string(1 + blanks.size() % 70000, ' ') + "\n";
	texts.push_back(blanks);
	std::string mixed;
	while (mixed.size() < 700000) {
		mixed += std::string(1 + mixed.size() % 97, 'a') + (mixed.size() % 3 ? " " : "\t");
		mixed += mixed.size() % 5 ? "\n" : "\r\n\n\n";
		mixed += "\xE2\x82\xAC";
	}
	texts.push_back(mixed);
	for (const std::string& text : texts) {
		Result reply = Reply(text, true);
		ASSERT_FALSE(reply.null);
		std::string expected = model::Quote(model::Wrap(model::Join(text), 40, 73));
		ASSERT_EQ(reply.text.size(), expected.size());
		ASSERT_TRUE(reply.text == expected);
		ASSERT_EQ(reply.length, static_cast<int32>(expected.size()));
	}
}

// Allocation failure: run in a child whose address space is capped, so the
// big buffers cannot be had. The child reports each check as a bit.
int RunCapped(size_t inputSize, size_t allowance, int (*checks)(const std::string&))
{
	pid_t child = fork();
	if (child == 0) {
		std::string input(inputSize, 'x');
		for (size_t i = 60; i < input.size(); i += 61)
			input[i] = (i / 61) % 3 == 0 ? '\n' : ' ';
		long pages = 0;
		FILE* statm = fopen("/proc/self/statm", "r");
		if (statm == NULL || fscanf(statm, "%ld", &pages) != 1)
			_exit(100);
		fclose(statm);
		rlimit limit;
		limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages)
				* static_cast<rlim_t>(sysconf(_SC_PAGESIZE))
			+ allowance;
		if (setrlimit(RLIMIT_AS, &limit) != 0)
			_exit(101);
		_exit(checks(input));
	}
	int status = 0;
	if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

const size_t kBig = 64u << 20;

TEST(Reformat, AllocationFailureGivesNull)
{
#ifdef TEST_ALLOCATOR_REPLACED
	GTEST_SKIP() << "the sanitizer's allocator needs the address space";
#endif
	// Not even one copy of the input fits: every function says null and
	// keeps the length.
	int none = RunCapped(kBig, 8u << 20, [](const std::string& input) {
		int failures = 0;
		int32 length = static_cast<int32>(input.size());
		if (utils_rm_single_returns(input.data(), &length) != NULL || length != int32(kBig))
			failures |= 1;
		if (utils_wrap(input.data(), &length, 40, 73) != NULL || length != int32(kBig))
			failures |= 2;
		if (utils_quote(input.data(), &length) != NULL)
			failures |= 4;
		length = static_cast<int32>(input.size());
		if (utils_wrap_and_quote(input.data(), &length, true) != NULL || length != int32(kBig))
			failures |= 8;
		return failures;
	});
	EXPECT_EQ(none, 0);

	// The wrap's result fits at first but cannot grow: a hard cut at every
	// byte doubles the text.
	int growth = RunCapped(kBig, kBig + (kBig >> 2), [](const std::string& input) {
		int32 length = static_cast<int32>(input.size());
		return utils_wrap(input.data(), &length, 1, 1) == NULL && length == int32(kBig) ? 0 : 1;
	});
	EXPECT_EQ(growth, 0);

	// The plain quote fits but the reply's result does not: the reply
	// quotes the text as it came.
	int one = RunCapped(kBig, kBig + (kBig >> 5), [](const std::string& input) {
		int32 length = static_cast<int32>(input.size());
		char* reply = utils_wrap_and_quote(input.data(), &length, true);
		if (reply == NULL)
			return 1;
		// Checked in place: a second copy would not fit under the cap.
		bool same = reply[0] == '>';
		size_t j = 1;
		for (size_t i = 0; same && i < input.size(); i++) {
			size_t end = static_cast<size_t>(length);
			same = j < end && reply[j++] == input[i];
			if (input[i] == '\n' && i + 1 < input.size())
				same = same && j < end && reply[j++] == '>';
		}
		same = same && j == static_cast<size_t>(length);
		free(reply);
		return same ? 0 : 2;
	});
	EXPECT_EQ(one, 0);
}

} // namespace
