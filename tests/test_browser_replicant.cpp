/*
 * Drives a browser view both on its own and inside a window, checking how it archives itself and
 * what it does with the URLs it is given. An open request arrives as a KIT_OPEN_URL message or as
 * a direct OpenURL call, and both leave their result in the same state: a count of attempts, the
 * last URL, a status and the loaded size. Failed attempts update that state as well. Messages are
 * handled in the window's thread, so the tests synchronise with the window before reading it.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <Message.h>
#include <Messenger.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "tests/support/test_env.h"

namespace {

std::string LastURL(const BrowserReplicant& replicant)
{
	// Holds at most 4199 characters and the terminator, so longer URLs come back cut. The table of
	// refused URLs relies on that length.
	char buffer[4200];
	replicant.GetLastURL(buffer, sizeof(buffer));
	return buffer;
}

TEST(BrowserReplicant, HasOnePageViewAndArchivesWithoutIt)
{
	BrowserReplicant replicant(BRect(10, 10, 389, 289));
	ASSERT_EQ(replicant.CountChildren(), 1);
	BView* page = replicant.ChildAt(0);
	EXPECT_STREQ(page->Name(), "HTMLAreaView");
	// In the parent's coordinates: 389 - 10 gives the right edge 379 and 289 - 10 the bottom 279.
	// The top 28 units stay free above the page.
	EXPECT_EQ(page->Frame(), BRect(0, 28, 379, 279));
	EXPECT_EQ(replicant.FindView("HTMLAreaView"), page);

	BMessage archive;
	ASSERT_EQ(replicant.Archive(&archive, true), B_OK);
	const char* className = NULL;
	ASSERT_EQ(archive.FindString("class", &className), B_OK);
	EXPECT_STREQ(className, KIT_BROWSER_REPLICANT_CLASS);
	// The smart pointer owns the object, while copy is just another view of it. Its constructor
	// makes a page view, so a child stored in the archive as well would show up as a second one.
	std::unique_ptr<BArchivable> object(instantiate_object(&archive));
	BrowserReplicant* copy = dynamic_cast<BrowserReplicant*>(object.get());
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->Frame(), BRect(10, 10, 389, 289));
	EXPECT_STREQ(copy->Name(), replicant.Name());
	EXPECT_EQ(copy->Flags(), replicant.Flags());
	ASSERT_EQ(copy->CountChildren(), 1);
	EXPECT_STREQ(copy->ChildAt(0)->Name(), "HTMLAreaView");

	// An archive that does carry its children still gives one page view.
	BMessage deep;
	// The qualified call bypasses BrowserReplicant's own Archive, which leaves the page view out.
	// The class name is then replaced so that Instantiate accepts the result.
	ASSERT_EQ(replicant.BView::Archive(&deep, true), B_OK);
	deep.RemoveName("class");
	deep.AddString("class", KIT_BROWSER_REPLICANT_CLASS);
	std::unique_ptr<BArchivable> second(BrowserReplicant::Instantiate(&deep));
	ASSERT_NE(dynamic_cast<BView*>(second.get()), nullptr);
	EXPECT_EQ(dynamic_cast<BView*>(second.get())->CountChildren(), 1);

	BMessage other;
	other.AddString("class", "BView");
	EXPECT_EQ(BrowserReplicant::Instantiate(&other), nullptr);
}

TEST(BrowserReplicant, OpensFileURLsTakenLiterally)
{
	// The space and the parentheses go into the URL unescaped, so the file is found only if the
	// path is used as it stands.
	std::string path = testenv::Path("x (0)");
	testenv::WriteFile(path, "<html><body>hello</body></html>");
	std::string url = "file://" + path;

	BWindow* window = new BWindow(BRect(0, 0, 399, 299), "browser", B_TITLED_WINDOW, 0);
	// A rate of 0 turns pulses off, leaving the window with just the messages sent here.
	window->SetPulseRate(0);
	BrowserReplicant* replicant = new BrowserReplicant(BRect(0, 0, 399, 299));
	window->AddChild(replicant);
	window->Show();
	EXPECT_EQ(replicant->OpenCount(), 0);

	BMessage open(KIT_OPEN_URL);
	open.AddString("be:url", url.c_str());
	BMessenger messenger(replicant);
	ASSERT_TRUE(messenger.IsValid());
	ASSERT_EQ(messenger.SendMessage(&open, (BHandler*)NULL, B_INFINITE_TIMEOUT), B_OK);
	// Sending doesn't wait for the handler. Without this the checks below could read the state
	// before the window's thread has opened the file.
	ASSERT_EQ(kit_window_sync(window), B_OK);
	EXPECT_EQ(replicant->OpenCount(), 1);
	EXPECT_EQ(LastURL(*replicant), url);
	EXPECT_EQ(replicant->LastStatus(), B_OK);
	// The length of the markup written above, 31 bytes.
	EXPECT_EQ(replicant->LoadedSize(), 31u);

	// No "be:url": refused, and what was loaded is gone.
	BMessage empty(KIT_OPEN_URL);
	ASSERT_EQ(window->PostMessage(&empty, replicant), B_OK);
	ASSERT_EQ(kit_window_sync(window), B_OK);
	// A refused request counts as an attempt too.
	EXPECT_EQ(replicant->OpenCount(), 2);
	EXPECT_EQ(replicant->LastStatus(), B_BAD_VALUE);
	EXPECT_EQ(replicant->LoadedSize(), 0u);

	// A short buffer gets a cut, terminated copy.
	char small[8];
	replicant->GetLastURL(small, sizeof(small));
	// The request without a URL also replaced the remembered one, so nothing of the earlier URL is
	// left.
	EXPECT_STREQ(small, "");
	// OpenURL is called directly from the test's thread here, so the window has to be locked while
	// it runs.
	window->Lock();
	replicant->OpenURL(url.c_str());
	window->Unlock();
	replicant->GetLastURL(small, sizeof(small));
	EXPECT_STREQ(small, "file://");

	window->Lock();
	// Quit() needs the lock and deletes the window with its child view, so no unlock or delete
	// follows.
	window->Quit();
}

TEST(BrowserReplicant, RefusesWhatItCannotOpen)
{
	std::string page = testenv::Path("page.html");
	testenv::WriteFile(page, "abc");
	std::string folder = testenv::Path("folder");
	testenv::MakeDirs(folder);
	// Another user may plant these where a content file is expected: a link
	// is not followed, and a FIFO neither hangs the window nor is read.
	std::string link = testenv::Path("link (0)");
	ASSERT_EQ(symlink(page.c_str(), link.c_str()), 0);
	std::string fifo = testenv::Path("fifo (0)");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

	const struct {
		std::string url;
		status_t status;
		size_t size;
	} cases[] = {
		{"file://" + page, B_OK, 3},
		{"file://localhost" + page, B_OK, 3},
		{"FILE://" + page, B_OK, 3},
		{"file://" + testenv::Path("missing (1)"), B_ENTRY_NOT_FOUND, 0},
		{"file://" + folder, B_IS_A_DIRECTORY, 0},
		{"file://" + link, B_LINK_LIMIT, 0},
		{"file://" + fifo, B_BAD_TYPE, 0},
		{"file:///dev/zero", B_BAD_TYPE, 0},
		{"http://example.com/index.html", B_UNSUPPORTED, 0},
		{"netpositive:about", B_UNSUPPORTED, 0},
		{"file:relative/path.html", B_BAD_VALUE, 0},
		{"file://relative/path.html", B_BAD_VALUE, 0},
		{"file://", B_BAD_VALUE, 0},
		{"/tmp/no/scheme.html", B_BAD_VALUE, 0},
		{"://nothing", B_BAD_VALUE, 0},
		{"1file:///x", B_BAD_VALUE, 0},
		{"", B_BAD_VALUE, 0},
		{"file://" + std::string(5000, '/'), B_NAME_TOO_LONG, 0},
	};
	// Not attached to any window, so OpenURL runs directly in this thread and needs no lock or
	// sync.
	BrowserReplicant replicant(BRect(0, 0, 99, 99));
	int32 count = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.url.substr(0, 80));
		EXPECT_EQ(replicant.OpenURL(c.url.c_str()), c.status);
		EXPECT_EQ(replicant.LastStatus(), c.status);
		EXPECT_EQ(replicant.LoadedSize(), c.size);
		EXPECT_EQ(replicant.OpenCount(), ++count);
		// The URL is remembered even when it is refused. The longest case has 7 + 5000 = 5007
		// characters, of which the helper returns the first 4199.
		EXPECT_EQ(LastURL(replicant), c.url.substr(0, 4199));
	}
	EXPECT_EQ(replicant.OpenURL(NULL), B_BAD_VALUE);
}

} // namespace
