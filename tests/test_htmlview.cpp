// Construction and destruction of the HTML view: its files under /tmp, the
// state file in the settings folder, its children and its answers to the
// host. The content files have fixed names under /tmp (OrvetTempHTML), so
// this program runs in a /tmp of its own.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <File.h>
#include <Message.h>
#include <Shelf.h>
#include <kit/BrowserReplicant.h>

#include "addon/addon.h"
#include "htmlview/HTMLView.h"
#include "tests/support/test_env.h"
#include "utils/settings.h"
#include "tests/support/view_files.h"

using testenv::Exists;
using testenv::ReadFile;
using testenv::UserSettings;

namespace {

const char* kPlaceholder = "/tmp/OrvetTempHTML";

std::string content_path(int number)
{
	return std::string(kPlaceholder) + " (" + std::to_string(number) + ")";
}

// The view gets the bytes and their number separately, so a part may contain NULs. The pointer is
// into the caller's string; a temporary passed here lives until the constructor has returned.
HTMLView* make_view(const std::string& data, const char* fileName = NULL,
	BRect frame = BRect(0, 0, 400, 300))
{
	return new HTMLView((void*)data.data(), fileName, (int32)data.size(), "ignored", "host path",
		frame, "yyy", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE);
}

// Each test starts as a first run does, without a state file, also when
// the program runs all of them in one process.
class HTMLViewFiles : public ::testing::Test {
protected:
	// The result is ignored because a missing file is just what is wanted. The files under /tmp
	// are not cleared here, so a test that plants some has to remove them itself.
	void SetUp() override { unlink(testenv::StateFile().c_str()); }
};

// Keeps every OrvetAddOnView default the host relies on.
class DefaultView : public OrvetAddOnView {
public:
	// Overrides only what is needed to create an object. The remaining operations, such as
	// GetReplyData and Charset, keep their base versions, so calling them here tests those
	// defaults.
	DefaultView() : OrvetAddOnView(BRect(0, 0, 10, 10), "default", B_FOLLOW_NONE, 0, "") {}
	bool CanAddToView(const char*, const char*, bool, int32*) override { return false; }
	bool AddToView(const char*, const char*, bool, void*, int32, const char*, int64, char*) override
	{
		return false;
	}
	bool CanReply() override { return false; }
	int32 CountParts() override { return 0; }
	const char* MimeType(int32) override { return ""; }
	int32 DataType(int32) override { return 0; }
	const char* FileName(int32) override { return ""; }
	const char* Data(int32, int32*, bool) override { return NULL; }
	void ReplaceFileName(int32, const char*, bool) override {}
	void ReplaceData(int32, const char*, int32, bool) override {}
};

template <typename Method> ptrdiff_t slot_of(Method method)
{
	// An Itanium pointer to a virtual member holds 1 + its vtable offset.
	struct {
		ptrdiff_t pointer;
		ptrdiff_t adjustment;
	} raw;
	// The bytes are copied because no cast turns a pointer to member into a number. The size check
	// stops the build where such a pointer is not two words, instead of letting the copy read
	// nonsense.
	static_assert(sizeof(raw) == sizeof(method), "pointer to member layout");
	memcpy(&raw, &method, sizeof(raw));
	// For example, with eight-byte entries a stored 17 gives offset 16, the third entry of the
	// table.
	return raw.pointer - 1;
}

} // namespace

TEST_F(HTMLViewFiles, FirstViewCreatesTheStateFileAndSaysSoOnce)
{
	std::string stateFile = UserSettings() + "/Tarnwick/OrvetHTMLAddonData";
	testing::internal::CaptureStdout();
	std::unique_ptr<HTMLView> first(make_view("<p>one</p>"));
	std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_EQ(printed, "creating OrvetHTMLAddonData in settings folder!\n");
	EXPECT_TRUE(Exists(stateFile));
	EXPECT_EQ(ReadFile(stateFile), "");
	EXPECT_EQ(first->FindView("holder")->CountChildren(), 0);

	testing::internal::CaptureStdout();
	// The first view is still alive and its state file exists, so there is nothing left to create
	// and nothing to print.
	std::unique_ptr<HTMLView> second(make_view("<p>two</p>"));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(HTMLViewFiles, LiveViewsTakeConsecutiveNumbersAndFreedOnesAreTakenAgain)
{
	std::unique_ptr<HTMLView> first(make_view("first part"));
	std::unique_ptr<HTMLView> second(make_view("second part"));
	EXPECT_EQ(ReadFile(content_path(0)), "first part");
	EXPECT_EQ(ReadFile(content_path(1)), "second part");

	first.reset();
	EXPECT_FALSE(Exists(content_path(0)));
	// Number 1 is still held by the second view, so the lowest free number is 0 again, not 2.
	std::unique_ptr<HTMLView> third(make_view("third part"));
	EXPECT_EQ(ReadFile(content_path(0)), "third part");

	// The placeholder and the state file stay after every view is gone.
	second.reset();
	third.reset();
	EXPECT_TRUE(Exists(kPlaceholder));
	EXPECT_TRUE(Exists(UserSettings() + "/Tarnwick/OrvetHTMLAddonData"));
}

TEST_F(HTMLViewFiles, PlaceholderHoldsExactlyItsTextAfterALongerOne)
{
	unlink(kPlaceholder);
	// The new text has 28 characters. Written over 200 without cutting the file, it would leave
	// 172 x's behind it.
	testenv::WriteFile(kPlaceholder, std::string(200, 'x'));
	std::unique_ptr<HTMLView> view(make_view("part"));
	EXPECT_EQ(ReadFile(kPlaceholder), "<HTML>Loading HTML...</HTML>");
}

TEST_F(HTMLViewFiles, APlaceholderThatIsNotTheProcesssOwnIsLeftAlone)
{
	std::string secret = testenv::Path("secret");
	int filled = -1;
	const struct {
		const char* what;
		std::function<void()> plant;
		const char* keeps; // null: a FIFO stays a FIFO
		bool needsRoot;
	} cases[] = {
		{"a FIFO with a full pipe",
			[&] {
				ASSERT_EQ(mkfifo(kPlaceholder, 0666), 0);
				// Opened for both reading and writing, the FIFO has a reader and needs no other
				// process. O_NONBLOCK makes write fail once the pipe is full, which ends the loop
				// below; a view that then did a blocking write to it would hang.
				filled = open(kPlaceholder, O_RDWR | O_NONBLOCK);
				ASSERT_GE(filled, 0);
				std::string block(4096, 'f');
				while (write(filled, block.data(), block.size()) > 0) {}
			},
			NULL, false},
		{"another user's file",
			[&] {
				testenv::WriteFile(kPlaceholder, "theirs");
				// Giving a file away needs root, hence needsRoot and the geteuid check in the
				// loop.
				ASSERT_EQ(chown(kPlaceholder, 65534, 65534), 0);
			},
			"theirs", true},
		{"a hard link to another file",
			[&] {
				testenv::WriteFile(secret, "secret");
				// This is a regular file that belongs to the process, so neither its type nor its
				// owner gives it away. What sets it apart is a link count of two, and writing
				// through it would change the secret.
				ASSERT_EQ(link(secret.c_str(), kPlaceholder), 0);
			},
			"secret", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.needsRoot && geteuid() != 0) {
			printf("skipped: planting %s needs root\n", c.what);
			continue;
		}
		// Clears the name first, since mkfifo and link both fail if it already exists.
		unlink(kPlaceholder);
		c.plant();
		std::unique_ptr<HTMLView> view(make_view("part"));
		struct stat st;
		// lstat looks at the name itself, so a FIFO replaced by a link to something else would be
		// noticed.
		ASSERT_EQ(lstat(kPlaceholder, &st), 0);
		if (c.keeps == NULL)
			EXPECT_TRUE(S_ISFIFO(st.st_mode));
		else
			EXPECT_EQ(ReadFile(kPlaceholder), c.keeps);
		if (filled >= 0)
			close(filled);
		// Keeps the next case from closing a descriptor number it did not open.
		filled = -1;
	}
	unlink(kPlaceholder);
	unlink(secret.c_str());
}

TEST_F(HTMLViewFiles, AStateFileThatIsNotARegularFileIsNotReadAndSaysSo)
{
	// The folder has to be there before anything can be planted in it, as neither mkfifo nor
	// symlink creates one.
	testenv::MakeDirs(UserSettings() + "/Tarnwick");
	std::string state = testenv::StateFile();
	const struct {
		const char* what;
		// Returns the result of the system call, so 0 means the file is in place. Reading either
		// one carelessly would never finish: a FIFO waits for a writer, and /dev/zero has no end.
		std::function<int()> plant;
	} cases[] = {
		{"a FIFO", [&] { return mkfifo(state.c_str(), 0600); }},
		{"a link to a device", [&] { return symlink("/dev/zero", state.c_str()); }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		unlink(state.c_str());
		ASSERT_EQ(c.plant(), 0);
		testing::internal::CaptureStderr();
		std::unique_ptr<HTMLView> view(make_view("part"));
		std::string said = testing::internal::GetCapturedStderr();
		EXPECT_EQ(said, "HTMLView: cannot use the state file " + state + ": not a regular file\n");
		// The view is still built and usable; it merely has nothing restored into its holder.
		EXPECT_EQ(view->FindView("holder")->CountChildren(), 0);
	}
	unlink(state.c_str());
}

TEST_F(HTMLViewFiles, AReadOnlySettingsFolderIsNamedInTheMessage)
{
	testenv::MakeDirs(UserSettings() + "/Tarnwick");
	testenv::ReadOnly readOnly(UserSettings() + "/Tarnwick");
	// Permission bits may not stop every user, root for one, so the test goes on only if the
	// folder really refuses writing.
	ASSERT_TRUE(readOnly.Held()) << "cannot make the settings folder read-only here";
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	std::unique_ptr<HTMLView> view(make_view("part"));
	std::string said = testing::internal::GetCapturedStderr();
	// Ends the capture of standard output; what was printed there does not matter here.
	testing::internal::GetCapturedStdout();
	// A result of 0 from rfind with start 0 means that the message begins with this text. The
	// reason after the colon is left open.
	EXPECT_EQ(said.rfind("HTMLView: cannot use the state file " + testenv::StateFile() + ": ", 0),
		0u)
		<< said;
	EXPECT_FALSE(Exists(testenv::StateFile()));
}

TEST_F(HTMLViewFiles, ContentFileHoldsThePartAndIsPrivate)
{
	struct {
		const char* data;
		int32 length;
		std::string expected;
	} cases[] = {
		{"abc\0def", 7, std::string("abc\0def", 7)},
		{"", 0, ""},
	};
	for (const auto& c : cases) {
		std::unique_ptr<HTMLView> view(new HTMLView((void*)c.data, NULL, c.length, "", "",
			BRect(0, 0, 100, 100), "yyy", B_FOLLOW_ALL, 0));
		// Each view is gone by the end of its round, so every case finds its part under number 0.
		// The expected string is built with a length, or it would stop at the NUL after "abc".
		EXPECT_EQ(ReadFile(content_path(0)), c.expected);
		struct stat st;
		ASSERT_EQ(stat(content_path(0).c_str(), &st), 0);
		// The mask drops the file type and leaves the permissions: reading and writing for the
		// owner, nothing for others.
		EXPECT_EQ(st.st_mode & 0777, 0600u);
	}
}

// Runs the construction with a resource limit lowered, as a busy or full
// system would have it.
HTMLView* make_view_limited(int resource, rlim_t limit, const std::string& data, const void* bytes)
{
	struct rlimit saved;
	EXPECT_EQ(getrlimit(resource, &saved), 0);
	struct rlimit lowered = saved;
	// Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
	// without special rights.
	lowered.rlim_cur = limit;
	EXPECT_EQ(setrlimit(resource, &lowered), 0);
	// The length comes from data but the address from bytes, which lets a case claim 4096 bytes
	// with a null pointer behind them.
	HTMLView* view = new HTMLView((void*)bytes, NULL, (int32)data.size(), "", "",
		BRect(0, 0, 100, 100), "yyy", B_FOLLOW_ALL, 0);
	// Restored before the caller checks anything, since reading files needs descriptors too.
	EXPECT_EQ(setrlimit(resource, &saved), 0);
	return view;
}

TEST_F(HTMLViewFiles, AContentFileNotWrittenWholeIsRemovedAndNoOtherIsTouched)
{
	// The state file exists already, so that only the content file is at stake.
	std::unique_ptr<HTMLView>(make_view("first"));
	// Passing the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
	// lets the write fail with an error instead.
	signal(SIGXFSZ, SIG_IGN);
	// dup returns the lowest free descriptor. With 0, 1 and 2 in use that is 3, and a limit of 3
	// then allows only numbers below it, all taken, so the next open fails.
	int lowestFree = dup(0);
	close(lowestFree);
	std::string part(4096, 'p');
	const struct {
		const char* what;
		int resource;
		rlim_t limit;
		const void* bytes;
	} cases[] = {
		{"no descriptor is free", RLIMIT_NOFILE, (rlim_t)lowestFree, part.data()},
		{"the disk fills up during the write", RLIMIT_FSIZE, 100, part.data()},
		{"no bytes behind the length", RLIMIT_FSIZE, RLIM_INFINITY, NULL},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		char next[1025] = "/tmp/OrvetTempHTML";
		// Turns the base path, in place, into the next unused name, the one the view is about to
		// choose. It has to be asked before the view is built.
		utils_unique_path(next);
		std::unique_ptr<HTMLView> view(make_view_limited(c.resource, c.limit, part, c.bytes));
		EXPECT_FALSE(Exists(next));
		// Another process takes the name; this view's deletion leaves it alone.
		testenv::WriteFile(next, "another's part");
		// The view failed to write its content file, so it owns no name. Removing the path on
		// deletion would destroy a file that now belongs to someone else.
		view.reset();
		EXPECT_EQ(ReadFile(next), "another's part");
		unlink(next);
	}
	signal(SIGXFSZ, SIG_DFL);
}

TEST_F(HTMLViewFiles, LinksPlantedInTmpAreNotFollowed)
{
	std::string victim = testenv::Path("victim");
	testenv::WriteFile(victim, "precious");
	ASSERT_EQ(symlink(victim.c_str(), content_path(0).c_str()), 0);
	std::unique_ptr<HTMLView> view(make_view("part"));
	EXPECT_EQ(ReadFile(victim), "precious");
	// The planted link occupies number 0 even though it is no content file, so the view moves on
	// to 1 instead of writing through it.
	EXPECT_EQ(ReadFile(content_path(1)), "part");
	view.reset();
	unlink(content_path(0).c_str());

	unlink(kPlaceholder);
	ASSERT_EQ(symlink(victim.c_str(), kPlaceholder), 0);
	// The same victim is now behind the placeholder's name, which is fixed, so here the view
	// cannot move on to another number.
	view.reset(make_view("part"));
	EXPECT_EQ(ReadFile(victim), "precious");
	unlink(kPlaceholder);
}

TEST_F(HTMLViewFiles, DataTypeLooksAtTheFileNameWithoutFollowingLinks)
{
	std::string existing = testenv::Path("part.html");
	testenv::WriteFile(existing, "x");
	std::string dangling = testenv::Path("dangling");
	ASSERT_EQ(symlink("/nonexistent/part", dangling.c_str()), 0);

	struct {
		const char* fileName;
		const char* expectedName;
		// 1 where something exists under the file name and 2 where nothing does or no name was
		// given. The dangling link counts as existing because the link itself is there, though its
		// target is not.
		int32 dataType;
	} cases[] = {
		{NULL, "", 2},
		{existing.c_str(), existing.c_str(), 1},
		{dangling.c_str(), dangling.c_str(), 1},
		{"/nonexistent/part.html", "/nonexistent/part.html", 2},
	};
	for (const auto& c : cases) {
		std::unique_ptr<HTMLView> view(make_view("part", c.fileName));
		for (int32 index : {0, 3, -1}) {
			EXPECT_STREQ(view->FileName(index), c.expectedName);
			EXPECT_EQ(view->DataType(index), c.dataType) << c.expectedName;
		}
	}
}

TEST_F(HTMLViewFiles, AnswersTheHostsQueriesForEveryIndex)
{
	std::unique_ptr<HTMLView> view(make_view("part", "name.html"));
	EXPECT_EQ(view->CountParts(), 1);
	for (int32 index : {0, 1, 7, -3}) {
		EXPECT_STREQ(view->MimeType(index), "text/html");
		EXPECT_STREQ(view->Charset(index), "ISO-8859-1");
		int32 length = 99;
		EXPECT_EQ(view->Data(index, &length, true), nullptr);
		// The 99 shows that Data leaves the length alone when it returns null, so a caller must
		// not read a size from it.
		EXPECT_EQ(length, 99);
	}
	EXPECT_TRUE(view->CanReply());
	EXPECT_TRUE(view->SetDataFromReply((char*)"x", 1));
	EXPECT_FALSE(view->CanAddToView("a", "b", true, NULL));
	EXPECT_EQ(view->PrintHeight(NULL), 0);
	EXPECT_TRUE(view->PrintToRect(NULL, NULL, NULL));

	EXPECT_EQ(view->MessageState(), 0);
	view->SetMessageState(42);
	EXPECT_EQ(view->MessageState(), 42);
	EXPECT_EQ(view->AddOnOwner(), nullptr);
	// An invented address that is only stored and compared; following it would crash.
	view->SetAddOnOwner(reinterpret_cast<AddOn*>(0x1234));
	EXPECT_EQ(view->AddOnOwner(), reinterpret_cast<AddOn*>(0x1234));
}

TEST_F(HTMLViewFiles, ReplyDataIsEmptyOnlyWhereTheViewSaysSo)
{
	std::unique_ptr<HTMLView> view(make_view("part"));
	char sentinel = 0;
	char* data = &sentinel;
	int32 length = 5;
	// The HTML view returns false and also clears both results. The inherited version below
	// returns false too but leaves them as they were, so after a false answer a caller cannot
	// count on either.
	EXPECT_FALSE(view->GetReplyData(&data, &length));
	EXPECT_EQ(data, nullptr);
	EXPECT_EQ(length, 0);

	DefaultView defaults;
	data = &sentinel;
	length = 5;
	EXPECT_FALSE(defaults.GetReplyData(&data, &length));
	EXPECT_EQ(data, &sentinel);
	EXPECT_EQ(length, 5);
	EXPECT_FALSE(defaults.SetDataFromReply(NULL, 0));
	EXPECT_STREQ(defaults.Charset(0), "ISO-8859-1");
}

TEST_F(HTMLViewFiles, BuildsItselfAndItsHolderAsTheHostExpects)
{
	std::unique_ptr<HTMLView> view(make_view("part", NULL, BRect(20, 30, 420, 330)));
	EXPECT_EQ(view->Frame(), BRect(20, 30, 420, 330));
	// The caller passed neither of these flags, so the view must have added them itself.
	EXPECT_EQ(view->Flags() & (B_PULSE_NEEDED | B_FRAME_EVENTS),
		(uint32)(B_PULSE_NEEDED | B_FRAME_EVENTS));
	EXPECT_EQ(view->ViewColor(), make_color(216, 216, 216, 0));

	ASSERT_EQ(view->CountChildren(), 1);
	BView* holder = view->ChildAt(0);
	EXPECT_STREQ(holder->Name(), "holder");
	// The frame is 400 by 300, and the holder is set in by 10 on each side in the view's own
	// coordinates: 10 to 390 and 10 to 290. The view's position at 20, 30 plays no part.
	EXPECT_EQ(holder->Frame(), BRect(10, 10, 390, 290));
	EXPECT_EQ(holder->ResizingMode(), (uint32)B_FOLLOW_ALL);
	EXPECT_EQ(holder->Flags(), 0x36000000u);
	EXPECT_EQ(holder->ViewColor(), make_color(216, 216, 216, 255));
}

TEST_F(HTMLViewFiles, RestoresTheSavedReplicantIntoTheHolder)
{
	// Saved before the view exists, because the constructor is what reads the state file.
	ASSERT_TRUE(testenv::SaveStateWithReplicant());

	std::unique_ptr<HTMLView> view(make_view("part"));
	BView* holder = view->FindView("holder");
	ASSERT_EQ(holder->CountChildren(), 1);
	// The cast succeeds only for the real class, so a plain view put in its place would not pass.
	EXPECT_NE(dynamic_cast<BrowserReplicant*>(holder->ChildAt(0)), nullptr);
}

TEST_F(HTMLViewFiles, GarbageInTheStateFileGivesAnEmptyShelf)
{
	testenv::MakeDirs(UserSettings() + "/Tarnwick");
	testenv::WriteFile(UserSettings() + "/Tarnwick/OrvetHTMLAddonData", "not an archive at all");
	std::unique_ptr<HTMLView> view(make_view("part"));
	// Unreadable content counts as no content: the view is built as on a first run, with an empty
	// holder.
	EXPECT_EQ(view->FindView("holder")->CountChildren(), 0);
}

TEST_F(HTMLViewFiles, AnOverlongHostTextIsCutNotOverrun)
{
	std::string hostText(5000, 'h');
	std::unique_ptr<HTMLView> view(new HTMLView((void*)"x", NULL, 1, "", hostText.c_str(),
		BRect(0, 0, 50, 50), "yyy", B_FOLLOW_ALL, 0));
	// Getting this far is the main result: the constructor took 5000 characters of host text and
	// the view still answers.
	EXPECT_EQ(view->CountParts(), 1);
}

TEST(OrvetAddOnViewSlots, TwentyOperationsFollowTheViewsInOrder)
{
	// Listed in the order the table must have. A host calls these operations by position, so
	// adding, removing or moving a virtual method among them would make an already built host call
	// the wrong one.
	ptrdiff_t slots[] = {
		slot_of(&OrvetAddOnView::ReloadConfiguration),
		slot_of(&OrvetAddOnView::CanAddToView),
		slot_of(&OrvetAddOnView::AddToView),
		slot_of(&OrvetAddOnView::CanReply),
		slot_of(&OrvetAddOnView::GetReplyData),
		slot_of(&OrvetAddOnView::SetDataFromReply),
		slot_of(&OrvetAddOnView::MessageState),
		slot_of(&OrvetAddOnView::SetMessageState),
		slot_of(&OrvetAddOnView::CountParts),
		slot_of(&OrvetAddOnView::MimeType),
		slot_of(&OrvetAddOnView::DataType),
		slot_of(&OrvetAddOnView::FileName),
		slot_of(&OrvetAddOnView::Data),
		slot_of(&OrvetAddOnView::Charset),
		slot_of(&OrvetAddOnView::ReplaceFileName),
		slot_of(&OrvetAddOnView::ReplaceData),
		slot_of(&OrvetAddOnView::AddOnOwner),
		slot_of(&OrvetAddOnView::SetAddOnOwner),
		slot_of(&OrvetAddOnView::PrintHeight),
		slot_of(&OrvetAddOnView::PrintToRect),
	};
	// Neighbours must be exactly one pointer apart, eight bytes on a 64-bit system, so an
	// operation slipped in between two of them shows up at that index.
	for (size_t i = 1; i < sizeof(slots) / sizeof(slots[0]); i++)
		EXPECT_EQ(slots[i], slots[i - 1] + (ptrdiff_t)sizeof(void*)) << i;

	// The first comes right after the last of the view's own operations.
	ptrdiff_t lastViewSlot = 0;
	// SetHighColor and SetViewColor are overloaded, so the casts pick the versions that take an
	// rgb_color. The largest offset found here is what the first add-on operation has to lie
	// beyond.
	for (ptrdiff_t slot :
		std::initializer_list<ptrdiff_t>{slot_of(&BView::Show), slot_of(&BView::Hide),
			slot_of(static_cast<void (BView::*)(rgb_color)>(&BView::SetHighColor)),
			slot_of(static_cast<void (BView::*)(rgb_color)>(&BView::SetViewColor)),
			slot_of(&BView::SetDrawingMode), slot_of(&BView::FrameResized)})
		lastViewSlot = std::max(lastViewSlot, slot);
	EXPECT_GT(slots[0], lastViewSlot);
}
