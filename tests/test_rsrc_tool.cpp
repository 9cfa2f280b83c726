// The rsrc tool, run as users run it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <Node.h>
#include <Resources.h>

#include "tests/storage_test_util.h"
#include "tests/support/test_env.h"

using storagetest::FreshFolder;

namespace {

// Every test works in a folder of its own, and fFile names a resource file that comes into being
// with the first "add". Run() passes its arguments through a shell, so paths need Q(), while
// redirections can simply be written into the arguments.
class RsrcTool : public ::testing::Test {
protected:
	void SetUp() override
	{
		fRoot = FreshFolder("tool");
		ASSERT_FALSE(fRoot.empty());
		fFile = fRoot + "/OrvetLanguage.data";
	}

	// Runs rsrc with the arguments (shell words), standard error folded into
	// the output when asked.
	int Run(const std::string& arguments, const std::string& input = "", std::string* output = NULL,
		bool withErrors = false)
	{
		// The test program knows the build folder (the support library does not).
		std::string command = std::string("'") + KIT_BUILD_DIR + "/rsrc' " + arguments;
		// Either both streams are captured together or the errors are thrown away, so without the
		// flag the output is standard output alone.
		if (withErrors)
			command += " 2>&1";
		else
			command += " 2>/dev/null";
		std::string ignored;
		return testenv::RunCommand(command, input, output != NULL ? output : &ignored);
	}

	// Holds for any path without a single quote in it, blanks included.
	std::string Q(const std::string& path) const { return "'" + path + "'"; }

	std::string fRoot;
	std::string fFile;
};

TEST_F(RsrcTool, AddListExtractRemove)
{
	// Bytes of every value, NULs included, go through unchanged.
	std::string binary;
	for (int i = 0; i < 256; i++)
		binary += (char)i;
	testenv::WriteFile(fRoot + "/table.bin", binary);

	// With no input file named, the data comes from standard input. The two lines are 13 bytes
	// each, which gives the 26 in the listing below.
	EXPECT_EQ(Run("add " + Q(fFile) + " TEXT 1000", "English:1001\nDeutsch:1002\n"), 0);
	EXPECT_EQ(Run("add " + Q(fFile) + " TEXT 1001 --name English " + Q(fRoot + "/table.bin")), 0);
	// The type may be a number: 4C 4F 4E 47 are the letters LONG, as the listing shows it. The
	// negative id must not be taken for an option.
	EXPECT_EQ(Run("add " + Q(fFile) + " 0x4C4F4E47 -7 -", "abcd"), 0);

	std::string out;
	ASSERT_EQ(Run("list " + Q(fFile), "", &out), 0);
	EXPECT_EQ(out,
		"TEXT              1000         26\n"
		"TEXT              1001        256 English\n"
		"LONG                -7          4\n");

	ASSERT_EQ(Run("extract " + Q(fFile) + " TEXT 1001", "", &out), 0);
	EXPECT_EQ(out, binary);
	// A resource file may come on standard input too.
	std::string listed;
	ASSERT_EQ(Run("list -", testenv::ReadFile(fFile), &listed), 0);
	EXPECT_EQ(listed,
		"TEXT              1000         26\n"
		"TEXT              1001        256 English\n"
		"LONG                -7          4\n");
	ASSERT_EQ(Run("extract - TEXT 1001", testenv::ReadFile(fFile), &out), 0);
	EXPECT_EQ(out, binary);
	ASSERT_EQ(Run("extract " + Q(fFile) + " TEXT 1000 " + Q(fRoot + "/list.txt")), 0);
	EXPECT_EQ(testenv::ReadFile(fRoot + "/list.txt"), "English:1001\nDeutsch:1002\n");

	// The same type and id is replaced, not added.
	EXPECT_EQ(Run("add " + Q(fFile) + " TEXT 1000 -", "English:1001\n"), 0);
	EXPECT_EQ(Run("remove " + Q(fFile) + " LONG -7"), 0);
	ASSERT_EQ(Run("list " + Q(fFile), "", &out), 0);
	EXPECT_EQ(out,
		"TEXT              1000         13\n"
		"TEXT              1001        256 English\n");

	// What the tool writes, the kit reads.
	BResources resources(fFile.c_str());
	size_t size = 0;
	// The same resource is found by its id here and by its name below.
	ASSERT_TRUE(resources.GetResourceInfo('TEXT', 1001, (const char**)NULL, &size));
	EXPECT_EQ(size, 256u);
	ASSERT_TRUE(resources.GetResourceInfo('TEXT', "English", NULL, &size));

	ASSERT_EQ(Run("--help", "", &out), 0);
	EXPECT_NE(out.find("usage: rsrc"), std::string::npos);
}

// Standard output gets a large resource a piece at a time: every byte, in order.
TEST_F(RsrcTool, ExtractToStandardOutputKeepsEveryPiece)
{
	// 2621443 bytes, that is 2.5 MiB and 3 more, so that the last piece is a short one.
	std::string big((5u << 19) + 3, '\0');
	// i * 7 alone repeats every 256 bytes, and swapped pieces would look alike. Adding i / 4096
	// shifts the pattern with each 4 KiB: byte 0 is 0, byte 4096 is 1.
	for (size_t i = 0; i < big.size(); i++)
		big[i] = (char)(i * 7 + i / 4096);
	testenv::WriteFile(fRoot + "/big.bin", big);
	ASSERT_EQ(Run("add " + Q(fFile) + " DATA 1 " + Q(fRoot + "/big.bin")), 0);
	std::string out;
	ASSERT_EQ(Run("extract " + Q(fFile) + " DATA 1 -", "", &out), 0);
	// Not EXPECT_EQ, which would print megabytes of binary data on a failure.
	EXPECT_TRUE(out == big) << out.size() << " bytes";
}

TEST_F(RsrcTool, AddKeepsTheFilesAttributes)
{
	ASSERT_EQ(Run("add " + Q(fFile) + " TEXT 1000 -", "English:1001\n"), 0);
	{
		BNode node(fFile.c_str());
		// Eight bytes: the seven letters and the terminating NUL.
		ASSERT_EQ(node.WriteAttr("CurrentLanguage", B_STRING_TYPE, 0, "English", 8), 8);
	}
	ASSERT_EQ(Run("add " + Q(fFile) + " TEXT 1001 -", "-0000|Hello\n"), 0);
	// Opened anew, so that it reads whatever file now has the name, even if the tool put a new one
	// in place of the old.
	BNode node(fFile.c_str());
	char value[16] = {};
	EXPECT_EQ(node.ReadAttr("CurrentLanguage", B_STRING_TYPE, 0, value, sizeof(value)), 8);
	EXPECT_STREQ(value, "English");
}

TEST_F(RsrcTool, ErrorsGoToStandardErrorWithAFailingStatus)
{
	ASSERT_EQ(Run("add " + Q(fFile) + " TEXT 1000 -", "x"), 0);
	testenv::WriteFile(fRoot + "/damaged", "not a resource file");
	const std::string before = testenv::ReadFile(fFile);

	// Status 2 stands for a command line that is wrong in itself, 1 for a correct one that fails
	// on its files or resources. The id 99999999999 consists of digits only but does not fit into
	// 32 bits.
	struct {
		std::string arguments;
		int status;
		const char* message;
	} cases[] = {
		{"", 2, "no command"},
		{"frobnicate " + Q(fFile), 2, "unknown command"},
		{"add " + Q(fFile) + " TEXTS 1", 2, "bad type"},
		{"add " + Q(fFile) + " '' 1", 2, "bad type"},
		{"add " + Q(fFile) + " 0xZZ 1", 2, "bad type"},
		{"add " + Q(fFile) + " TEXT 12x", 2, "bad id"},
		{"add " + Q(fFile) + " TEXT 99999999999", 2, "bad id"},
		{"add " + Q(fFile) + " TEXT", 2, "needs a type and an id"},
		{"add - TEXT 1", 2, "cannot be standard input"},
		{"add " + Q(fFile) + " TEXT 1 --name", 2, "--name needs"},
		{"add " + Q(fFile) + " TEXT 1 " + Q(fRoot + "/no-input"), 1, "cannot read"},
		{"list " + Q(fRoot + "/missing"), 1, "no such file"},
		{"list " + Q(fRoot + "/damaged"), 1, "damaged"},
		{"add " + Q(fRoot + "/damaged") + " TEXT 1 -", 1, "damaged"},
		{"extract " + Q(fFile) + " TEXT 5", 1, "no resource TEXT 5"},
		{"remove " + Q(fFile) + " TEXT 5", 1, "no resource TEXT 5"},
		{"add " + Q(fRoot + "/no/folder/file") + " TEXT 1 -", 1, "cannot open"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.arguments);
		std::string out;
		EXPECT_EQ(Run(c.arguments, "", &out, true), c.status);
		EXPECT_NE(out.find(c.message), std::string::npos) << out;
		// Nothing on standard output when failing.
		std::string quiet;
		// A second run with errors thrown away shows standard output alone. Repeating is harmless,
		// since a failing command must not change anything.
		Run(c.arguments, "", &quiet);
		EXPECT_EQ(quiet, "");
	}
	// No failed command may have altered the good file, overwritten the damaged one with a fresh
	// start, or created the missing folders.
	EXPECT_EQ(testenv::ReadFile(fFile), before);
	EXPECT_EQ(testenv::ReadFile(fRoot + "/damaged"), "not a resource file");
	EXPECT_FALSE(testenv::Exists(fRoot + "/no"));
}

TEST_F(RsrcTool, ExtractReplacesARegularFileOnlyWhenAllIsWrittenAndLeavesOtherOutputsInPlace)
{
	std::string big(4096, 'r');
	ASSERT_EQ(Run("add " + Q(fFile) + " TEXT 1 -", big), 0);
	std::string out = fRoot + "/out";
	testenv::WriteFile(out, "old content");
	std::string linked = fRoot + "/linked";
	testenv::WriteFile(linked, "old content");
	ASSERT_EQ(symlink(linked.c_str(), (fRoot + "/link").c_str()), 0);
	// Every write to /dev/full fails for want of space, which gives a device whose failure can be
	// tested without filling a disk.
	ASSERT_EQ(symlink("/dev/full", (fRoot + "/full").c_str()), 0);
	ASSERT_EQ(mkfifo((fRoot + "/fifo").c_str(), 0600), 0);

	// A write that fails half-way (a file size limit of 1 KiB) keeps the old file.
	std::string limited = "sh -c \"trap '' XFSZ; ulimit -f 2; exec '" + std::string(KIT_BUILD_DIR)
		+ "/rsrc' extract " + Q(fFile) + " TEXT 1 " + Q(out) + "\"";
	std::string errors;
	// Going past the limit raises SIGXFSZ, which would kill the tool. The shell ignores the signal
	// and exec passes that on, so the tool sees a failed write instead and can report it.
	EXPECT_EQ(testenv::RunCommand(limited + " 2>&1", "", &errors), 1);
	EXPECT_NE(errors.find("cannot write"), std::string::npos) << errors;
	EXPECT_EQ(testenv::ReadFile(out), "old content");

	// A device is written directly and stays.
	EXPECT_EQ(Run("extract " + Q(fFile) + " TEXT 1 " + Q(fRoot + "/full"), "", &errors, true), 1);
	EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
	struct stat st;
	ASSERT_EQ(lstat((fRoot + "/full").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));

	// A FIFO gets the bytes through its pipe.
	std::string piped;
	// Opening a FIFO waits for the other end, so cat has to run in the background. The final wait
	// lets it finish its output and makes the status 0 whatever the tool returned; the check is on
	// the bytes.
	EXPECT_EQ(testenv::RunCommand("cat " + Q(fRoot + "/fifo") + " & '" + KIT_BUILD_DIR
					  + "/rsrc' extract " + Q(fFile) + " TEXT 1 " + Q(fRoot + "/fifo") + "; wait",
				  "", &piped),
		0);
	EXPECT_EQ(piped, big);
	ASSERT_EQ(lstat((fRoot + "/fifo").c_str(), &st), 0);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));

	// A link stays a link; the file it names is replaced.
	EXPECT_EQ(Run("extract " + Q(fFile) + " TEXT 1 " + Q(fRoot + "/link")), 0);
	ASSERT_EQ(lstat((fRoot + "/link").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(testenv::ReadFile(linked), big);

	// No temporary file is left behind.
	std::string listing;
	// The option -A also lists names that start with a dot, where a temporary file could hide.
	testenv::RunCommand("ls -A " + Q(fRoot), "", &listing);
	EXPECT_EQ(listing, "OrvetLanguage.data\nfifo\nfull\nlink\nlinked\nout\n");
}

TEST_F(RsrcTool, ExtractRefusesToWriteOverTheResourceFile)
{
	ASSERT_EQ(Run("add " + Q(fFile) + " TEXT 1 -", "one"), 0);
	ASSERT_EQ(Run("add " + Q(fFile) + " TEXT 2 -", "two"), 0);
	ASSERT_EQ(symlink(fFile.c_str(), (fRoot + "/alias").c_str()), 0);
	const std::string before = testenv::ReadFile(fFile);
	// The second name reaches the same file through a link, so comparing the two paths as text
	// would not be enough to notice it.
	for (const std::string& output : {fFile, fRoot + "/alias"}) {
		SCOPED_TRACE(output);
		std::string errors;
		EXPECT_EQ(Run("extract " + Q(fFile) + " TEXT 1 " + Q(output), "", &errors, true), 1);
		EXPECT_NE(errors.find("will not write"), std::string::npos) << errors;
		EXPECT_EQ(testenv::ReadFile(fFile), before);
	}
}

TEST_F(RsrcTool, ConcurrentWritersLoseNoUpdate)
{
	// Twice: writers that all find the file missing and create it, then
	// writers on a file that is there.
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		std::string script;
		// Ids run from 1 to 24 in the first round and from 101 to 124 in the second, so nothing is
		// replaced and the listing must grow from 24 lines to 48.
		for (int i = 1; i <= 24; i++) {
			script += "echo x | '" + std::string(KIT_BUILD_DIR) + "/rsrc' add " + Q(fFile)
				+ " TEXT " + std::to_string(round * 100 + i) + " - || echo failed & ";
		}
		std::string output;
		ASSERT_EQ(testenv::RunCommand(script + "wait", "", &output), 0);
		// The closing wait returns 0 even if a writer failed, so failures show only as "failed"
		// lines in the output.
		EXPECT_EQ(output, "");
		ASSERT_EQ(Run("list " + Q(fFile), "", &output), 0);
		EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 24 * (round + 1)) << output;
	}
}

TEST_F(RsrcTool, InputsAreRegularFilesOrStandardInputWithinTheBound)
{
	ASSERT_EQ(Run("add " + Q(fFile) + " TEXT 1 -", "x"), 0);
	const std::string before = testenv::ReadFile(fFile);
	ASSERT_EQ(mkfifo((fRoot + "/fifo").c_str(), 0600), 0);
	// GNU time writes the peak memory in KiB here, apart from the tool's own output. The option -q
	// keeps it from adding a line about the failing status, which would stand before the number.
	std::string peak = fRoot + "/peak";
	// /dev/zero never ends. Given by name it is refused for not being a regular file; on standard
	// input only the limit of 64 MiB stops the reading.
	struct {
		std::string arguments;
		int status;
		std::string message;
	} cases[] = {
		// Nobody writes the FIFO: a blocking open would wait for ever.
		{"list " + Q(fRoot + "/fifo"), 1, "not a regular file"},
		{"add " + Q(fRoot + "/fifo") + " TEXT 1 -", 1, "not a regular file"},
		{"add " + Q(fFile) + " TEXT 2 " + Q(fRoot + "/fifo"), 1, "not a regular file"},
		{"add " + Q(fFile) + " TEXT 2 /dev/zero", 1, "/dev/zero: not a regular file"},
		{"add " + Q(fFile) + " TEXT 2 - </dev/zero", 1,
			"standard input: more than 64 MiB, the most it reads"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.arguments);
		std::string errors;
		// GNU time measures what the run took at most.
		EXPECT_EQ(testenv::RunCommand("/usr/bin/time -q -f %M -o " + Q(peak) + " '" + KIT_BUILD_DIR
						  + "/rsrc' " + c.arguments + " 2>&1",
					  "", &errors),
			c.status);
		EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
		// Room for a sanitizer's quarantine; without a bound all memory goes.
		EXPECT_LT(std::stol(testenv::ReadFile(peak)), 5 * 64 * 1024) << "KiB at most";
	}
	EXPECT_EQ(testenv::ReadFile(fFile), before);
}

TEST_F(RsrcTool, AnOutputThatCannotBeWrittenIsAFailure)
{
	ASSERT_EQ(Run("add " + Q(fFile) + " TEXT 1 -", "x"), 0);
	// The order of the redirections matters: standard error first goes to the captured output, and
	// only then is standard output sent to /dev/full. The other way round, the message would be
	// lost as well.
	for (const std::string& arguments :
		{std::string("--help"), "list " + Q(fFile), "extract " + Q(fFile) + " TEXT 1"}) {
		SCOPED_TRACE(arguments);
		std::string errors;
		EXPECT_EQ(testenv::RunCommand(std::string("'") + KIT_BUILD_DIR + "/rsrc' " + arguments
						  + " 2>&1 >/dev/full",
					  "", &errors),
			1);
		EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
	}
}

} // namespace
