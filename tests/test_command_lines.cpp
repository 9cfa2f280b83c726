// Every program's command line as users meet it: --version, and usage
// errors that say what was wrong on standard error with status 2.
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

// Holds what one run left behind. The status starts at -1, which differs from the 0, 1 and 2 the
// tests expect, so a result nobody filled in cannot pass as a real one.
struct ProgramRun {
	int status = -1;
	std::string output;
	std::string errors;
};

// Builds one shell line. The program's path is quoted, but the arguments go in as they stand, so a
// caller can pass several words or a redirection such as `>/dev/full`. Standard error goes to a
// file of its own, which lets the tests judge the two streams apart.
ProgramRun run(const std::string& program, const std::string& arguments)
{
	ProgramRun result;
	std::string errors = testenv::Path("errors");
	result.status = testenv::RunCommand("'" + testenv::BuildPath(program) + "' " + arguments
			+ " 2>'" + errors + "'",
		"", &result.output);
	// Read only once the command has ended. The shell empties the file at `2>`, so a message of an
	// earlier run cannot show up here.
	result.errors = testenv::ReadFile(errors);
	return result;
}

// An entry serves both as the file name in the build folder and as the name the program prints
// before its version and its errors, so it has to match both.
const char* const kPrograms[] = {"mailhost", "rsrc", "mailtext", "appsig", "mimedb", "lsindex",
	"pingpong"};

} // namespace

TEST(CommandLines, EveryProgramGivesTheProjectsVersion)
{
	for (const char* program : kPrograms) {
		SCOPED_TRACE(program);
		ProgramRun result = run(program, "--version");
		EXPECT_EQ(result.status, 0);
		// Searching backwards from position 0 can match only at the start, so this asks for a
		// prefix. The space after the version keeps a longer one from passing: 1.20 does not match
		// where 1.2 is expected.
		EXPECT_EQ(result.output.rfind(std::string(program) + " " + KIT_PROJECT_VERSION + " ", 0),
			0u)
			<< result.output;
		EXPECT_EQ(result.errors, "");
	}
}

TEST(CommandLines, HelpAndVersionIntoAFullOutputAreFailures)
{
	for (const char* program : kPrograms) {
		for (const char* option : {"--help", "--version"}) {
			SCOPED_TRACE(std::string(program) + " " + option);
			// /dev/full can be opened, but writes to it fail for lack of space. A program notices
			// only if it checks its output, including what is flushed last.
			ProgramRun result = run(program, std::string(option) + " >/dev/full");
			EXPECT_EQ(result.status, 1);
			EXPECT_EQ(result.errors,
				std::string(program) + ": write error: No space left on device\n");
		}
	}
}

TEST(CommandLines, UsageErrorsSayWhatWasWrong)
{
	// The arguments are shell text, so an empty string means no argument at all. The message is
	// looked for anywhere in the errors and may be just a part of the line.
	struct {
		const char* program;
		const char* arguments;
		const char* message;
	} cases[] = {
		{"mailhost", "", "no part given"},
		{"mailhost", "--bogus part.html", "unknown option --bogus"},
		{"mailhost", "--size abc part.html", "bad size abc for --size"},
		{"mailhost", "--size 0x0 part.html", "bad size 0x0 for --size"},
		{"mailhost", "--size 100x100x part.html", "bad size 100x100x"},
		{"mailhost", "part.html --png", "--png needs a value"},
		{"mailhost", "a.html b.html", "one part only"},
		{"mailhost", "a.html -- b.html", "one part only"},
		{"mailhost", "--remember part.html", "--remember needs --language NAME"},
		{"rsrc", "", "no command given"},
		{"rsrc", "frobnicate file", "unknown command frobnicate"},
		{"rsrc", "--bogus", "unknown command --bogus"},
		{"rsrc", "add file TEXTS 1", "bad type TEXTS"},
		{"rsrc", "add file TEXT x", "bad id x"},
		{"mailtext", "", "no mode given"},
		{"mailtext", "--frobnicate", "unknown mode: --frobnicate"},
		{"mailtext", "--wrap 6 5", "bad widths"},
		{"appsig", "", "no file given"},
		{"appsig", "a b c", "too many arguments"},
		{"appsig", "--bogus", "unknown option --bogus"},
		{"mimedb", "", "no command given"},
		{"mimedb", "frobnicate", "unknown command frobnicate"},
		{"lsindex", "a b", "at most one path"},
		{"pingpong", "--bogus", "unknown argument --bogus"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
		ProgramRun result = run(c.program, c.arguments);
		EXPECT_EQ(result.status, 2);
		EXPECT_EQ(result.output, "");
		// For `appsig a b c` the errors must start with `appsig: `, contain `too many arguments`
		// and point to `Try 'appsig --help'.`
		EXPECT_EQ(result.errors.rfind(std::string(c.program) + ": ", 0), 0u) << result.errors;
		EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
		EXPECT_NE(result.errors.find(std::string("Try '") + c.program + " --help'."),
			std::string::npos)
			<< result.errors;
	}
}

// An empty RUNPATH entry (a trailing ':') is the folder a program is started
// in: a library planted there would be loaded in place of the kit.
TEST(CommandLines, EveryProgramFindsItsLibrariesOnlyInNamedFolders)
{
	std::vector<std::string> binaries(std::begin(kPrograms), std::end(kPrograms));
	binaries.push_back("HTMLView");
	for (const std::string& binary : binaries) {
		SCOPED_TRACE(binary);
		std::string output;
		// The sed script prints only what stands in brackets on an RPATH or RUNPATH line. A binary
		// with neither gives an empty path, which the loop below reports as an empty entry.
		ASSERT_EQ(testenv::RunCommand("readelf -d '" + testenv::BuildPath(binary)
						  + "' | sed -n 's/.*R\\(UN\\)\\{0,1\\}PATH.*\\[\\(.*\\)\\]/\\2/p'",
					  "", &output),
			0);
		std::string path = output.substr(0, output.find('\n'));
		size_t start = 0;
		for (;;) {
			// Splits at the colons and also tests what follows the last one, so `/a:` gives `/a`
			// and then an empty entry. With no colon left, `end` is npos and substr takes the
			// rest.
			size_t end = path.find(':', start);
			std::string entry = path.substr(start, end - start);
			EXPECT_TRUE(!entry.empty() && (entry[0] == '/' || entry.compare(0, 7, "$ORIGIN") == 0))
				<< "RUNPATH " << path;
			if (end == std::string::npos)
				break;
			start = end + 1;
		}
	}
}

// Output into a pipe whose reader is gone ends the program as it ends the
// GNU tools (`seq 100000 | head -1`): killed by SIGPIPE, with no message.
TEST(CommandLines, AClosedPipeEndsTheProgramQuietly)
{
	std::string png = testenv::Path("pipe.png");
	struct {
		const char* program;
		std::string arguments;
	} cases[] = {
		{"mailhost",
			"--verbose --png '" + png + "' '" + testenv::SourcePath("examples/message.eml") + "'"},
		{"rsrc", "list '" + testenv::BuildPath("OrvetLanguage.data") + "'"},
		{"mailtext", "--help"},
	};
	// The pipe's reading end is closed before the program starts, so that
	// no reader can take the output first.
	const char* runner = "python3 -c 'import os, subprocess, sys; r, w = os.pipe(); os.close(r); "
						 "print(subprocess.run(sys.argv[1:], stdout=w).returncode)'";
	for (const auto& c : cases) {
		SCOPED_TRACE(c.program);
		std::string errors = testenv::Path("errors"), output;
		// The status is python3's own; the program's result is what it prints. subprocess gives a
		// child killed by a signal as a negative number, so SIGPIPE, signal 13, appears as -13.
		// Python ignores SIGPIPE itself, but subprocess restores the default action in the child.
		int status = testenv::RunCommand(std::string(runner) + " '" + testenv::BuildPath(c.program)
				+ "' " + c.arguments + " 2>'" + errors + "'",
			"", &output);
		EXPECT_EQ(status, 0);
		EXPECT_EQ(output, "-13\n");
		EXPECT_EQ(testenv::ReadFile(errors), "");
	}
}
