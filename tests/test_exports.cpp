// The image exports the system's own names and nothing else, and imports
// the kit instead of carrying a copy of it.
#include <cxxabi.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "addon/image_symbols.h"
#include "host/image_loader.h"
#include "tests/support/test_env.h"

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

std::string demangled(const char* symbol)
{
	int status = 0;
	char* name = abi::__cxa_demangle(symbol, NULL, NULL, &status);
	std::string result = status == 0 && name != NULL ? name : symbol;
	free(name);
	return result;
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
	EXPECT_NE(output.find("Shared library: [libkit.so."), std::string::npos) << output;
}

TEST(ImageExports, EverySymbolAHostBindsIsThere)
{
	// The list the host binds by: a linkage name that no longer matches its
	// declaration is missing from the image.
	imageloader::Image image;
	std::string error;
	ASSERT_TRUE(image.Open(testenv::BuildPath("HTMLView"), &error)) << error;
	std::set<std::string> exported = dynamic_symbols("--defined-only");
#define EXPECT_BOUND(function, symbol) \
	EXPECT_NE(image.Symbol(symbol), nullptr) << symbol; \
	EXPECT_EQ(exported.count(demangled(symbol)), 1u) << demangled(symbol);
	ORVET_IMAGE_SYMBOLS(EXPECT_BOUND)
#undef EXPECT_BOUND
	EXPECT_NE(image.Symbol("cistrncmp"), nullptr);
	EXPECT_EQ(image.Symbol("main"), nullptr);
}
