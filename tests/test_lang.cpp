// The language catalogue over a real language file in the settings folder,
// with the user's choice as an extended attribute of that file.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <string>

#include <gtest/gtest.h>

#include <File.h>
#include <Node.h>
#include <Resources.h>

#include "addon/addon.h"
#include "lang/lang.h"
#include "tests/support/test_env.h"

namespace {

// What the catalogue returns in place of a text while no table is loaded.
const char* kFallback = "Language Error.";

// A table of 125 records whose texts name their language and position.
std::string table(const std::string& language)
{
	std::string text;
	// The text starts "-0000|English 0", and the next record is "-0001|English 1" on a new line.
	// The newline comes before each record but the first, so none follows record 124.
	for (int i = 0; i < 125; i++) {
		char header[16];
		snprintf(header, sizeof(header), "%s-%04d|", i == 0 ? "" : "\n", i);
		text += header + language + " " + std::to_string(i);
	}
	return text;
}

std::string language_file()
{
	return testenv::UserSettings() + "/Tarnwick/OrvetLanguage.data";
}

// Resource 1000 holds the list of languages; 1001 and 1002 hold the tables that the ids in the
// lists refer to. Without the German table a list can still name 1002, which gives a language that
// is listed but cannot be loaded.
void write_language_file(const std::string& list, bool withGerman = true)
{
	testenv::MakeDirs(testenv::UserSettings() + "/Tarnwick");
	BFile file(language_file().c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
	BResources resources;
	// The second argument makes BResources replace the file's content with an empty set of
	// resources, so nothing from an earlier list is left.
	ASSERT_EQ(resources.SetTo(&file, true), B_OK);
	ASSERT_EQ(resources.AddResource('TEXT', 1000, list.data(), list.size()), B_OK);
	std::string english = table("English");
	ASSERT_EQ(resources.AddResource('TEXT', 1001, english.data(), english.size()), B_OK);
	if (withGerman) {
		std::string german = table("Deutsch");
		ASSERT_EQ(resources.AddResource('TEXT', 1002, german.data(), german.size()), B_OK);
	}
	// Writes the resources out to the file, where lang_init will look for them.
	ASSERT_EQ(resources.Sync(), B_OK);
}

struct Entry {
	std::string name;
	uint32 id;
};

Entry info(uint16 position)
{
	char name[512];
	// No case expects 7, so an id that lang_info failed to set would show up.
	uint32 id = 7;
	lang_info(position, name, &id, NULL);
	return {name, id};
}

class Catalogue : public ::testing::Test {
protected:
	// The loaded catalogue is shared by the whole process, so each test must leave it empty for
	// the next.
	void TearDown() override { lang_free(); }
};

} // namespace

TEST_F(Catalogue, WithoutALanguageFileEverythingFallsBack)
{
	// A missing language file is no error for the add-on. Position 0 still answers with English
	// and 1001, although the count is 0.
	EXPECT_EQ(addon_Initialize(), 0);
	EXPECT_EQ(lang_count(), 0);
	EXPECT_STREQ(addon_IDNotice(), kFallback);
	EXPECT_EQ(info(0).name, "English");
	EXPECT_EQ(info(0).id, 1001u);
}

TEST_F(Catalogue, BeforeLoadingAndAfterFreeingNothingIsThere)
{
	EXPECT_EQ(lang_count(), 0);
	EXPECT_STREQ(lang(123), kFallback);
	write_language_file("English:1001\nDeutsch:1002");
	lang_init();
	EXPECT_EQ(lang_count(), 2);
	// The add-on's shutdown has to free the catalogue; lang_free is not called until TearDown.
	addon_DeInitialize();
	EXPECT_EQ(lang_count(), 0);
	EXPECT_STREQ(lang(123), kFallback);
}

TEST_F(Catalogue, CountingAndPositionsFollowTheirOwnLineRules)
{
	struct {
		const char* list;
		uint16 count;
		// A position past the last line gives English and 1001, and a line without a colon keeps
		// its name and gets 1001. With nothing after the colon the id is 0. In "  +1003xyz" blanks
		// and sign are accepted and reading stops at the x. 4294968298 is 2^32 + 1002, yet it
		// gives 2147483647 and does not wrap to 1002.
		std::vector<Entry> entries; // positions 0, 1, ...
	} cases[] = {
		{"English:1001\nDeutsch:1002", 2,
			{{"English", 1001}, {"Deutsch", 1002}, {"English", 1001}}},
		{"English:1001\nDeutsch:1002\n", 2,
			{{"English", 1001}, {"Deutsch", 1002}, {"", 1001}, {"English", 1001}}},
		// An empty line is not counted but has a position.
		{"English:1001\n\nDeutsch:1002", 2, {{"English", 1001}, {"", 1001}, {"Deutsch", 1002}}},
		{"Deutsch\nDeutsch:\nFrançais:  +1003xyz", 3,
			{{"Deutsch", 1001}, {"Deutsch", 0}, {"Français", 1003}}},
		// Ids are read as a 32-bit strtol reads them: out of range saturates.
		{"A:4294968298\nB:2147483648\nC:-2147483649\nD:-1\nE:99999999999999999999999", 5,
			{{"A", 2147483647u}, {"B", 2147483647u}, {"C", 2147483648u}, {"D", 4294967295u},
				{"E", 2147483647u}}},
	};
	for (const auto& c : cases) {
		write_language_file(c.list);
		// Called again without lang_free in between, so each load must replace the list of the
		// case before.
		lang_init();
		EXPECT_EQ(lang_count(), c.count) << c.list;
		for (size_t i = 0; i < c.entries.size(); i++) {
			Entry entry = info(i);
			EXPECT_EQ(entry.name, c.entries[i].name) << c.list << " @" << i;
			EXPECT_EQ(entry.id, c.entries[i].id) << c.list << " @" << i;
		}
	}
}

TEST_F(Catalogue, ExtraTextComesAfterTheSemicolonWhenAskedFor)
{
	write_language_file("Deutsch:1002;de\nEnglish:1001\nFrench;fr");
	lang_init();
	char name[512];
	// A marker that shows whether lang_info wrote to the buffer.
	char extra[512] = "untouched";
	uint32 id;
	lang_info(0, name, &id, extra);
	EXPECT_STREQ(name, "Deutsch");
	EXPECT_EQ(id, 1002u);
	EXPECT_STREQ(extra, "de");

	strcpy(extra, "untouched");
	// A line with no extra text leaves the buffer as it was, so a caller has to set it beforehand.
	lang_info(1, name, &id, extra);
	EXPECT_STREQ(extra, "untouched");
	lang_info(2, name, &id, extra); // no ':' before the ';'
	EXPECT_STREQ(name, "French;fr");
	EXPECT_STREQ(extra, "untouched");
}

TEST_F(Catalogue, SwitchingLanguageChangesTheNoticeAndUnknownNamesKeepIt)
{
	write_language_file("English:1001\nDeutsch:1002");
	addon_Initialize();
	EXPECT_STREQ(addon_IDNotice(), "English 123");

	// The add-on's call changes the table that lang reads, so the direct lookup and the notice
	// switch together.
	addon_SetLanguage(NULL, "Deutsch");
	EXPECT_STREQ(lang(123), "Deutsch 123");
	EXPECT_STREQ(addon_IDNotice(), "Deutsch 123");

	// The lower-case "deutsch" shows that names are matched by case. The cast gives the list a
	// single element type, which the loop needs.
	for (const char* name : {"Klingon", "deutsch", "", (const char*)NULL}) {
		lang_load_by_name(name);
		EXPECT_STREQ(addon_IDNotice(), "Deutsch 123");
	}
	addon_SetLanguage(NULL, "English");
	EXPECT_STREQ(lang(0), "English 0");
}

TEST_F(Catalogue, AListedLanguageWithoutATableKeepsTheTableLoaded)
{
	write_language_file("English:1001\nDeutsch:1002", false);
	lang_init();
	// The name is found in the list with id 1002, but there is no such resource. The English table
	// must not be given up before the new one is there.
	lang_load_by_name("Deutsch");
	EXPECT_STREQ(lang(5), "English 5");
}

TEST_F(Catalogue, TheChoiceIsRecordedReadBackAndCleared)
{
	write_language_file("English:1001\nDeutsch:1002");
	char name[128];
	// With no choice recorded the buffer is set to an empty string, not left unset.
	lang_get_current_language(name);
	EXPECT_STREQ(name, "");

	lang_set_current_language("Deutsch");
	lang_get_current_language(name);
	EXPECT_STREQ(name, "Deutsch");

	BNode node(language_file().c_str());
	char raw[16] = {};
	// Seven letters and the terminating zero make 8 bytes, so the zero is stored as well.
	EXPECT_EQ(node.ReadAttr("CurrentLanguage", B_STRING_TYPE, 0, raw, sizeof(raw)), 8);
	EXPECT_EQ(memcmp(raw, "Deutsch", 8), 0);

	// Loads the list afresh; lang_load_current then has to take the language from the attribute.
	lang_init();
	lang_load_current();
	EXPECT_STREQ(lang(123), "Deutsch 123");

	// An empty name removes the attribute instead of storing an empty value, as the failing
	// GetAttrInfo below confirms.
	lang_set_current_language("");
	lang_get_current_language(name);
	EXPECT_STREQ(name, "");
	attr_info attribute;
	EXPECT_NE(node.GetAttrInfo("CurrentLanguage", &attribute), B_OK);
}

TEST_F(Catalogue, AnOverlongRecordedNameIsTerminatedInsideTheBuffer)
{
	write_language_file("English:1001");
	std::string longName(200, 'L');
	lang_set_current_language(longName.c_str());
	// The 16 bytes past the 128 that are filled act as a guard. Of the 200 letters 127 fit before
	// the zero at index 127, and index 128 must keep its X.
	char name[128 + 16];
	memset(name, 'X', sizeof(name));
	lang_get_current_language(name);
	EXPECT_EQ(strlen(name), 127u);
	EXPECT_EQ(name[128], 'X');
}

TEST_F(Catalogue, AChoiceThatCannotBeRecordedKeepsTheOldOne)
{
	write_language_file("English:1001\nDeutsch:1002");
	ASSERT_EQ(lang_set_current_language("Deutsch"), B_OK);
	const struct {
		const char* what;
		std::string name;
		bool readOnly;
	} cases[] = {
		{"a name past the attribute's limit", std::string(70000, 'n'), false},
		{"a read-only language file", "English", true},
		{"a read-only language file, cleared", "", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// Lives for one pass of the loop only, so the next case starts without this restriction.
		testenv::ReadOnly readOnly(c.readOnly ? language_file() : std::string());
		if (c.readOnly && !readOnly.Held()) {
			ADD_FAILURE() << "cannot make the language file read-only here";
			continue;
		}
		// The refusal has to be reported, and "Deutsch", recorded once before the loop, must
		// survive each of the three attempts.
		EXPECT_NE(lang_set_current_language(c.name.c_str()), B_OK);
		char name[128];
		lang_get_current_language(name);
		EXPECT_STREQ(name, "Deutsch");
	}
}

TEST_F(Catalogue, ALanguageFileThatIsNotARegularFileIsNotRead)
{
	testenv::MakeDirs(testenv::UserSettings() + "/Tarnwick");
	// A FIFO would hang the open, a device would be read without end.
	const struct {
		const char* what;
		std::function<int(const char*)> plant;
	} cases[] = {
		{"a FIFO", [](const char* path) { return mkfifo(path, 0600); }},
		{"a link to a device", [](const char* path) { return symlink("/dev/zero", path); }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// Clears what the pass before left, since neither mkfifo nor symlink replaces an existing
		// path.
		unlink(language_file().c_str());
		ASSERT_EQ(c.plant(language_file().c_str()), 0);
		lang_init();
		EXPECT_EQ(lang_count(), 0);
		EXPECT_STREQ(lang(123), kFallback);
		lang_free();
	}
}

TEST_F(Catalogue, WithoutTheFileNoChoiceIsRecorded)
{
	// Recording a choice must not create the language file, which the last check confirms.
	EXPECT_EQ(lang_set_current_language("Deutsch"), B_ENTRY_NOT_FOUND);
	char name[128] = "x";
	lang_get_current_language(name);
	EXPECT_STREQ(name, "");
	EXPECT_FALSE(testenv::Exists(language_file()));
}

TEST_F(Catalogue, AnOverlongListLineIsCut)
{
	std::string line(2000, 'n');
	write_language_file("English:1001\n" + line + ":1002");
	lang_init();
	char name[600];
	uint32 id;
	lang_info(1, name, &id, NULL);
	// The name is cut to 511 characters, which with its zero fills the 512 bytes that the other
	// tests provide.
	EXPECT_EQ(strlen(name), 511u);
}
