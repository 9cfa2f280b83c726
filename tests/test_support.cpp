// The test support itself: what a caller's environment and other programs
// using /tmp at the same time may not change in a test run.
#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/mount_namespace.h"
#include "tests/support/test_env.h"

using testenv::BuildPath;

namespace {

std::string program(const char* name)
{
	return "'" + BuildPath(std::string("tests/") + name) + "'";
}

} // namespace

TEST(TestSupport, TheCallersFolderOverridesDoNotReachTheTests)
{
	std::string output;
	int status = testenv::RunCommand("B_USER_DIRECTORY=/nowhere B_TRASH_DIRECTORY=/nowhere "
									 "B_USER_SETTINGS_DIRECTORY=/nowhere B_DESKTOP_DIRECTORY=/x "
									 "B_COMMON_SETTINGS_DIRECTORY=/nowhere "
			+ program("test_storage_find_directory") + " 2>&1",
		"", &output);
	EXPECT_EQ(status, 0) << output;
}

// A test's mounts (made in its private namespace) would keep their folders,
// and the test's whole tree in /tmp, from ever being removed.
TEST(TestSupport, RemovingATreeTakesTheMountsInItAlong)
{
	std::string tree = testenv::Path("mounted-tree");
	MOUNT_OR_SKIP(testenv::MountTmpfs(tree + "/a b\tc"));
	MOUNT_OR_SKIP(testenv::MountTmpfs(tree + "/a b\tc/inner"));
	testenv::WriteFile(tree + "/a b\tc/inner/file", "x");
	testenv::RemoveTree(tree);
	EXPECT_FALSE(testenv::Exists(tree));
}

// Content files of another program, old enough that a sweep of stale ones
// would take them, stay as they are while two runs of every program that
// makes content files go on at once.
TEST(TestSupport, RunsAtOnceLeaveEachOtherAndOtherProgramsAlone)
{
	const std::string others[] = {"/tmp/OrvetTempHTML", "/tmp/OrvetTempHTML (0)",
		"/tmp/OrvetTempHTML (1)"};
	for (const std::string& path : others) {
		testenv::WriteFile(path, "another program's " + path);
		struct timeval old[2] = {{1, 0}, {1, 0}};
		ASSERT_EQ(utimes(path.c_str(), old), 0);
	}
	std::string script = "pids=";
	std::vector<std::string> logs;
	for (int run = 0; run < 2; run++) {
		for (const char* name :
			{"test_htmlview", "test_htmlview_window", "test_addon", "test_mailhost"}) {
			logs.push_back(testenv::Path(std::string(name) + "-" + std::to_string(run)));
			script += "; " + program(name) + " > '" + logs.back() + "' 2>&1 & pids=\"$pids $!\"";
		}
	}
	script += "; failed=0; for pid in $pids; do wait $pid || failed=1; done; exit $failed";
	std::string output;
	int status = testenv::RunCommand(script, "", &output);
	EXPECT_EQ(status, 0) << [&] {
		std::string all;
		for (const std::string& log : logs)
			all += "== " + log + "\n" + testenv::ReadFile(log);
		return all;
	}();
	for (const std::string& path : others)
		EXPECT_EQ(testenv::ReadFile(path), "another program's " + path);
}
