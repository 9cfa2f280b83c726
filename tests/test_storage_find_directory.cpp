// find_directory: the Linux layout, its overrides and its limits.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <FindDirectory.h>
#include <Path.h>
#include <StorageDefs.h>

#include "tests/storage_test_util.h"
#include "tests/support/test_env.h"

using storagetest::ScopedEnv;

namespace {

// Gives the path, or the status as text, so that one string comparison can expect either a place
// or a certain error.
std::string Find(directory_which which, bool create = false)
{
	BPath path;
	status_t status = find_directory(which, &path, create);
	if (status != B_OK)
		return "status " + std::to_string(status);
	return path.Path();
}

TEST(StorageFindDirectory, TheTestTreeOverridesAreUsed)
{
	EXPECT_EQ(Find(B_USER_SETTINGS_DIRECTORY), testenv::UserSettings());
	EXPECT_EQ(Find(B_COMMON_SETTINGS_DIRECTORY), testenv::CommonSettings());
	EXPECT_EQ(Find(B_TRASH_DIRECTORY), testenv::Path("home/.local/share/Trash/files"));
	EXPECT_EQ(Find(B_USER_DIRECTORY), testenv::Path("home"));
}

TEST(StorageFindDirectory, DefaultsFollowTheXdgFolders)
{
	// The test tree sets these variables itself. They have to be out of the way, or the defaults
	// below would never be reached.
	ScopedEnv noUser("B_USER_SETTINGS_DIRECTORY", NULL);
	ScopedEnv noCommon("B_COMMON_SETTINGS_DIRECTORY", NULL);
	ScopedEnv noTrash("B_TRASH_DIRECTORY", NULL);
	std::string home = testenv::Path("home");

	// The trash is made when asked for, so its data homes lie in the tree.
	std::string data = testenv::Path("data"), dataWithSlashes = data + "//d";
	// The build tree's kit has its own common settings folder, as an
	// installed one has, whatever XDG_CONFIG_DIRS says.
	std::string build = std::string(KIT_BUILD_DIR) + "/etc/xdg";
	// NULL leaves a variable unset, which differs from the empty value also tried here. In the
	// last row "/x/c/" loses its final slash and the double slash in the data folder shrinks to
	// one.
	struct {
		const char* configHome;
		const char* dataHome;
		const char* configDirs;
		std::string user, trash, common;
	} cases[] = {
		{"/x/config", data.c_str(), "/x/etc:/y/etc", "/x/config", data + "/Trash/files", build},
		{NULL, NULL, NULL, home + "/.config", home + "/.local/share/Trash/files", build},
		// Relative values are ignored, as are empty ones.
		{"rel/config", "", "rel:/z/etc", home + "/.config", home + "/.local/share/Trash/files",
			build},
		{"/x/c/", dataWithSlashes.c_str(), "", "/x/c", data + "/d/Trash/files", build},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.user);
		// These guards live for one pass of the loop, so a row does not inherit the values of the
		// row before it.
		ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
		ScopedEnv data("XDG_DATA_HOME", c.dataHome);
		ScopedEnv dirs("XDG_CONFIG_DIRS", c.configDirs);
		EXPECT_EQ(Find(B_USER_SETTINGS_DIRECTORY), c.user);
		EXPECT_EQ(Find(B_TRASH_DIRECTORY), c.trash);
		EXPECT_EQ(Find(B_COMMON_SETTINGS_DIRECTORY), c.common);
	}
}

TEST(StorageFindDirectory, EveryCodeCanBeOverridden)
{
	EXPECT_EQ(Find(B_USER_ADDONS_DIRECTORY), testenv::Path("home/.local/share/kit/add-ons"));
	// Set after the default was checked, so the same code is seen both without and with its
	// variable.
	ScopedEnv addons("B_USER_ADDONS_DIRECTORY", "/opt/addons");
	EXPECT_EQ(Find(B_USER_ADDONS_DIRECTORY), "/opt/addons");
	// A code without a default place gets one from its variable only.
	EXPECT_EQ(Find(B_USER_BOOT_DIRECTORY), "status " + std::to_string(B_BAD_VALUE));
	ScopedEnv boot("B_USER_BOOT_DIRECTORY", "/opt/boot");
	EXPECT_EQ(Find(B_USER_BOOT_DIRECTORY), "/opt/boot");
}

TEST(StorageFindDirectory, CreatesTheChainOnRequest)
{
	std::string place = testenv::Path("deep/er/settings");
	ScopedEnv user("B_USER_SETTINGS_DIRECTORY", place.c_str());
	// Without the create flag the lookup only names the place, and nothing appears on disk.
	EXPECT_EQ(Find(B_USER_SETTINGS_DIRECTORY), place);
	EXPECT_FALSE(testenv::Exists(place));
	EXPECT_EQ(Find(B_USER_SETTINGS_DIRECTORY, true), place);
	struct stat st;
	ASSERT_EQ(stat(place.c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));

	// A plain file stands where a parent folder is needed, so the chain cannot be made and the
	// caller gets the error, not a path.
	testenv::WriteFile(testenv::Path("blocker"), "");
	ScopedEnv blocked("B_USER_SETTINGS_DIRECTORY", testenv::Path("blocker/sub").c_str());
	EXPECT_EQ(Find(B_USER_SETTINGS_DIRECTORY, true), "status " + std::to_string(B_NOT_A_DIRECTORY));
}

TEST(StorageFindDirectory, BadCodesAndTheBufferForm)
{
	BPath path;
	// A number that belongs to no directory code is an error, as is a missing path object on the
	// next line.
	EXPECT_EQ(find_directory((directory_which)3999, &path), B_BAD_VALUE);
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, (BPath*)NULL), B_BAD_VALUE);

	std::string expected = testenv::UserSettings();
	char buffer[B_PATH_NAME_LENGTH];
	// The buffer form also takes a volume; -1 stands for none in particular.
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, -1, false, buffer, sizeof(buffer)), B_OK);
	EXPECT_EQ(std::string(buffer), expected);
	// Exactly the text and its NUL fit; one byte less does not.
	char exact[B_PATH_NAME_LENGTH];
	// The size counts the terminator: a path of n characters needs a buffer of n + 1 bytes.
	EXPECT_EQ(
		find_directory(B_USER_SETTINGS_DIRECTORY, -1, false, exact, (int32)expected.size() + 1),
		B_OK);
	// Fills the buffer with a marker, so a write beyond the size passed next can be seen.
	memset(exact, 'z', sizeof(exact));
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, -1, false, exact, (int32)expected.size()),
		B_NAME_TOO_LONG);
	// With a size of n the allowed bytes are 0 to n - 1, so index n is the first one outside and
	// must still hold the marker.
	EXPECT_EQ(exact[expected.size()], 'z');
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, -1, false, NULL, 10), B_BAD_VALUE);
	EXPECT_EQ(find_directory((directory_which)5, -1, false, buffer, sizeof(buffer)), B_BAD_VALUE);
}

TEST(StorageFindDirectory, TheTrashDoesNotDependOnOtherCodesVolumes)
{
	char buffer[B_PATH_NAME_LENGTH];
	struct stat home;
	// The home folder lies inside the test tree, so the device number of the tree's root is that
	// of the home trash as well.
	ASSERT_EQ(stat(testenv::Root().c_str(), &home), 0);
	// The home trash's own volume, and no volume, give the home trash.
	ASSERT_EQ(find_directory(B_TRASH_DIRECTORY, home.st_dev, false, buffer, sizeof(buffer)), B_OK);
	EXPECT_EQ(std::string(buffer), testenv::Path("home/.local/share/Trash/files"));
	ASSERT_EQ(find_directory(B_TRASH_DIRECTORY, (dev_t)-1, false, buffer, sizeof(buffer)), B_OK);
	EXPECT_EQ(std::string(buffer), testenv::Path("home/.local/share/Trash/files"));
	// Other codes do not depend on the volume.
	ASSERT_EQ(
		find_directory(B_USER_SETTINGS_DIRECTORY, (dev_t)12345, false, buffer, sizeof(buffer)),
		B_OK);
	EXPECT_EQ(std::string(buffer), testenv::UserSettings());
	// A device number that matches no mounted volume is reported as not found; it does not fall
	// back to the home trash.
	EXPECT_EQ(find_directory(B_TRASH_DIRECTORY, (dev_t)0x7FFFFFF0, false, buffer, sizeof(buffer)),
		B_ENTRY_NOT_FOUND);
}

} // namespace
