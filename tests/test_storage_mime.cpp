// The file-type database: type names, installing, descriptions, attribute
// tables, and changes that are whole for every reader and writer.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <Message.h>
#include <MimeType.h>

#include "tests/support/test_env.h"

namespace {

// Types are kept below this folder as supertype/subtype, for example text/x-sample.
std::string Database()
{
	return testenv::UserSettings() + "/kit/mime";
}

TEST(StorageMimeType, NamesThatAreNoTypeAreRefusedAndNameNoFile)
{
	// "a/" plus B_MIME_TYPE_LENGTH - 3 letters is B_MIME_TYPE_LENGTH - 1 characters, which leaves
	// room for the terminator in a buffer of that length. One more letter must be refused.
	std::string longest = "a/" + std::string(B_MIME_TYPE_LENGTH - 3, 'b');
	struct {
		std::string type;
		bool valid;
	} cases[] = {
		{"text/x-email", true},
		{"application/x-vnd.Be-TRAK", true},
		{longest, true},
		{longest + "b", false},
		{"text", false},
		{"text/", false},
		{"/plain", false},
		{"text/plain/x", false},
		{"text/pl ain", false},
		{"text/pl\tain", false},
		{"../x", false},
		{"text/..", false},
		{"text/.hidden", false},
		{".x/y", false},
		{"text/a;b", false},
		{"text/\xC3\xA9", false},
		{"", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.type);
		BMimeType type(c.type.c_str());
		EXPECT_EQ(BMimeType::IsValid(c.type.c_str()), c.valid);
		EXPECT_EQ(type.InitCheck(), c.valid ? B_OK : B_BAD_VALUE);
		// A refused name must also stop the calls that write, or a name such as "../x" could reach
		// a path outside the database.
		if (!c.valid) {
			EXPECT_EQ(type.Install(), B_BAD_VALUE);
			EXPECT_EQ(type.SetShortDescription("x"), B_BAD_VALUE);
			EXPECT_EQ(type.Type(), nullptr);
		}
	}
	EXPECT_FALSE(BMimeType::IsValid(NULL));
	// This is where "../x" would land if it were joined to the database path.
	EXPECT_FALSE(testenv::Exists(testenv::UserSettings() + "/kit/x"));
	// The path text/.. resolves as soon as a text folder exists, so this also shows that none of
	// the refused names made one.
	EXPECT_FALSE(testenv::Exists(testenv::UserSettings() + "/kit/mime/text/.."));
}

TEST(StorageMimeType, InstallDeleteAndLetterCase)
{
	BMimeType type("text/x-Sample");
	EXPECT_FALSE(type.IsInstalled());
	// Deleting a type that isn't installed is an error, not a silent success.
	EXPECT_EQ(type.Delete(), B_ENTRY_NOT_FOUND);
	ASSERT_EQ(type.Install(), B_OK);
	EXPECT_TRUE(type.IsInstalled());
	EXPECT_EQ(type.Install(), B_FILE_EXISTS);
	// The object keeps the spelling it was given, while lookup ignores case and the file name is
	// in lower case. The next two checks and the listing below depend on that folding.
	EXPECT_STREQ(type.Type(), "text/x-Sample");
	EXPECT_TRUE(BMimeType("TEXT/X-SAMPLE").IsInstalled());
	EXPECT_TRUE(testenv::Exists(Database() + "/text/x-sample"));

	BMessage types;
	ASSERT_EQ(BMimeType::GetInstalledTypes(&types), B_OK);
	const char* first = NULL;
	// Reads the entry at index 0, so the test counts on no other installed type being listed
	// before this one.
	ASSERT_EQ(types.FindString("types", 0, &first), B_OK);
	EXPECT_STREQ(first, "text/x-sample");

	EXPECT_EQ(type.Delete(), B_OK);
	EXPECT_FALSE(type.IsInstalled());
	// Removing the last type of a supertype takes the empty supertype folder with it.
	EXPECT_FALSE(testenv::Exists(Database() + "/text"));
}

TEST(StorageMimeType, DescriptionsPreferredAppAndTheirLimits)
{
	BMimeType type("application/x-person");
	char buffer[B_MIME_TYPE_LENGTH];
	EXPECT_EQ(type.GetShortDescription(buffer), B_ENTRY_NOT_FOUND);
	// Setting installs.
	ASSERT_EQ(type.SetShortDescription("Person"), B_OK);
	EXPECT_TRUE(type.IsInstalled());
	// The type is now installed but has just one of its two descriptions; a missing value is
	// reported as not found, not as an empty string.
	EXPECT_EQ(type.GetLongDescription(buffer), B_ENTRY_NOT_FOUND);
	ASSERT_EQ(type.SetLongDescription("A person's card"), B_OK);
	ASSERT_EQ(type.GetShortDescription(buffer), B_OK);
	EXPECT_STREQ(buffer, "Person");
	ASSERT_EQ(type.GetLongDescription(buffer), B_OK);
	EXPECT_STREQ(buffer, "A person's card");

	// The longest text that fits a B_MIME_TYPE_LENGTH buffer together with its terminator.
	std::string longest(B_MIME_TYPE_LENGTH - 1, 'd');
	EXPECT_EQ(type.SetShortDescription(longest.c_str()), B_OK);
	EXPECT_EQ(type.SetShortDescription((longest + "d").c_str()), B_BAD_VALUE);
	EXPECT_EQ(type.SetLongDescription(NULL), B_BAD_VALUE);
	// Reads back after both refused calls, to show that the last good value is still in place.
	ASSERT_EQ(type.GetShortDescription(buffer), B_OK);
	EXPECT_EQ(std::string(buffer), longest);

	// A preferred application has to be a valid type name itself; this text has spaces and no
	// slash.
	EXPECT_EQ(type.SetPreferredApp("not a signature"), B_BAD_VALUE);
	ASSERT_EQ(type.SetPreferredApp("application/x-vnd.Tarnwick-Orvet"), B_OK);
	ASSERT_EQ(type.GetPreferredApp(buffer), B_OK);
	EXPECT_STREQ(buffer, "application/x-vnd.Tarnwick-Orvet");

	// The values are plain attributes of the type's file.
	std::string output;
	ASSERT_EQ(testenv::RunCommand("getfattr --absolute-names -n user.META:L:DESC --only-values '"
					  + Database() + "/application/x-person'",
				  "", &output),
		0);
	// The stored value includes its terminator: 15 characters and a null byte, which --only-values
	// passes through unchanged.
	EXPECT_EQ(output, std::string("A person's card") + '\0');
}

TEST(StorageMimeType, AttributeTableRoundTrip)
{
	BMimeType type("text/x-table");
	BMessage info;
	// Filled beforehand so that the check below proves the message is emptied even when there is
	// no table to read.
	info.AddString("left over", "x");
	EXPECT_EQ(type.GetAttrInfo(&info), B_ENTRY_NOT_FOUND);
	EXPECT_TRUE(info.IsEmpty());

	info.AddString("attr:public_name", "Name");
	info.AddInt32("attr:type", B_STRING_TYPE);
	info.AddBool("attr:viewable", true);
	ASSERT_EQ(type.SetAttrInfo(&info), B_OK);
	ASSERT_EQ(type.SetShortDescription("Table"), B_OK); // keeps the table

	// Starts from a fresh message, so what is found below can only come from the database.
	BMessage read;
	ASSERT_EQ(type.GetAttrInfo(&read), B_OK);
	const char* name = NULL;
	int32 code = 0;
	bool viewable = false;
	EXPECT_EQ(read.FindString("attr:public_name", &name), B_OK);
	EXPECT_STREQ(name, "Name");
	EXPECT_EQ(read.FindInt32("attr:type", &code), B_OK);
	EXPECT_EQ(code, (int32)B_STRING_TYPE);
	EXPECT_EQ(read.FindBool("attr:viewable", &viewable), B_OK);
	EXPECT_TRUE(viewable);

	// Damaged bytes are refused and leave the message empty.
	std::string file = Database() + "/text/x-table";
	// The 0x prefix makes setfattr store four raw bytes, going round BMimeType's own writing.
	ASSERT_EQ(testenv::RunCommand("setfattr -n user.META:ATTR_INFO -v 0x00112233 '" + file + "'",
				  "", NULL),
		0);
	EXPECT_NE(type.GetAttrInfo(&read), B_OK);
	// The message still held the good table from the earlier read, so being empty here means the
	// failed call cleared it.
	EXPECT_TRUE(read.IsEmpty());
}

TEST(StorageMimeType, AnUnfinishedWriteIsNeverSeen)
{
	BMimeType type("text/x-crash");
	// Makes a whole type first, so the leftover lies beside a real neighbour in the same folder.
	ASSERT_EQ(type.SetShortDescription("Before"), B_OK);
	// What a writer killed before its rename leaves behind.
	testenv::WriteFile(Database() + "/text/.new.AbC123", "half");
	char buffer[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(type.GetShortDescription(buffer), B_OK);
	EXPECT_STREQ(buffer, "Before");
	BMessage types;
	ASSERT_EQ(BMimeType::GetInstalledTypes(&types), B_OK);
	const char* listed;
	// Without this flag an empty listing would pass the loop below unnoticed.
	bool sawCrash = false;
	for (int32 i = 0; types.FindString("types", i, &listed) == B_OK; i++) {
		EXPECT_EQ(std::string(listed).find(".new"), std::string::npos) << listed;
		sawCrash = sawCrash || std::string(listed) == "text/x-crash";
	}
	EXPECT_TRUE(sawCrash);
}

TEST(StorageMimeType, ConcurrentWritersLoseNothingAndReadersSeeWholeTypes)
{
	BMimeType type("text/x-busy");
	// Installed before the fork, so the type exists from the parent's first read on and any later
	// absence is an error.
	ASSERT_EQ(type.Install(), B_OK);
	const int kRounds = 60;
	pid_t children[2];
	for (int child = 0; child < 2; child++) {
		children[child] = fork();
		ASSERT_GE(children[child], 0);
		if (children[child] == 0) {
			BMimeType mine("text/x-busy");
			// One child writes the short description, the other the long one, on the same type. A
			// writer that put back an old copy of the other's value would undo its work.
			for (int i = 0; i < kRounds; i++) {
				std::string value = std::to_string(i);
				status_t status = child == 0 ? mine.SetShortDescription(value.c_str())
											 : mine.SetLongDescription(value.c_str());
				if (status != B_OK)
					_exit(1);
			}
			_exit(0);
		}
	}
	// Meanwhile every read finds the type installed and its values whole.
	int torn = 0;
	for (int i = 0; i < 200; i++) {
		char buffer[B_MIME_TYPE_LENGTH];
		status_t status = type.GetShortDescription(buffer);
		// B_ENTRY_NOT_FOUND is allowed, as the first short description may not have been written
		// yet. The type itself must be there at every look, also while a writer replaces it.
		if (!type.IsInstalled() || (status != B_OK && status != B_ENTRY_NOT_FOUND))
			torn++;
	}
	for (pid_t child : children) {
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	}
	// Checked after the children have been waited for, so a failure here leaves no process behind.
	EXPECT_EQ(torn, 0);
	char shortText[B_MIME_TYPE_LENGTH], longText[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(type.GetShortDescription(shortText), B_OK);
	ASSERT_EQ(type.GetLongDescription(longText), B_OK);
	// The last round writes "59" to both fields; an older number would mean that one writer's
	// final change was overwritten.
	EXPECT_EQ(std::string(shortText), std::to_string(kRounds - 1));
	EXPECT_EQ(std::string(longText), std::to_string(kRounds - 1));
}

} // namespace
