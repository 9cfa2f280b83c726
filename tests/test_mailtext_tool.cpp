// The mailtext command: modes, streaming of large bodies, and errors.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/mail_corpus.h"
#include "tests/support/test_env.h"
#include "utils/reformat.h"

namespace {

// The build folder is compiled into this program (the support library's own
// default is the working folder).
std::string Tool()
{
	return std::string("'") + KIT_BUILD_DIR + "/mailtext'";
}

struct ToolRun {
	int status;
	std::string out;
	std::string err;
};

ToolRun RunTool(const std::string& arguments, const std::string& input)
{
	std::string errPath = testenv::Path("tool-stderr");
	ToolRun run;
	run.status = testenv::RunCommand(Tool() + " " + arguments + " 2>'" + errPath + "'", input,
		&run.out);
	run.err = testenv::ReadFile(errPath);
	return run;
}

TEST(MailtextTool, Modes)
{
	struct Case {
		const char* arguments;
		std::string input;
		std::string expected;
	};
	const std::string mail = "Hello there,\nthis is a test.\n\nBye\n";
	const Case cases[] = {
		{"--join", "abc\ndef\n\n>x\ny", "abc def\n\n>x y"},
		{"--wrap 5 10", "the quick brown fox jumps", "the quick\nbrown fox\njumps"},
		{"--wrap 1 3",
			"ab\xC3\xA9"
			"cd",
			"ab\n\xC3\xA9"
			"c\nd"},
		{"--quote", "abc\ndef\n", ">abc\n>def\n"},
		{"--quote", "", ">"},
		{"--reply", mail, ">Hello there, this is a test.\n>\n>Bye\n"},
		{"--reply --no-wrap", mail, ">Hello there,\n>this is a test.\n>\n>Bye\n"},
		{"--split-address '\"Doe, Jo\" <jdoe>'", "", "Doe, Jo\njdoe\n"},
		{"--split-address 'jdoe (Jo Doe)'", "", "Jo Doe\njdoe\n"},
		{"--make-address 'Doe, Jo' jdoe", "", "\"Doe, Jo\" <jdoe>\n"},
		{"--make-address \"$(printf 'Jo\\r\\nBcc: x')\" jdoe", "", "Jo  Bcc: x <jdoe>\n"},
	};
	for (const Case& c : cases) {
		ToolRun run = RunTool(c.arguments, c.input);
		EXPECT_EQ(run.status, 0) << c.arguments << ": " << run.err;
		EXPECT_EQ(run.out, c.expected) << c.arguments;
		EXPECT_EQ(run.err, "") << c.arguments;
	}
	ToolRun help = RunTool("--help", "");
	EXPECT_EQ(help.status, 0);
	EXPECT_NE(help.out.find("--wrap MIN MAX"), std::string::npos);
}

TEST(MailtextTool, ErrorsGoToStandardError)
{
	struct Case {
		const char* arguments;
		int status;
		const char* message;
	};
	const Case cases[] = {
		{"", 2, "no mode"},
		{"--frobnicate", 2, "unknown mode"},
		{"--wrap 0 0", 2, "bad widths"},
		{"--wrap -1 5", 2, "bad widths"},
		{"--wrap 6 5", 2, "bad widths"},
		{"--wrap x 5", 2, "whole numbers"},
		{"--wrap 5 99999999999", 2, "whole numbers"},
		{"--wrap 5", 2, "MIN and MAX"},
		{"--quote extra", 2, "unexpected argument"},
		{"--make-address onlyname", 2, "a name and an address"},
		// A folder as input cannot be read.
		{"--quote < /", 1, "cannot read the input"},
	};
	for (const Case& c : cases) {
		ToolRun run = RunTool(c.arguments, "some text\n");
		EXPECT_EQ(run.status, c.status) << c.arguments;
		EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
		EXPECT_EQ(run.out, "") << c.arguments;
	}
}

TEST(MailtextTool, AnOutputThatCannotBeWrittenIsAFailure)
{
	for (const char* arguments :
		{"--help", "--split-address 'Jo <jdoe>'", "--make-address Jo jdoe", "--quote"}) {
		ToolRun run = RunTool(std::string(arguments) + " >/dev/full", "some text\n");
		EXPECT_EQ(run.status, 1) << arguments;
		EXPECT_NE(run.err.find("mailtext: "), std::string::npos) << arguments;
		EXPECT_NE(run.err.find("No space left on device"), std::string::npos)
			<< arguments << ": " << run.err;
	}
}

TEST(MailtextTool, APieceLongerThanTheBoundIsRefusedWithinIt)
{
	struct Case {
		const char* mode;
		const char* message;
	} cases[] = {{"--quote", "a line of more than 64 MiB"},
		{"--join", "a paragraph of more than 64 MiB"}};
	std::string peak = testenv::Path("peak");
	for (const Case& c : cases) {
		std::string output;
		std::string errors = testenv::Path("tool-stderr");
		// GNU time measures what the run took at most.
		int status = testenv::RunCommand("/usr/bin/time -q -f %M -o '" + peak + "' " + Tool() + " "
				+ c.mode + " </dev/zero 2>'" + errors + "'",
			"", &output);
		EXPECT_EQ(status, 1) << c.mode;
		EXPECT_NE(testenv::ReadFile(errors).find(c.message), std::string::npos)
			<< c.mode << ": " << testenv::ReadFile(errors);
		// Room for a sanitizer's quarantine; without a bound all memory goes.
		EXPECT_LT(std::stol(testenv::ReadFile(peak)), 5 * 64 * 1024) << "KiB at most";
	}
}

std::string InProcess(const std::string& mode, const std::string& body)
{
	int32 length = static_cast<int32>(body.size());
	char* out = NULL;
	if (mode == "--join")
		out = utils_rm_single_returns(body.data(), &length);
	else if (mode == "--wrap 20 200")
		out = utils_wrap(body.data(), &length, 20, 200);
	else if (mode == "--quote")
		out = utils_quote(body.data(), &length);
	else
		out = utils_wrap_and_quote(body.data(), &length, true);
	std::string result(out, static_cast<size_t>(length));
	free(out);
	return result;
}

TEST(MailtextTool, StreamedBodyMatchesWholeBody)
{
	// Bodies larger than the tool's pieces come out as if reshaped whole:
	// mail text with many cut points, one paragraph with none, and odd runs
	// of line feeds, where a cut after the run's last pair would differ from
	// the whole.
	std::string runs;
	corpus::Random random(5);
	const char* const texts[] = {"word", "two words ", ">q", " x"};
	while (runs.size() < (2u << 20)) {
		runs += texts[random.Below(4)];
		runs += random.Below(2) ? "\n\n\n" : "\n\n\n\n\n";
	}
	struct Case {
		std::string body;
		std::vector<const char*> modes;
	};
	// The wrap is given widths that need few hard cuts: each one may cost a
	// copy of the piece (see the tool).
	const Case cases[] = {
		{corpus::MailBody(2u << 20, 3), {"--reply", "--join", "--wrap 20 200", "--quote"}},
		{std::string(1u << 20, 'x') + " tail\nend", {"--reply", "--join", "--quote"}},
		{runs, {"--reply", "--join", "--wrap 20 200", "--quote"}},
	};
	for (const Case& c : cases) {
		for (const char* mode : c.modes) {
			ToolRun run = RunTool(mode, c.body);
			ASSERT_EQ(run.status, 0) << mode << ": " << run.err;
			std::string expected = InProcess(mode, c.body);
			ASSERT_EQ(run.out.size(), expected.size()) << mode;
			ASSERT_TRUE(run.out == expected) << mode;
		}
	}
}

} // namespace
