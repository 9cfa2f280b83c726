/*
 * Checks how a BShelf keeps replicants in a container view and carries them through a stream. The
 * usual path is to archive a view, hand the archive to AddReplicant, which builds a new view
 * inside the container, then save and let a second shelf read the same stream. Streams are rewound
 * before they are read again, because reading starts at the current position. The container
 * outlives its shelf, since the shelf removes its replicants from it when deleted. A shelf that is
 * still dirty at that moment also writes to its stream, so several tests clear the flag first.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <DataIO.h>
#include <File.h>
#include <Message.h>
#include <Shelf.h>
#include <View.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "tests/support/test_env.h"

namespace {

// Archives the view together with its children. The check is an EXPECT because a fatal ASSERT can
// only be used in a function returning void.
BMessage ArchiveOf(const BView& view)
{
	BMessage archive;
	EXPECT_EQ(view.Archive(&archive, true), B_OK);
	return archive;
}

// Holds what reached the view instead of the shelf.
class Container : public BView {
public:
	Container() : BView(BRect(10, 10, 390, 290), "holder", B_FOLLOW_ALL, B_WILL_DRAW) {}
	void MessageReceived(BMessage* message) override
	{
		// Recorded before the base class handles the message, so whatever reaches the view is
		// counted, known or not.
		fReceived.push_back(message->what);
		BView::MessageReceived(message);
	}
	// Filled in the window's thread, so the test reads it only while holding the window's lock.
	std::vector<uint32> fReceived;
};

TEST(Shelf, RestoresWhatItSavedThroughAStream)
{
	BMallocIO stream;
	BRect replicantFrame(0, 0, 379, 279);
	{
		// Declared before the shelf and therefore destroyed after it, so the shelf can still take
		// its replicants out.
		BView holder(BRect(10, 10, 390, 290), "holder", B_FOLLOW_ALL, 0);
		BShelf shelf(&stream, &holder);
		EXPECT_EQ(shelf.CountReplicants(), 0);
		EXPECT_FALSE(shelf.IsDirty());

		BrowserReplicant browser(replicantFrame);
		BMessage archive = ArchiveOf(browser);
		ASSERT_EQ(shelf.AddReplicant(&archive, BPoint(3, 4)), B_OK);
		BView plain(BRect(0, 0, 9, 9), "plain", B_FOLLOW_NONE, B_WILL_DRAW);
		BMessage plainArchive = ArchiveOf(plain);
		ASSERT_EQ(shelf.AddReplicant(&plainArchive, BPoint(50, 60)), B_OK);
		EXPECT_TRUE(shelf.IsDirty());
		ASSERT_EQ(shelf.CountReplicants(), 2);
		ASSERT_EQ(holder.CountChildren(), 2);

		BView* view = NULL;
		uint32 uid = 0;
		status_t status = B_ERROR;
		// The view returned is the one the shelf built from the archive, not the local browser
		// object that was archived.
		BMessage* kept = shelf.ReplicantAt(0, &view, &uid, &status);
		ASSERT_NE(kept, nullptr);
		EXPECT_NE(kept, &archive); // the shelf's own copy
		EXPECT_NE(dynamic_cast<BrowserReplicant*>(view), nullptr);
		EXPECT_EQ(view->Parent(), &holder);
		EXPECT_EQ(view->Frame().LeftTop(), BPoint(3, 4));
		EXPECT_EQ(status, B_OK);
		EXPECT_EQ(shelf.IndexOf(view), 0);
		EXPECT_EQ(shelf.IndexOf(kept), 0);
		EXPECT_EQ(shelf.IndexOf(uid), 0);

		// What is saved is the replicant as it is now.
		view->MoveTo(7, 8);
		// The view was moved from (3, 4) to (7, 8) after it was added, so Save has to archive it
		// afresh instead of writing the message it was given. Saving also clears the dirty flag,
		// which keeps the destructor from writing a second time.
		ASSERT_EQ(shelf.Save(), B_OK);
		EXPECT_FALSE(shelf.IsDirty());
		EXPECT_GT(stream.BufferLength(), 0u);
	}

	// Saving left the position behind the written data; without the rewind the second shelf would
	// find nothing to read.
	stream.Seek(0, SEEK_SET);
	BView holder(BRect(10, 10, 390, 290), "holder", B_FOLLOW_ALL, 0);
	BShelf shelf(&stream, &holder);
	ASSERT_EQ(shelf.CountReplicants(), 2);
	EXPECT_FALSE(shelf.IsDirty());
	BView* view = NULL;
	shelf.ReplicantAt(0, &view);
	BrowserReplicant* browser = dynamic_cast<BrowserReplicant*>(view);
	ASSERT_NE(browser, nullptr);
	EXPECT_EQ(browser->Parent(), &holder);
	// The saved position is applied to the original size: (0, 0, 379, 279) becomes (7, 8, 386,
	// 287).
	EXPECT_EQ(browser->Frame(), replicantFrame.OffsetToCopy(7, 8));
	// The page view is made by the replicant, not restored a second time.
	ASSERT_EQ(browser->CountChildren(), 1);
	EXPECT_STREQ(browser->ChildAt(0)->Name(), "HTMLAreaView");
	shelf.ReplicantAt(1, &view);
	ASSERT_NE(view, nullptr);
	EXPECT_STREQ(view->Name(), "plain");
	EXPECT_EQ(view->Frame(), BRect(50, 60, 59, 69));
	EXPECT_EQ(holder.ChildAt(1), view);

	// Past the end: NULL, and the outputs say so.
	uint32 uid = 99;
	status_t status = B_OK;
	EXPECT_EQ(shelf.ReplicantAt(2, &view, &uid, &status), nullptr);
	EXPECT_EQ(view, nullptr);
	EXPECT_EQ(shelf.ReplicantAt(-1), nullptr);
	// The container is not one of its own replicants, so the search gives -1.
	EXPECT_EQ(shelf.IndexOf((const BView*)&holder), -1);
}

TEST(Shelf, DeletesReplicantsByEveryForm)
{
	BMallocIO stream;
	BView holder(BRect(0, 0, 100, 100), "holder", B_FOLLOW_ALL, 0);
	BShelf shelf(&stream, &holder);
	// Four replicants in the order a, b, c, d. Removing index 1 takes b, the view at 0 is then a,
	// and index 1 of the remaining c, d is d, so c is left.
	for (const char* name : {"a", "b", "c", "d"}) {
		BView view(BRect(0, 0, 5, 5), name, B_FOLLOW_NONE, 0);
		BMessage archive = ArchiveOf(view);
		ASSERT_EQ(shelf.AddReplicant(&archive, B_ORIGIN), B_OK);
	}
	// Adding made the shelf dirty; clearing the flag lets the check after the first deletion show
	// that deleting sets it again.
	shelf.SetDirty(false);

	BView* view = NULL;
	BMessage* archive = shelf.ReplicantAt(1, &view);
	ASSERT_EQ(shelf.DeleteReplicant(archive), B_OK); // "b"
	EXPECT_TRUE(shelf.IsDirty());
	shelf.ReplicantAt(0, &view);
	ASSERT_EQ(shelf.DeleteReplicant(view), B_OK); // "a"
	ASSERT_EQ(shelf.DeleteReplicant(1), B_OK); // "d"
	ASSERT_EQ(shelf.CountReplicants(), 1);
	shelf.ReplicantAt(0, &view);
	EXPECT_STREQ(view->Name(), "c");
	ASSERT_EQ(holder.CountChildren(), 1);
	EXPECT_EQ(holder.ChildAt(0), view);

	EXPECT_EQ(shelf.DeleteReplicant(5), B_BAD_INDEX);
	EXPECT_EQ(shelf.DeleteReplicant((BView*)&holder), B_BAD_VALUE);
	BMessage stranger;
	EXPECT_EQ(shelf.DeleteReplicant(&stranger), B_BAD_VALUE);

	// Something that is no archive of a registered view is refused.
	BMessage unknown;
	unknown.AddString("class", "NoSuchReplicant");
	EXPECT_NE(shelf.AddReplicant(&unknown, B_ORIGIN), B_OK);
	EXPECT_NE(shelf.AddReplicant(NULL, B_ORIGIN), B_OK);
	EXPECT_EQ(shelf.CountReplicants(), 1);

	// A replicant deleted by someone else leaves the shelf too.
	delete view;
	// The shelf has to drop its entry when the view goes, or ReplicantAt would hand out a pointer
	// to a deleted view.
	EXPECT_EQ(shelf.CountReplicants(), 0);
}

TEST(Shelf, EmptyAndGarbageStreamsGiveAnEmptyShelf)
{
	std::string garbage = "\x01\x02 this is no archive at all \xff\xfe";
	// A well-formed message, but with a foreign what code and a "replicant" field that holds a
	// string instead of a message.
	BMessage notAShelf('abcd');
	notAShelf.AddString("replicant", "x");
	BMallocIO flattened;
	ASSERT_EQ(notAShelf.Flatten(&flattened), B_OK);
	// Built with an explicit length, because flattened data may contain zero bytes that would end
	// a C string early.
	std::string other((const char*)flattened.Buffer(), flattened.BufferLength());

	const struct {
		const char* name;
		std::string bytes;
	} cases[] = {
		{"empty", ""},
		{"garbage", garbage},
		{"another message", other},
		{"truncated", other.substr(0, other.size() / 2)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// The bytes are const, so this stream is read-only. The shelf stays clean and has nothing
		// to write when it is deleted.
		BMemoryIO stream(c.bytes.data(), c.bytes.size());
		BView holder(BRect(0, 0, 100, 100), "holder", B_FOLLOW_ALL, 0);
		BShelf shelf(&stream, &holder);
		EXPECT_EQ(shelf.CountReplicants(), 0);
		EXPECT_EQ(holder.CountChildren(), 0);
		EXPECT_FALSE(shelf.IsDirty());
	}
}

TEST(Shelf, SkipsReplicantsOfUnknownClasses)
{
	BMallocIO stream;
	{
		BView holder(BRect(0, 0, 100, 100), "holder", B_FOLLOW_ALL, 0);
		BShelf shelf(&stream, &holder);
		for (const char* name : {"first", "second"}) {
			BView view(BRect(0, 0, 5, 5), name, B_FOLLOW_NONE, 0);
			BMessage archive = ArchiveOf(view);
			ASSERT_EQ(shelf.AddReplicant(&archive, B_ORIGIN), B_OK);
		}
		ASSERT_EQ(shelf.Save(), B_OK);
	}
	// Rewrite the stored archive so that the first replicant names a class
	// nobody registered.
	BMessage stored;
	stream.Seek(0, SEEK_SET);
	ASSERT_EQ(stored.Unflatten(&stream), B_OK);
	BMessage entry, archive;
	// The stored form is one message with a "replicant" entry per view, each holding that view's
	// "archive". FindMessage fills in copies, so a change has to be put back level by level.
	ASSERT_EQ(stored.FindMessage("replicant", 0, &entry), B_OK);
	ASSERT_EQ(entry.FindMessage("archive", &archive), B_OK);
	// Removed before the new name is added, because AddString would only append a second value
	// behind the old one.
	archive.RemoveName("class");
	archive.AddString("class", "Unregistered");
	entry.ReplaceMessage("archive", &archive);
	// Keeps the stored what code and the order of the entries, so the unknown class is the only
	// difference from what the shelf wrote.
	BMessage rewritten(stored.what);
	rewritten.AddMessage("replicant", &entry);
	BMessage second;
	ASSERT_EQ(stored.FindMessage("replicant", 1, &second), B_OK);
	rewritten.AddMessage("replicant", &second);
	BMallocIO edited;
	ASSERT_EQ(rewritten.Flatten(&edited), B_OK);

	edited.Seek(0, SEEK_SET);
	BView holder(BRect(0, 0, 100, 100), "holder", B_FOLLOW_ALL, 0);
	BShelf shelf(&edited, &holder);
	ASSERT_EQ(shelf.CountReplicants(), 1);
	BView* view = NULL;
	shelf.ReplicantAt(0, &view);
	EXPECT_STREQ(view->Name(), "second");
}

TEST(Shelf, SavesAtDeletionOnlyWhenDirty)
{
	// Adding a replicant leaves the shelf dirty, so the first row expects the destructor to write.
	// In the second row the flag is cleared and the stream must stay empty.
	const struct {
		const char* name;
		bool clean;
		bool saved;
	} cases[] = {{"dirty", false, true}, {"marked clean", true, false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		BMallocIO stream;
		BView holder(BRect(0, 0, 100, 100), "holder", B_FOLLOW_ALL, 0);
		BView* replicant = NULL;
		{
			BShelf shelf(&stream, &holder);
			BrowserReplicant browser(BRect(0, 0, 50, 50));
			BMessage archive = ArchiveOf(browser);
			ASSERT_EQ(shelf.AddReplicant(&archive, B_ORIGIN), B_OK);
			shelf.ReplicantAt(0, &replicant);
			if (c.clean)
				shelf.SetDirty(false);
		}
		// The shelf takes its replicants with it.
		EXPECT_EQ(holder.CountChildren(), 0);
		// Read after the inner block has ended, since it is the shelf's destructor that writes.
		EXPECT_EQ(stream.BufferLength() > 0, c.saved);
		if (c.saved) {
			stream.Seek(0, SEEK_SET);
			BView again(BRect(0, 0, 100, 100), "holder", B_FOLLOW_ALL, 0);
			BShelf shelf(&stream, &again);
			EXPECT_EQ(shelf.CountReplicants(), 1);
		}
	}
}

TEST(Shelf, RoundTripThroughARealFile)
{
	std::string path = testenv::Path("ShelfState");
	{
		BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		BView holder(BRect(0, 0, 400, 300), "holder", B_FOLLOW_ALL, 0);
		BShelf shelf(&file, &holder);
		EXPECT_EQ(shelf.CountReplicants(), 0);
		BrowserReplicant browser(BRect(0, 0, 379, 279));
		BMessage archive = ArchiveOf(browser);
		ASSERT_EQ(shelf.AddReplicant(&archive, BPoint(0, 0)), B_OK);
		// Puts the saved data at the start of the file, where a newly opened BFile begins to read.
		file.Seek(0, SEEK_SET);
		ASSERT_EQ(shelf.Save(), B_OK);
		shelf.SetDirty(false);
	}
	// The block above has closed the file, so this reads what really reached the disk.
	std::string bytes = testenv::ReadFile(path);
	EXPECT_FALSE(bytes.empty());

	// Opened without B_ERASE_FILE, which would throw away the saved state.
	BFile file(path.c_str(), B_READ_WRITE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	BView holder(BRect(0, 0, 400, 300), "holder", B_FOLLOW_ALL, 0);
	BShelf shelf(&file, &holder);
	ASSERT_EQ(shelf.CountReplicants(), 1);
	BView* view = NULL;
	shelf.ReplicantAt(0, &view);
	ASSERT_NE(dynamic_cast<BrowserReplicant*>(view), nullptr);
	EXPECT_EQ(view->Frame(), BRect(0, 0, 379, 279));
	EXPECT_NE(view->FindView("HTMLAreaView"), nullptr);
	shelf.SetDirty(false);
}

TEST(Shelf, AcceptsAReplicantDroppedOnItsContainer)
{
	// Allocated with new because Quit deletes the window, and the views still attached to it go
	// with it.
	BWindow* window = new BWindow(BRect(0, 0, 399, 299), "shelf", B_TITLED_WINDOW, 0);
	window->SetPulseRate(0);
	Container* holder = new Container;
	window->AddChild(holder);
	BMallocIO stream;
	BShelf* shelf = new BShelf(&stream, holder);
	// Starts the window's own thread. From here on the shelf and the views are touched only with
	// the window locked.
	window->Show();

	BrowserReplicant browser(BRect(0, 0, 99, 99));
	BMessage archive = ArchiveOf(browser);
	ASSERT_EQ(kit_view_drop_message(holder, &archive, BPoint(20, 30)), B_OK);
	// The window's thread handles the drop; without waiting for it the count below could still be
	// 0.
	ASSERT_EQ(kit_window_sync(window), B_OK);

	window->Lock();
	EXPECT_EQ(shelf->CountReplicants(), 1);
	EXPECT_TRUE(shelf->IsDirty());
	BView* view = NULL;
	shelf->ReplicantAt(0, &view);
	ASSERT_NE(dynamic_cast<BrowserReplicant*>(view), nullptr);
	EXPECT_EQ(view->Parent(), holder);
	EXPECT_EQ(view->Window(), window);
	EXPECT_EQ(view->Frame().LeftTop(), BPoint(20, 30));
	// An accepted drop is consumed by the shelf and never reaches the container's MessageReceived.
	EXPECT_TRUE(holder->fReceived.empty());
	window->Unlock();

	// Drops that carry no archive, and plain messages, go to the view.
	BMessage text(B_SIMPLE_DATA);
	text.AddString("text", "hello");
	ASSERT_EQ(kit_view_drop_message(holder, &text, BPoint(1, 1)), B_OK);
	BMessage unknown('what');
	unknown.AddString("class", "NoSuchReplicant");
	ASSERT_EQ(kit_view_drop_message(holder, &unknown, BPoint(1, 1)), B_OK);
	// Names a class that does exist, but it is posted and not dropped, so the shelf must leave it
	// alone.
	BMessage plain(B_SIMPLE_DATA);
	plain.AddString("class", "BView");
	ASSERT_EQ(window->PostMessage(&plain, holder), B_OK);
	ASSERT_EQ(kit_window_sync(window), B_OK);

	window->Lock();
	EXPECT_EQ(shelf->CountReplicants(), 1);
	// One each for the drop without a class, the drop with an unknown class and the posted
	// message: 3 in all.
	EXPECT_EQ(holder->fReceived.size(), 3u);
	// The accepted drop made the shelf dirty. Clearing the flag keeps its destructor from writing,
	// which the empty stream confirms below.
	shelf->SetDirty(false);
	// Deleted while the container still exists and the window is locked; Quit needs that lock too
	// and destroys the container afterwards.
	delete shelf;
	EXPECT_EQ(holder->CountChildren(), 0);
	window->Quit();
	EXPECT_EQ(stream.BufferLength(), 0u);

	// A view outside a window takes no drop.
	BView loose(BRect(0, 0, 1, 1), "loose", B_FOLLOW_NONE, 0);
	EXPECT_EQ(kit_view_drop_message(&loose, &archive, B_ORIGIN), B_BAD_VALUE);
}

} // namespace
