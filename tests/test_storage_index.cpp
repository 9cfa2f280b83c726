// The index registry of a volume: creating, reading back, removing, names
// that are no file names, several processes at once, what a crash leaves;
// and the lsindex and mimedb tools' answers to users' mistakes.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_index.h>

#include "tests/support/test_env.h"

namespace {

// The device number returned here is the handle by which the index calls in these tests pick the
// volume.
dev_t Boot()
{
	BVolumeRoster roster;
	BVolume boot;
	roster.GetBootVolume(&boot);
	return boot.Device();
}

// Gathers the names in a set, so comparisons don't depend on the order of reading. If the folder
// can't be opened, the failure is recorded and an empty set comes back, so the caller's comparison
// still runs.
std::set<std::string> Listed(dev_t device)
{
	std::set<std::string> names;
	DIR* dir = fs_open_index_dir(device);
	EXPECT_NE(dir, nullptr);
	if (dir == NULL)
		return names;
	while (struct dirent* entry = fs_read_index_dir(dir))
		names.insert(entry->d_name);
	fs_close_index_dir(dir);
	return names;
}

// The registry folder of the boot volume: the one folder under kit/indices.
std::string Registry()
{
	std::string root = testenv::UserSettings() + "/kit/indices";
	DIR* dir = opendir(root.c_str());
	std::string found;
	while (dir != NULL) {
		struct dirent* entry = readdir(dir);
		if (entry == NULL)
			break;
		// Skipping dot names leaves out "." and "..". The result stays empty when the root is
		// absent or has no other entry, so a caller must create an index first: SetUp has removed
		// the tree.
		if (entry->d_name[0] != '.')
			found = root + "/" + entry->d_name;
	}
	if (dir != NULL)
		closedir(dir);
	return found;
}

class IndexRegistry : public ::testing::Test {
protected:
	// Removes the registries before each test, which lets the tests compare whole listings and
	// exact counts.
	void SetUp() override { testenv::RemoveTree(testenv::UserSettings() + "/kit/indices"); }
};

TEST_F(IndexRegistry, CreateStatListAndRemove)
{
	dev_t device = Boot();
	ASSERT_EQ(fs_create_index(device, "MAIL:when", B_TIME_TYPE, 0), B_OK);
	// An index that exists stays as it was.
	EXPECT_EQ(fs_create_index(device, "MAIL:when", B_STRING_TYPE, 0), B_FILE_EXISTS);
	index_info info;
	ASSERT_EQ(fs_stat_index(device, "MAIL:when", &info), B_OK);
	// Still the type of the first call: the refused second create, which asked for a string index,
	// changed nothing.
	EXPECT_EQ(info.type, (uint32)B_TIME_TYPE);
	EXPECT_EQ(info.uid, getuid());

	// The first three names hold a slash, a percent sign and a leading dot, and must still work as
	// index names. The last three are refused for an empty name or for a type that can't be
	// indexed.
	struct {
		const char* name;
		uint32 type;
		int result;
	} cases[] = {
		{"a/b", B_INT32_TYPE, B_OK},
		{"100%", B_INT64_TYPE, B_OK},
		{".hidden", B_DOUBLE_TYPE, B_OK},
		{"", B_STRING_TYPE, B_BAD_VALUE},
		{"MAIL:raw", B_RAW_TYPE, B_BAD_TYPE},
		{"MAIL:rect", B_RECT_TYPE, B_BAD_TYPE},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(fs_create_index(device, c.name, c.type, 0), c.result);
		if (c.result == B_OK) {
			ASSERT_EQ(fs_stat_index(device, c.name, &info), B_OK);
			EXPECT_EQ(info.type, c.type);
		}
	}
	// The limit counts bytes without the terminator: B_ATTR_NAME_LENGTH letters pass, one more is
	// too long.
	std::string longest(B_ATTR_NAME_LENGTH, 'n');
	EXPECT_EQ(fs_create_index(device, longest.c_str(), B_STRING_TYPE, 0), B_OK);
	EXPECT_EQ(fs_create_index(device, (longest + "n").c_str(), B_STRING_TYPE, 0), B_NAME_TOO_LONG);
	// A device number that stands for no volume: creating reports a status, opening the listing
	// gives a null pointer.
	EXPECT_EQ(fs_create_index((dev_t)0x7FFFFFF0, "x", B_STRING_TYPE, 0), B_BAD_VALUE);
	EXPECT_EQ(fs_open_index_dir((dev_t)0x7FFFFFF0), nullptr);

	// Comparing the whole set shows two things: the refused creates left no entry, and the odd
	// names are read back exactly as they were given.
	EXPECT_EQ(Listed(device),
		(std::set<std::string>{"MAIL:when", "a/b", "100%", ".hidden", longest}));
	EXPECT_EQ(fs_remove_index(device, "a/b"), B_OK);
	EXPECT_EQ(fs_remove_index(device, "a/b"), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(fs_stat_index(device, "a/b", &info), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(Listed(device).count("a/b"), 0u);
}

TEST_F(IndexRegistry, ProcessesCreatingAtOnceLoseNothing)
{
	dev_t device = Boot();
	// Every child makes 25 names of its own and tries the same 25 shared ones, so the four of them
	// compete for each shared name.
	const int kChildren = 4, kEach = 25;
	pid_t children[kChildren];
	for (int child = 0; child < kChildren; child++) {
		children[child] = fork();
		ASSERT_GE(children[child], 0);
		if (children[child] == 0) {
			// Both counts travel through one exit status, which holds 8 bits. At most 25 shared
			// names can be won, so 255 is free to mean failure.
			int failures = 0, won = 0;
			for (int i = 0; i < kEach; i++) {
				std::string name = "own:" + std::to_string(child) + ":" + std::to_string(i);
				failures += fs_create_index(device, name.c_str(), B_STRING_TYPE, 0) != B_OK;
				int shared = fs_create_index(device, ("shared:" + std::to_string(i)).c_str(),
					B_INT32_TYPE, 0);
				won += shared == B_OK;
				// Losing the race for a shared name is expected and gives B_FILE_EXISTS; any other
				// error counts as a failure.
				failures += shared != B_OK && shared != B_FILE_EXISTS;
			}
			// The exit status tells the parent how many shared names it won.
			_exit(failures > 0 ? 255 : won);
		}
	}
	int won = 0;
	// Waits for all children before the listing below, so the count is taken when no one is
	// writing any more.
	for (pid_t child : children) {
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFEXITED(status));
		ASSERT_NE(WEXITSTATUS(status), 255);
		won += WEXITSTATUS(status);
	}
	EXPECT_EQ(won, kEach); // each shared name made exactly once
	// 4 * 25 own names plus 25 shared ones make 125; a lost update would leave fewer.
	EXPECT_EQ(Listed(device).size(), (size_t)(kChildren * kEach + kEach));
}

TEST_F(IndexRegistry, WhatACrashLeavesAndDamagedEntries)
{
	dev_t device = Boot();
	ASSERT_EQ(fs_create_index(device, "MAIL:flags", B_INT32_TYPE, 0), B_OK);
	// Finds the folder only because an index was created just above.
	std::string registry = Registry();
	ASSERT_FALSE(registry.empty());
	// A writer killed before its link leaves its temporary file only.
	testenv::WriteFile(registry + "/.new.Xy12Ab", "0x4c4f4e47 0x0");
	EXPECT_EQ(Listed(device), (std::set<std::string>{"MAIL:flags"}));
	EXPECT_EQ(fs_create_index(device, "MAIL:name", B_STRING_TYPE, 0), B_OK);

	// Variations on a number, a space, a second number and a newline: nothing at all, one field,
	// no newline, another first number, a "g" among the hex digits, and bytes after the newline.
	const char* damaged[] = {"", "0x4c4f4e47", "0x4c4f4e47 0x00000000", "0x52415754 0x00000000\n",
		"0x4c4f4e4g 0x00000000\n", "0x4c4f4e47 0x00000000\nmore"};
	for (const char* bytes : damaged) {
		SCOPED_TRACE(bytes);
		testenv::WriteFile(registry + "/MAIL:flags", bytes);
		index_info info;
		// Damage must be told apart from absence, which would be B_ENTRY_NOT_FOUND.
		EXPECT_EQ(fs_stat_index(device, "MAIL:flags", &info), B_BAD_DATA);
	}
}

// The program path is quoted but the arguments are not, so the shell splits "a b" into two.
// Standard error is merged into the output, where the messages are looked for.
int Tool(const std::string& tool, const std::string& arguments, std::string* output)
{
	return testenv::RunCommand(
		std::string("'") + KIT_BUILD_DIR + "/" + tool + "' " + arguments + " 2>&1", "", output);
}

TEST_F(IndexRegistry, ToolsAnswerMistakesOnStandardErrorWithTheirStatus)
{
	// Status 0 is for help and success, 2 for a wrong command line, 1 for a well-formed request
	// that fails.
	struct {
		const char* tool;
		const char* arguments;
		int status;
		const char* says;
	} cases[] = {
		{"lsindex", "--help", 0, "usage: lsindex"},
		{"lsindex", "--bogus", 2, "lsindex: unknown option --bogus"},
		{"lsindex", "a b", 2, "lsindex: at most one path"},
		{"lsindex", "/nowhere/at/all", 1, "lsindex: /nowhere/at/all: "},
		{"lsindex", "/", 0, ""},
		{"mimedb", "--help", 0, "usage: mimedb"},
		{"mimedb", "", 2, "mimedb: no command given"},
		{"mimedb", "frob", 2, "mimedb: unknown command frob"},
		{"mimedb", "show", 2, "mimedb: show takes one type"},
		{"mimedb", "show text", 1, "mimedb: text: not a valid type"},
		{"mimedb", "show text/x-none", 1, "mimedb: text/x-none: not installed"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
		std::string output;
		EXPECT_EQ(Tool(c.tool, c.arguments, &output), c.status) << output;
		// Compares only the beginning, so the reason after "/nowhere/at/all: " is left open, and
		// an empty text matches any output.
		EXPECT_EQ(output.compare(0, strlen(c.says), c.says), 0) << output;
	}

	// A HOME that is a file: the settings folder the indices are kept in is
	// the cause to name, not an input/output error.
	std::string home = testenv::Path("home-file");
	testenv::WriteFile(home, "");
	std::string output;
	// Both variables are taken out of the environment so that HOME alone decides where the
	// settings folder lies.
	EXPECT_EQ(testenv::RunCommand("env -u B_USER_SETTINGS_DIRECTORY -u XDG_CONFIG_HOME HOME='"
					  + home + "' '" + KIT_BUILD_DIR + "/lsindex' 2>&1",
				  "", &output),
		1);
	EXPECT_EQ(output,
		"lsindex: boot volume: its indices are kept under the settings folder " + home
			+ "/.config, which cannot be used: Not a directory\n");
}

} // namespace
