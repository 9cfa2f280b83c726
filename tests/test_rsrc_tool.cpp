// The rsrc tool, run as users run it.
#include <string>

#include <gtest/gtest.h>

#include <Node.h>
#include <Resources.h>

#include "storage_test_util.h"
#include "test_env.h"

using storagetest::FreshFolder;

namespace {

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
		if (withErrors)
			command += " 2>&1";
		else
			command += " 2>/dev/null";
		std::string ignored;
		return testenv::RunCommand(command, input, output != NULL ? output : &ignored);
	}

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

	EXPECT_EQ(Run("add " + Q(fFile) + " TEXT 1000", "English:1001\nDeutsch:1002\n"), 0);
	EXPECT_EQ(Run("add " + Q(fFile) + " TEXT 1001 --name English " + Q(fRoot + "/table.bin")), 0);
	EXPECT_EQ(Run("add " + Q(fFile) + " 0x4C4F4E47 -7 -", "abcd"), 0);

	std::string out;
	ASSERT_EQ(Run("list " + Q(fFile), "", &out), 0);
	EXPECT_EQ(out,
		"TEXT              1000         26\n"
		"TEXT              1001        256 English\n"
		"LONG                -7          4\n");

	ASSERT_EQ(Run("extract " + Q(fFile) + " TEXT 1001", "", &out), 0);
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
	ASSERT_TRUE(resources.GetResourceInfo('TEXT', 1001, (const char**)NULL, &size));
	EXPECT_EQ(size, 256u);
	ASSERT_TRUE(resources.GetResourceInfo('TEXT', "English", NULL, &size));

	ASSERT_EQ(Run("--help", "", &out), 0);
	EXPECT_NE(out.find("usage: rsrc"), std::string::npos);
}

TEST_F(RsrcTool, AddKeepsTheFilesAttributes)
{
	ASSERT_EQ(Run("add " + Q(fFile) + " TEXT 1000 -", "English:1001\n"), 0);
	{
		BNode node(fFile.c_str());
		ASSERT_EQ(node.WriteAttr("CurrentLanguage", B_STRING_TYPE, 0, "English", 8), 8);
	}
	ASSERT_EQ(Run("add " + Q(fFile) + " TEXT 1001 -", "-0000|Hello\n"), 0);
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

	struct {
		std::string arguments;
		int status;
		const char* message;
	} cases[] = {
		{"", 2, "no command"},
		{"frobnicate " + Q(fFile), 2, "unknown command"},
		{"add " + Q(fFile) + " TEX 1", 2, "bad type"},
		{"add " + Q(fFile) + " TEXT 12x", 2, "bad id"},
		{"add " + Q(fFile) + " TEXT 99999999999", 2, "bad id"},
		{"add " + Q(fFile) + " TEXT", 2, "needs a type and an id"},
		{"add " + Q(fFile) + " TEXT 1 --name", 2, "--name needs"},
		{"add " + Q(fFile) + " TEXT 1 " + Q(fRoot + "/no-input"), 1, "cannot open"},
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
		Run(c.arguments, "", &quiet);
		EXPECT_EQ(quiet, "");
	}
	EXPECT_EQ(testenv::ReadFile(fFile), before);
	EXPECT_EQ(testenv::ReadFile(fRoot + "/damaged"), "not a resource file");
	EXPECT_FALSE(testenv::Exists(fRoot + "/no"));
}

} // namespace
