// The entry points as the host sees them: looked up by name in the loaded
// image and called. Creating a view writes the fixed content files under
// /tmp (OrvetTempHTML), so this program runs in a /tmp of its own.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "host/image_loader.h"
#include "htmlview/OrvetAddOnView.h"
#include "tests/support/test_env.h"

namespace {

// Opens the image once for the whole suite. The tests share it and whatever static data it holds,
// and the functions found in it can be called only while sImage exists.
class AddOnImage : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		sImage = new imageloader::Image;
		std::string error;
		ASSERT_TRUE(sImage->Open(testenv::BuildPath("HTMLView"), &error)) << error;
	}

	static void TearDownTestSuite()
	{
		delete sImage;
		sImage = nullptr;
	}

	template <typename Function> static Function Find(const char* name)
	{
		void* symbol = sImage->Symbol(name);
		// An EXPECT because gtest's fatal ASSERT macros work only in functions returning void, and
		// this one returns the pointer.
		EXPECT_NE(symbol, nullptr) << name;
		// Nothing checks the cast: the type given by the caller has to match the function's real
		// signature in the image.
		return reinterpret_cast<Function>(symbol);
	}

	static imageloader::Image* sImage;
};

imageloader::Image* AddOnImage::sImage = nullptr;

typedef const char* (*TextFunction)();
typedef bool (*CanCreateFunction)(void*, const char*, void*, void*, int32*);
typedef int32 (*CompareFunction)(const char*, const char*, int32);

} // namespace

TEST_F(AddOnImage, IdentityAnswersFromConstants)
{
	EXPECT_STREQ(Find<TextFunction>("addon_IDName")(), "HTML View");
	EXPECT_STREQ(Find<TextFunction>("addon_IDInfo")(), "This addon implements HTML");
	EXPECT_STREQ(Find<TextFunction>("addon_IDAuthor")(), "Lem Tovard");
	EXPECT_EQ(Find<int32 (*)()>("addon_IDVersion")(), 4);
	EXPECT_FALSE(Find<bool (*)()>("addon_CanConfigure")());
}

TEST_F(AddOnImage, MenuNameIsRebuiltInTheSameBuffer)
{
	auto menuName = Find<char* (*)()>("addon_MenuName");
	// Three control bytes, nine letters and blank, and the terminator make 13. Comparing the whole
	// array therefore checks the terminator too, and strlen() gives 12.
	static const char kExpected[13] = "\x06\x06\x06HTML View";
	char* first = menuName();
	ASSERT_EQ(memcmp(first, kExpected, sizeof(kExpected)), 0);
	// A repeated call must give the same bytes at the same address, which would fail if the prefix
	// were added again to the text already there.
	char* second = menuName();
	EXPECT_EQ(first, second);
	EXPECT_EQ(memcmp(second, kExpected, sizeof(kExpected)), 0);
	EXPECT_EQ(strlen(second), 12u);
}

TEST_F(AddOnImage, TypeTestMatchesTheFirstNineCharactersAndAlwaysGives16)
{
	auto canCreate = Find<CanCreateFunction>("addon_CanCreateBView");
	// "text/htmlx" passes because its first nine characters match, while "text/htm" has its
	// terminator where the ninth should be.
	struct {
		const char* type;
		bool accepted;
	} cases[] = {
		{"text/html", true},
		{"TEXT/HTML", true},
		{"Text/Html; charset=iso-8859-1", true},
		{"text/htmlx", true},
		{"text/htm", false},
		{"text/plain", false},
		{"", false},
	};
	for (const auto& c : cases) {
		// Starts at a value the function does not give, so finding 16 proves that it was written,
		// for refused types as well.
		int32 value = -1;
		EXPECT_EQ(canCreate(nullptr, c.type, nullptr, nullptr, &value), c.accepted) << c.type;
		EXPECT_EQ(value, 16) << c.type;
	}
}

TEST_F(AddOnImage, CistrncmpOrdersOnFoldedSignedBytes)
{
	auto compare = Find<CompareFunction>("cistrncmp");
	// Folding goes to lower case: '_' is 95 and comes before 'a' at 97, but would follow 'A' at
	// 65. As signed bytes 0xE9 is -23 and 0xC9 is -55, so the former is greater. A count of zero
	// or less compares nothing and gives 0.
	struct {
		const char* a;
		const char* b;
		int32 n;
		int32 result;
	} cases[] = {
		{"abc", "ABD", 3, -1}, {"ABD", "abc", 3, 1}, {"abc", "ABC", 3, 0}, {"abc", "xyz", 0, 0},
		{"abc", "xyz", -4, 0}, {"_", "a", 1, -1}, // 0x5F against the folded 0x61
		{"[", "A", 1, -1}, // the characters between 'Z' and 'a' order first
		{"\xe9", "a", 1, -1}, // high bytes are negative and never folded
		{"\xe9", "\xc9", 1, 1}, {"ab", "abc", 3, -1}, // a terminator is compared like any byte
	};
	// The result is compared exactly, so a plain difference of the two bytes would fail even with
	// the right sign.
	for (const auto& c : cases)
		EXPECT_EQ(compare(c.a, c.b, c.n), c.result) << c.a << " / " << c.b << " / " << c.n;
}

TEST_F(AddOnImage, CreateBViewHandsTheHostAnHTMLView)
{
	auto create = Find<OrvetAddOnView* (*)(void*, void*, void*, void*, BRect, const char*, void*,
		int32, const char*, void*, void*, const char*)>("addon_CreateBView");
	// A writable array, since the part is passed as a plain void*, to which a string literal does
	// not convert. Its length goes separately, without the terminator.
	char part[] = "<p>hi</p>";
	std::string fileName = testenv::Path("part.html");
	OrvetAddOnView* view = create(nullptr, nullptr, nullptr, nullptr, BRect(5, 6, 405, 306),
		"host text", part, (int32)strlen(part), fileName.c_str(), nullptr, nullptr, "ignored");
	ASSERT_NE(view, nullptr);
	// The view's name is this fixed text and not the "host text" passed in, whereas frame and file
	// name come from the arguments.
	EXPECT_STREQ(view->Name(), "yyy");
	EXPECT_EQ(view->Frame(), BRect(5, 6, 405, 306));
	EXPECT_EQ(view->ResizingMode(), 0x1234u);
	EXPECT_EQ(view->Flags(), 0x36000000u);
	EXPECT_EQ(view->CountParts(), 1);
	EXPECT_STREQ(view->MimeType(0), "text/html");
	EXPECT_STREQ(view->FileName(0), fileName.c_str());
	// The view was never added to a window or parent, so the test owns it, and it goes before the
	// suite's teardown deletes the image.
	delete view;
}
