// The string table: records addressed by position, parsed in place, with
// the fallback text for every miss.
#include <string>

#include <gtest/gtest.h>

#include <File.h>
#include <Resources.h>

#include "lang/rstr.h"
#include "tests/support/test_env.h"

namespace {

const char* kFallback = "Language Error.";

std::string make_resource_file(const std::string& name,
	std::initializer_list<std::pair<int32, std::string>> texts)
{
	std::string path = testenv::Path(name);
	BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
	BResources resources;
	EXPECT_EQ(resources.SetTo(&file, true), B_OK);
	for (const auto& text : texts) {
		EXPECT_EQ(resources.AddResource('TEXT', text.first, text.second.data(), text.second.size()),
			B_OK);
	}
	EXPECT_EQ(resources.Sync(), B_OK);
	return path;
}

class StringTable : public ::testing::Test {
protected:
	void TearDown() override { rstr_free(); }
};

} // namespace

TEST_F(StringTable, LookupBeforeAnyLoadGivesTheFallback)
{
	EXPECT_STREQ(rstr(0), kFallback);
}

TEST_F(StringTable, RecordsAreAddressedByPosition)
{
	struct {
		const char* resource;
		std::vector<const char*> texts;
	} cases[] = {
		// Four records; the second spans two lines.
		{"-0000|first\n-0001|second line\nand more\n-0002|third\n-0003|fourth",
			{"first", "second line\nand more", "third", "fourth"}},
		// The numbers after '-' are never read.
		{"-0007|a\n-0001|b\n-0001|c", {"a", "b", "c"}},
		// A line that only looks like a header inside a text stays text.
		{"-0000|x\n-12|y\n-0001|z", {"x\n-12|y", "z"}},
		// The first record ends at a header even without a newline before
		// it; the byte in front of the header becomes the terminator.
		{"-0000|ab-0001|cd", {"a", "cd"}},
		// A final newline belongs to the last text.
		{"-0000|one\n-0001|two\n", {"one", "two\n"}},
		{"-0000|", {""}},
	};
	for (const auto& c : cases) {
		std::string path = make_resource_file("table", {{1001, c.resource}});
		ASSERT_TRUE(rstr_load(path.c_str(), 1001)) << c.resource;
		for (size_t i = 0; i < c.texts.size(); i++)
			EXPECT_STREQ(rstr(i), c.texts[i]) << c.resource << " @" << i;
		EXPECT_STREQ(rstr(c.texts.size()), kFallback) << c.resource;
		EXPECT_STREQ(rstr(99), kFallback);
	}
}

TEST_F(StringTable, AFailedLoadKeepsThePreviousTable)
{
	std::string path = make_resource_file("table", {{1001, "-0000|kept\n-0001|too"}});
	ASSERT_TRUE(rstr_load(path.c_str(), 1001));

	EXPECT_FALSE(rstr_load(testenv::Path("missing").c_str(), 1001));
	EXPECT_FALSE(rstr_load(path.c_str(), 0));
	testenv::WriteFile(testenv::Path("not-resources"), "plain text, no resource file");
	EXPECT_FALSE(rstr_load(testenv::Path("not-resources").c_str(), 1001));

	EXPECT_STREQ(rstr(0), "kept");
	EXPECT_STREQ(rstr(1), "too");
}

TEST_F(StringTable, FreeingTwiceIsHarmless)
{
	std::string path = make_resource_file("table", {{1001, "-0000|a"}});
	ASSERT_TRUE(rstr_load(path.c_str(), 1001));
	rstr_free();
	rstr_free();
	EXPECT_STREQ(rstr(5), kFallback);
	EXPECT_STREQ(rstr(0), kFallback);
}

TEST_F(StringTable, MalformedTablesStayInsideTheirBytes)
{
	std::string longText(70000, 'l');
	struct {
		std::string resource;
		std::vector<std::string> texts;
	} cases[] = {
		{"", {}},
		{"-00", {}},
		// A header inside the first record's own header closes nothing.
		{"x-0000|", {"|"}},
		{"-0000|a\n" + longText + "\n-0001|b", {}}, // too long to be a record
		{"-0000|ok\n-0001|" + longText, {"ok"}},
	};
	for (const auto& c : cases) {
		std::string path = make_resource_file("table", {{1001, c.resource}});
		ASSERT_TRUE(rstr_load(path.c_str(), 1001));
		for (size_t i = 0; i < c.texts.size(); i++)
			EXPECT_EQ(rstr(i), c.texts[i]);
		EXPECT_STREQ(rstr(c.texts.size()), kFallback) << c.resource.substr(0, 20);
	}
}
