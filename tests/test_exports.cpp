// The image exports the system's own names and nothing else, and imports
// the kit instead of carrying a copy of it.
#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "test_env.h"

namespace {

std::set<std::string> dynamic_symbols(const std::string& options)
{
	std::string output;
	int status = testenv::RunCommand(
		"nm -D -C " + options + " '" + testenv::BuildPath("HTMLView") + "'", "", &output);
	EXPECT_EQ(status, 0) << output;
	// "address type name" for defined symbols, "type name" for undefined
	// ones; demangled names hold blanks of their own.
	std::set<std::string> names;
	std::istringstream lines(output);
	std::string line;
	while (std::getline(lines, line)) {
		size_t start = line.find_first_not_of(' ');
		if (start == std::string::npos)
			continue;
		size_t blank = line.find(' ', start);
		if (blank - start > 1)
			blank = line.find(' ', blank + 1);
		if (blank != std::string::npos)
			names.insert(line.substr(blank + 1));
	}
	return names;
}

} // namespace

TEST(ImageExports, AreExactlyTheSystemsOwnNames)
{
	std::set<std::string> expected;
	std::ifstream list(testenv::SourcePath("tests/exported_symbols.txt"));
	std::string line;
	while (std::getline(list, line)) {
		if (!line.empty())
			expected.insert(line);
	}
	ASSERT_FALSE(expected.empty());

	std::set<std::string> exported = dynamic_symbols("--defined-only");
	EXPECT_EQ(exported, expected);
}

TEST(ImageExports, ImportTheKitAndLinkItDynamically)
{
	std::set<std::string> imported = dynamic_symbols("--undefined-only");
	EXPECT_TRUE(imported.count("BView::AddChild(BView*, BView*)") == 1);
	EXPECT_TRUE(imported.count("find_directory(directory_which, BPath*, bool, BVolume*)") == 1);

	std::string output;
	testenv::RunCommand("readelf -d '" + testenv::BuildPath("HTMLView") + "'", "", &output);
	EXPECT_NE(output.find("[libkit.so]"), std::string::npos) << output;
}

TEST(ImageExports, EntryPointsAreFoundByPlainNames)
{
	void* image = dlopen(testenv::BuildPath("HTMLView").c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(image, nullptr) << dlerror();
	for (const char* name :
		{"addon_CanConfigure", "addon_CreateBView", "addon_CanCreateBView", "addon_MenuName",
			"addon_IDInfo", "addon_IDNotice", "addon_IDAuthor", "addon_IDName", "addon_IDVersion",
			"addon_SetLanguage", "addon_DeInitialize", "addon_Initialize", "cistrncmp"}) {
		EXPECT_NE(dlsym(image, name), nullptr) << name;
	}
	// The library functions bind through their C++ declarations.
	EXPECT_NE(dlsym(image, "_Z9lang_infotPcPjS_"), nullptr);
	EXPECT_EQ(dlsym(image, "main"), nullptr);
	dlclose(image);
}
