// Settings lookup, folder chains, free names and link following, on a real
// file system in the test's private tree.
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <Application.h>
#include <Entry.h>
#include <Path.h>

#include "tests/support/test_env.h"
#include "utils/settings.h"

using testenv::CommonSettings;
using testenv::Exists;
using testenv::MakeDirs;
using testenv::UserSettings;
using testenv::WriteFile;

namespace {

// Uses lstat, so a symbolic link to a folder gives false, as does a path that does not exist.
bool is_directory(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Turns the lookup's BPath into a string for comparison. An unset path has a NULL text, which a
// std::string must not be built from, so it becomes "" and the comparison simply fails.
std::string find(const char* name, bool* found)
{
	BPath path;
	*found = utils_find_settings_file(&path, name);
	return path.Path() != NULL ? path.Path() : "";
}

} // namespace

TEST(SettingsLookup, FirstRunGivesTheCreationPlaceAndMakesOnlyTheUsersMakerFolder)
{
	// Starts as the opposite of the expected answer, so the check below passes only if the lookup
	// writes the flag.
	bool found = true;
	EXPECT_EQ(find("Data", &found), UserSettings() + "/Tarnwick/Data");
	EXPECT_FALSE(found);
	EXPECT_TRUE(is_directory(UserSettings() + "/Tarnwick"));
	// The common settings are the system's: a lookup never writes there.
	EXPECT_FALSE(Exists(CommonSettings() + "/Tarnwick"));
}

TEST(SettingsLookup, FileDirectlyInTheUserFolderLeavesTheCommonFolderAlone)
{
	WriteFile(UserSettings() + "/Data", "x");
	bool found = false;
	EXPECT_EQ(find("Data", &found), UserSettings() + "/Data");
	EXPECT_TRUE(found);
	EXPECT_TRUE(is_directory(UserSettings() + "/Tarnwick"));
	EXPECT_FALSE(Exists(CommonSettings() + "/Tarnwick"));
}

TEST(SettingsLookup, CandidatesAreTriedInOrder)
{
	// Each row drops the strongest candidate of the rows before it, which pins the order:
	// user/Tarnwick, user, common/Tarnwick, common. NULL ends the list of existing places.
	struct {
		const char* existing[4];
		const char* expected;
	} cases[] = {
		{{"user/Tarnwick", "user", NULL}, "user/Tarnwick"},
		{{"user", "common/Tarnwick", "common", NULL}, "user"},
		{{"common/Tarnwick", "common", NULL}, "common/Tarnwick"},
		{{"common", NULL}, "common"},
	};
	int index = 0;
	for (const auto& c : cases) {
		// Each case uses its own file name, so the cases do not meet.
		std::string name = "File" + std::to_string(index++);
		// Maps a short place name to a full path: "user/Tarnwick" gives UserSettings() +
		// "/Tarnwick/File0", while "user" has no slash and gives UserSettings() + "/File0".
		auto place = [&](const std::string& which) {
			std::string base = which.rfind("user", 0) == 0 ? UserSettings() : CommonSettings();
			size_t slash = which.find('/');
			return base + (slash == std::string::npos ? "" : which.substr(slash)) + "/" + name;
		};
		for (int i = 0; c.existing[i] != NULL; i++) {
			// Cuts the file name off at the last slash, so only the folders are made before the
			// file is written.
			MakeDirs(place(c.existing[i]).substr(0, place(c.existing[i]).rfind('/')));
			WriteFile(place(c.existing[i]), "x");
		}
		bool found = false;
		EXPECT_EQ(find(name.c_str(), &found), place(c.expected)) << name;
		EXPECT_TRUE(found);
	}
}

TEST(SettingsLookup, ADanglingLinkCountsAsFound)
{
	MakeDirs(UserSettings() + "/Tarnwick");
	// The target does not exist, so a lookup that followed the link would miss it; the entry
	// itself has to count.
	ASSERT_EQ(symlink("/nonexistent/target", (UserSettings() + "/Tarnwick/Data").c_str()), 0);
	bool found = false;
	EXPECT_EQ(find("Data", &found), UserSettings() + "/Tarnwick/Data");
	EXPECT_TRUE(found);
}

TEST(FolderChain, CreatesMissingFoldersFromTheTopAndRestoresTheText)
{
	std::string base = testenv::Path("existing");
	MakeDirs(base);
	char path[PATH_MAX];
	snprintf(path, sizeof(path), "%s/a/b/c/", base.c_str());
	std::string before = path;
	// The function takes a writable buffer, so the text is copied first and compared afterwards.
	// Here a, b and c are all missing, and the path ends in a slash.
	utils_create_directories(path);
	EXPECT_EQ(before, path);
	EXPECT_TRUE(is_directory(base + "/a/b/c"));
}

TEST(FolderChain, AFileInTheWayStopsSilently)
{
	std::string base = testenv::Path("existing");
	MakeDirs(base);
	WriteFile(base + "/a", "not a folder");
	char path[PATH_MAX];
	snprintf(path, sizeof(path), "%s/a/b", base.c_str());
	utils_create_directories(path);
	EXPECT_FALSE(Exists(base + "/a/b"));
	EXPECT_EQ(testenv::ReadFile(base + "/a"), "not a folder");

	// An empty path has to be accepted as well. The array holds just the terminator, and returning
	// normally is the whole check.
	char empty[1] = "";
	utils_create_directories(empty);
}

TEST(FreeNames, NumbersStartAtZeroAndSlashesBecomeBars)
{
	std::string folder = testenv::Path("names");
	MakeDirs(folder);
	WriteFile(folder + "/a|b", "");
	WriteFile(folder + "/x", "");
	WriteFile(folder + "/x (0)", "");

	// "a/b" first becomes "a|b", which is taken, so it gets (0). For "x" both the plain name and
	// (0) are taken, which leaves (1). "y" and "c|d" are free and get no number.
	struct {
		const char* leaf;
		const char* expected;
	} cases[] = {
		{"a/b", "a|b (0)"},
		{"x", "x (1)"},
		{"y", "y"},
		{"c/d", "c|d"},
	};
	for (const auto& c : cases) {
		char leaf[64];
		strcpy(leaf, c.leaf);
		// Compares pointers: the result is the caller's own buffer, which must have room for the
		// added number.
		EXPECT_EQ(utils_tempname(folder.c_str(), leaf), leaf);
		EXPECT_STREQ(leaf, c.expected) << c.leaf;
	}
}

TEST(FreeNames, ALongNameIsCutToLeaveRoomForTheNumber)
{
	std::string folder = testenv::Path("long");
	MakeDirs(folder);
	// 255 bytes is the longest file name Linux file systems usually allow, so nothing can be
	// appended without cutting.
	std::string name(255, 'n');
	WriteFile(folder + "/" + name, "");
	char leaf[300];
	strcpy(leaf, name.c_str());
	utils_tempname(folder.c_str(), leaf);
	EXPECT_EQ(strlen(leaf), 255u);
	// The suffix " (0)" takes 4 bytes, so 255 - 4 = 251 characters of the old name remain in front
	// of it.
	EXPECT_EQ(std::string(leaf).substr(251), " (0)");
	EXPECT_FALSE(Exists(folder + "/" + leaf));
}

TEST(FreeNames, UniquePathRewritesTheLeafInPlace)
{
	std::string folder = testenv::Path("tmp");
	MakeDirs(folder);
	WriteFile(folder + "/OrvetTemp", "");
	WriteFile(folder + "/OrvetTemp (0)", "");
	// The extra 16 bytes leave room for the number, which is written into this same buffer.
	char path[PATH_MAX + 16];
	snprintf(path, sizeof(path), "%s/OrvetTemp", folder.c_str());
	EXPECT_EQ(utils_unique_path(path), path);
	EXPECT_EQ(std::string(path), folder + "/OrvetTemp (1)");

	// A bare name is taken in the current working folder.
	char cwd[PATH_MAX];
	// The working folder belongs to the whole process, so it is remembered here and put back at
	// the end.
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	ASSERT_EQ(chdir(folder.c_str()), 0);
	char bare[32] = "OrvetTemp";
	utils_unique_path(bare);
	EXPECT_STREQ(bare, "OrvetTemp (1)");
	ASSERT_EQ(chdir(cwd), 0);
}

TEST(LinkFollowing, StopsAfterFiftyHops)
{
	std::string folder = testenv::Path("links");
	MakeDirs(folder);
	// link0 points to link1 and so on up to link59, whose target link60 does not exist. Fifty hops
	// from link0 end on link50, which is itself still a link.
	for (int i = 0; i < 60; i++) {
		std::string link = folder + "/link" + std::to_string(i);
		std::string target = folder + "/link" + std::to_string(i + 1);
		ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
	}
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((folder + "/link0").c_str(), &ref), B_OK);
	utils_resolve_symlink(&ref);
	EXPECT_STREQ(ref.name, "link50");
}

TEST(LinkFollowing, EndsOnTheFirstEntryThatIsNoLink)
{
	std::string folder = testenv::Path("chain");
	MakeDirs(folder + "/sub");
	WriteFile(folder + "/sub/file", "x");
	ASSERT_EQ(symlink("sub/file", (folder + "/relative").c_str()), 0);
	// Two hops are needed: absolute leads to relative, whose target "sub/file" has to be taken
	// from the link's own folder and not from the working folder.
	ASSERT_EQ(symlink((folder + "/relative").c_str(), (folder + "/absolute").c_str()), 0);

	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((folder + "/absolute").c_str(), &ref), B_OK);
	utils_resolve_symlink(&ref);
	BPath path(&ref);
	EXPECT_EQ(std::string(path.Path()), folder + "/sub/file");

	// Not a link at all: the reference stays as it was.
	entry_ref plain;
	ASSERT_EQ(get_ref_for_path((folder + "/sub/file").c_str(), &plain), B_OK);
	entry_ref before = plain;
	utils_resolve_symlink(&plain);
	EXPECT_TRUE(plain == before);
}

TEST(HomeDirectory, NeedsAnApplicationObject)
{
	BPath path;
	// No BApplication exists in this test, so the call must fail and leave the path unset.
	EXPECT_FALSE(get_home_directory(&path));
	EXPECT_EQ(path.Path(), nullptr);
}

TEST(HomeDirectory, IsTheRunningProgramsOwnFile)
{
	// Lives on the stack, so the application object is gone again when the test ends.
	BApplication application("application/x-vnd.orvet-settings-test");
	BPath path;
	ASSERT_TRUE(get_home_directory(&path));
	char self[PATH_MAX];
	// Resolves the kernel's link to the running program into a full path, an answer independent of
	// the kit.
	ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
	EXPECT_STREQ(path.Path(), self);
}
