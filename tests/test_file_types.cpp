// The family's file types and the mail indices, installed from nothing, left
// alone or completed, and read back with the mimedb and lsindex tools.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Message.h>
#include <MimeType.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_index.h>

#include "tests/storage_test_util.h"
#include "tests/support/test_env.h"
#include "utils/file_types.h"

namespace {

// Runs the code that installs MIME types and volume indices, then checks the outcome twice,
// through the kit's own classes and through the text its command line tools print. A type's
// columns live in a BMessage as parallel fields, so the expected tables are kept as rows and
// compared index by index. The fixture clears the kit's settings before each test, which then
// prepares what the installer is to find, calls it and reads the type back.
struct Row {
	const char* publicName;
	const char* name;
	type_code type;
	bool viewable, editable;
	int32 width, alignment;
	bool extra;
};

// The order counts: row i is compared with index first + i of each field, so swapping two rows
// fails the test.
const std::vector<Row> kGroupRows = {
	{"Name", "GROUP:name", B_STRING_TYPE, true, false, 120, 0, false},
	{"Nickname", "GROUP:nickname", B_STRING_TYPE, true, true, 120, 0, false},
	{"Description", "GROUP:description", B_STRING_TYPE, true, true, 200, 0, false},
};

// Status is the one row with alignment 1, which mimedb prints as "right"; 0 prints as "left". When
// is the one row that isn't a string.
const std::vector<Row> kMailRows = {
	{"Name", "MAIL:name", B_STRING_TYPE, true, false, 200, 0, false},
	{"Subject", "MAIL:subject", B_STRING_TYPE, true, false, 200, 0, false},
	{"To", "MAIL:to", B_STRING_TYPE, true, false, 200, 0, false},
	{"From", "MAIL:from", B_STRING_TYPE, true, false, 200, 0, false},
	{"Reply To", "MAIL:reply", B_STRING_TYPE, true, false, 200, 0, false},
	{"Status", "MAIL:status", B_STRING_TYPE, true, true, 50, 1, false},
	{"Priority", "MAIL:priority", B_STRING_TYPE, true, true, 40, 0, false},
	{"When", "MAIL:when", B_TIME_TYPE, true, false, 150, 0, false},
};

// The message's rows from index first on, each field checked.
void ExpectRows(const BMessage& info, int32 first, const std::vector<Row>& rows)
{
	// One column is spread over eight fields that share an index. With first at 0, the row "To" is
	// read at index 2 of each.
	for (size_t i = 0; i < rows.size(); i++) {
		int32 at = first + (int32)i;
		SCOPED_TRACE(rows[i].name);
		const char* text;
		int32 number;
		bool flag;
		// The out variables are unset until a find succeeds, hence ASSERT before each use. A
		// failed ASSERT leaves this function only; the calling test goes on.
		ASSERT_EQ(info.FindString("attr:public_name", at, &text), B_OK);
		EXPECT_STREQ(text, rows[i].publicName);
		ASSERT_EQ(info.FindString("attr:name", at, &text), B_OK);
		EXPECT_STREQ(text, rows[i].name);
		ASSERT_EQ(info.FindInt32("attr:type", at, &number), B_OK);
		EXPECT_EQ((type_code)number, rows[i].type);
		ASSERT_EQ(info.FindBool("attr:viewable", at, &flag), B_OK);
		EXPECT_EQ(flag, rows[i].viewable);
		ASSERT_EQ(info.FindBool("attr:editable", at, &flag), B_OK);
		EXPECT_EQ(flag, rows[i].editable);
		ASSERT_EQ(info.FindInt32("attr:width", at, &number), B_OK);
		EXPECT_EQ(number, rows[i].width);
		ASSERT_EQ(info.FindInt32("attr:alignment", at, &number), B_OK);
		EXPECT_EQ(number, rows[i].alignment);
		ASSERT_EQ(info.FindBool("attr:extra", at, &flag), B_OK);
		EXPECT_EQ(flag, rows[i].extra);
	}
	// The loop would miss surplus columns behind the expected ones. Counting the titles catches
	// them: eight mail rows from index 0 must give exactly 8.
	type_code found;
	int32 count = 0;
	info.GetInfo("attr:public_name", &found, &count);
	EXPECT_EQ(count, first + (int32)rows.size());
}

// Joins both descriptions with a slash, so that one comparison covers them. "(none)" stands for a
// description that can't be read: a type with only a short one gives "My groups/(none)".
std::string Description(const char* typeName)
{
	BMimeType type(typeName);
	char text[B_MIME_TYPE_LENGTH];
	if (type.GetShortDescription(text) != B_OK)
		return "(none)";
	// Copied out first, because the second call writes into the same buffer.
	std::string both = text;
	if (type.GetLongDescription(text) != B_OK)
		return both + "/(none)";
	return both + "/" + text;
}

// The tool's path is quoted for the shell, the arguments are not, so "show text/x-email" arrives
// as two words. Returns the command's status.
int RunTool(const std::string& tool, const std::string& arguments, std::string* output)
{
	return testenv::RunCommand(std::string("'") + KIT_BUILD_DIR + "/" + tool + "' " + arguments, "",
		output);
}

class FileTypes : public ::testing::Test {
protected:
	// Types left by an earlier test would otherwise count as already installed, and the exact list
	// of types below would not hold.
	void SetUp() override { testenv::RemoveTree(testenv::UserSettings() + "/kit"); }
};

TEST_F(FileTypes, BothAreInstalledFromNothing)
{
	utils_build_mime_types();
	EXPECT_EQ(Description("application/x-group"), "Group/Group");
	EXPECT_EQ(Description("text/x-email"), "E-mail/E-mail");
	BMessage info;
	ASSERT_EQ(BMimeType("application/x-group").GetAttrInfo(&info), B_OK);
	ExpectRows(info, 0, kGroupRows);
	ASSERT_EQ(BMimeType("text/x-email").GetAttrInfo(&info), B_OK);
	ExpectRows(info, 0, kMailRows);

	// The tool is a process of its own, so it can show only what the installer has stored outside
	// this one.
	std::string output;
	ASSERT_EQ(RunTool("mimedb", "show text/x-email", &output), 0);
	EXPECT_EQ(output,
		"type\ttext/x-email\n"
		"short description\tE-mail\n"
		"long description\tE-mail\n"
		"public name\tname\ttype\tviewable\teditable\twidth\talignment\textra\n"
		"Name\tMAIL:name\tstring\tyes\tno\t200\tleft\tno\n"
		"Subject\tMAIL:subject\tstring\tyes\tno\t200\tleft\tno\n"
		"To\tMAIL:to\tstring\tyes\tno\t200\tleft\tno\n"
		"From\tMAIL:from\tstring\tyes\tno\t200\tleft\tno\n"
		"Reply To\tMAIL:reply\tstring\tyes\tno\t200\tleft\tno\n"
		"Status\tMAIL:status\tstring\tyes\tyes\t50\tright\tno\n"
		"Priority\tMAIL:priority\tstring\tyes\tyes\t40\tleft\tno\n"
		"When\tMAIL:when\ttime\tyes\tno\t150\tleft\tno\n");
	// The whole output is compared, so a third type would fail here.
	ASSERT_EQ(RunTool("mimedb", "list", &output), 0);
	EXPECT_EQ(output, "application/x-group\ntext/x-email\n");
}

TEST_F(FileTypes, ATypeWithItsTableIsLeftAloneAndOneWithoutIsCompleted)
{
	// The group type has a table of its own, the mail type none at all.
	BMimeType group("application/x-group");
	// A single title without any other field is enough for the table to count as present.
	BMessage own;
	own.AddString("attr:public_name", "Mine");
	ASSERT_EQ(group.SetAttrInfo(&own), B_OK);
	ASSERT_EQ(group.SetShortDescription("My groups"), B_OK);
	ASSERT_EQ(BMimeType("text/x-email").Install(), B_OK);

	utils_build_mime_types();
	// The long description stays unset although a fresh install writes "Group": a type with a
	// table is skipped as a whole, not just its columns.
	EXPECT_EQ(Description("application/x-group"), "My groups/(none)");
	BMessage info;
	ASSERT_EQ(group.GetAttrInfo(&info), B_OK);
	const char* name;
	ASSERT_EQ(info.FindString("attr:public_name", 0, &name), B_OK);
	EXPECT_STREQ(name, "Mine");
	// No installed row was appended behind the type's own.
	EXPECT_FALSE(info.HasString("attr:public_name", 1));
	EXPECT_EQ(Description("text/x-email"), "E-mail/E-mail");
	ASSERT_EQ(BMimeType("text/x-email").GetAttrInfo(&info), B_OK);
	ExpectRows(info, 0, kMailRows);
}

TEST_F(FileTypes, RowsGoAfterFieldsATableAlreadyHas)
{
	// A table without a column title at index 0 counts as missing; what it
	// holds stays in front of the rows.
	BMimeType mail("text/x-email");
	BMessage partial;
	partial.AddInt32("attr:width", 7);
	ASSERT_EQ(mail.SetAttrInfo(&partial), B_OK);
	utils_build_mime_types();
	BMessage info;
	ASSERT_EQ(mail.GetAttrInfo(&info), B_OK);
	int32 width;
	// The old width 7 keeps index 0, so the 200 of the first row lands at index 1, while its title
	// is at 0. ExpectRows reads all fields at one index and can't be used here.
	ASSERT_EQ(info.FindInt32("attr:width", 0, &width), B_OK);
	EXPECT_EQ(width, 7);
	ASSERT_EQ(info.FindInt32("attr:width", 1, &width), B_OK);
	EXPECT_EQ(width, 200);
	const char* name;
	ASSERT_EQ(info.FindString("attr:public_name", 0, &name), B_OK);
	EXPECT_STREQ(name, "Name");
	// Calling again changes nothing now.
	utils_build_mime_types();
	BMessage again;
	ASSERT_EQ(mail.GetAttrInfo(&again), B_OK);
	// The first call put a title at index 0, so the table now counts as present. Rows added a
	// second time would make the message larger.
	EXPECT_EQ(again.FlattenedSize(), info.FlattenedSize());
}

TEST_F(FileTypes, TheThirteenIndicesAfterOneCallAndAfterTwo)
{
	// Not derived from the columns: "MAIL:flags" and both "META:" names are indexed without being
	// a column in the tables above.
	const struct {
		const char* name;
		type_code type;
	} expected[] = {
		{"GROUP:name", B_STRING_TYPE},
		{"GROUP:nickname", B_STRING_TYPE},
		{"MAIL:flags", B_INT32_TYPE},
		{"MAIL:from", B_STRING_TYPE},
		{"MAIL:name", B_STRING_TYPE},
		{"MAIL:priority", B_STRING_TYPE},
		{"MAIL:reply", B_STRING_TYPE},
		{"MAIL:status", B_STRING_TYPE},
		{"MAIL:subject", B_STRING_TYPE},
		{"MAIL:to", B_STRING_TYPE},
		{"MAIL:when", B_TIME_TYPE},
		{"META:email", B_STRING_TYPE},
		{"META:group", B_STRING_TYPE},
	};
	BVolumeRoster roster;
	BVolume boot;
	ASSERT_EQ(roster.GetBootVolume(&boot), B_OK);
	std::string listed;
	// The first call may have to create the indices, the second finds them there. The first
	// listing is kept and must come out the same again.
	for (int call = 1; call <= 2; call++) {
		SCOPED_TRACE(call);
		utils_build_fs_indices();
		for (const auto& index : expected) {
			index_info info;
			ASSERT_EQ(fs_stat_index(boot.Device(), index.name, &info), B_OK) << index.name;
			EXPECT_EQ(info.type, index.type) << index.name;
		}
		std::string output;
		ASSERT_EQ(RunTool("lsindex", "", &output), 0);
		if (call == 1)
			listed = output;
		EXPECT_EQ(output, listed);
	}
	EXPECT_EQ(listed,
		"GROUP:name\tstring\nGROUP:nickname\tstring\nMAIL:flags\tint32\nMAIL:from\tstring\n"
		"MAIL:name\tstring\nMAIL:priority\tstring\nMAIL:reply\tstring\nMAIL:status\tstring\n"
		"MAIL:subject\tstring\nMAIL:to\tstring\nMAIL:when\ttime\nMETA:email\tstring\n"
		"META:group\tstring\n");
	// "GROUP:description" has a column but no index.
	index_info info;
	// Guards against an installer that indexes each column.
	EXPECT_EQ(fs_stat_index(boot.Device(), "GROUP:description", &info), B_ENTRY_NOT_FOUND);
}

} // namespace
