// The HTML view in a real window: the window's thread drives its hooks,
// pulses it, delivers the open-URL message to the browser replicant and
// draws it. The content files have fixed names under /tmp (OrvetTempHTML),
// so this program runs in a /tmp of its own.
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <File.h>
#include <Message.h>
#include <Messenger.h>
#include <Shelf.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "htmlview/HTMLView.h"
#include "tests/support/test_env.h"
#include "tests/support/view_files.h"
#include "utils/sunken_box.h"

namespace {

// Code of the message that RunInWindow sends to MessageReceived. Its "function" field carries the
// address of a std::function.
const uint32 kRun = 'tRUN';

// Runs a function in the window's own thread and waits for it.
class TestWindow : public BWindow {
public:
	TestWindow(BRect frame) : BWindow(frame, "test", B_TITLED_WINDOW, 0) {}

	// Runs in the window's thread. The pointer leads to an object on the sender's stack, which
	// stays valid only because the sender waits for the reply, so the reply must not go out before
	// the function has returned. Messages with another code go on to BWindow, which still has to
	// handle them.
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kRun) {
			BWindow::MessageReceived(message);
			return;
		}
		void* pointer = NULL;
		message->FindPointer("function", &pointer);
		(*static_cast<std::function<void()>*>(pointer))();
		// The sender does not look at the reply's code; its arrival alone ends the wait.
		BMessage reply('tDNE');
		message->SendReply(&reply);
	}

	// Passing a reply to SendMessage makes the call block until MessageReceived has answered. That
	// keeps the function, and whatever it captured by reference, alive while the window's thread
	// uses it. Do not call this with the window locked: its thread needs that lock to take the
	// message. A failed assertion here returns from this method only, and the calling test goes
	// on.
	void RunInWindow(std::function<void()> function)
	{
		BMessage message(kRun);
		message.AddPointer("function", &function);
		BMessage reply;
		ASSERT_EQ(BMessenger(this).SendMessage(&message, &reply), B_OK);
	}
};

// Builds a view over a small HTML part. The array is static, so the pointer given to the view
// outlives this call, and the length leaves out the terminating zero.
HTMLView* make_view(BRect frame = BRect(0, 0, 400, 300))
{
	static const char kPart[] = "<html><body><p>part</p></body></html>";
	return new HTMLView((void*)kPart, NULL, sizeof(kPart) - 1, "", "", frame, "yyy", B_FOLLOW_ALL,
		B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS | B_NAVIGABLE);
}

// Looks only at the first child of the "holder" view. The result is NULL when there is no holder,
// when the holder is empty, or when its first child is of another class.
BrowserReplicant* replicant_of(HTMLView* view)
{
	BView* holder = view->FindView("holder");
	return holder != NULL ? dynamic_cast<BrowserReplicant*>(holder->ChildAt(0)) : NULL;
}

std::string last_url(BrowserReplicant* replicant)
{
	char url[1100];
	replicant->GetLastURL(url, sizeof(url));
	return url;
}

class HTMLViewInWindow : public ::testing::Test {
protected:
	void SetUp() override
	{
		// A first run, also when one process runs every test.
		unlink(testenv::StateFile().c_str());
		fWindow = new TestWindow(BRect(0, 0, 400, 300));
		// Rate zero turns the periodic pulses off, so the exact open counts below depend only on
		// the pulses that a test asks for.
		fWindow->SetPulseRate(0);
		fWindow->Show();
	}

	// Quit must be called with the window locked, and it destroys the window along with the views
	// still attached. The window is therefore not deleted here, and a test may leave a view in it.
	void TearDown() override
	{
		if (fWindow->Lock())
			fWindow->Quit();
	}

	void Attach(HTMLView* view)
	{
		fWindow->RunInWindow([&] { fWindow->AddChild(view); });
	}

	// RemoveChild does not delete the view, so the test owns it again and can attach it a second
	// time.
	void Detach(HTMLView* view)
	{
		fWindow->RunInWindow([&] { fWindow->RemoveChild(view); });
	}

	TestWindow* fWindow;
};

} // namespace

TEST_F(HTMLViewInWindow, TheURLIsPushedOncePerAttachment)
{
	// The state has to be saved before the view is made, since the replicant is already expected
	// in the holder before the view is attached.
	ASSERT_TRUE(testenv::SaveStateWithReplicant());
	HTMLView* view = make_view();
	BrowserReplicant* replicant = replicant_of(view);
	ASSERT_NE(replicant, nullptr);

	Attach(view);
	// Attaching by itself opens nothing; the first pulse does. The second pulse shows that the
	// push is not repeated.
	EXPECT_EQ(replicant->OpenCount(), 0);
	kit_window_pulse(fWindow);
	kit_window_pulse(fWindow);
	EXPECT_EQ(replicant->OpenCount(), 1);
	// The path goes into the URL as it is: blank and parentheses unescaped.
	EXPECT_EQ(last_url(replicant), "file:///tmp/OrvetTempHTML (0)");
	EXPECT_EQ(replicant->LastStatus(), B_OK);
	EXPECT_EQ(replicant->LoadedSize(), strlen("<html><body><p>part</p></body></html>"));

	// The same replicant gets the URL again after a new attachment, so one more pulse takes the
	// count from 1 to 2.
	Detach(view);
	Attach(view);
	kit_window_pulse(fWindow);
	EXPECT_EQ(replicant->OpenCount(), 2);

	// Deleting in the window's thread keeps that thread from being inside one of the view's hooks
	// at the same moment.
	fWindow->RunInWindow([&] { delete view; });
}

TEST_F(HTMLViewInWindow, APartThatCouldNotBeWrittenIsNotPushed)
{
	ASSERT_TRUE(testenv::SaveStateWithReplicant());
	// A length with no bytes behind it: the content file cannot be written.
	HTMLView* view = new HTMLView(NULL, NULL, 5, "", "", BRect(0, 0, 400, 300), "yyy", B_FOLLOW_ALL,
		B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS | B_NAVIGABLE);
	// The replicant is restored all the same, so the open count of 0 below comes from the failed
	// write and not from an empty holder.
	BrowserReplicant* replicant = replicant_of(view);
	ASSERT_NE(replicant, nullptr);
	Attach(view);
	kit_window_pulse(fWindow);
	kit_window_pulse(fWindow);
	EXPECT_EQ(replicant->OpenCount(), 0);

	// The page area says that the part cannot be shown: one notice, in the
	// page view, with text drawn in it.
	BView* notice = NULL;
	// Kept outside the function because the pixels are read later, in the test's own thread.
	BRect area;
	fWindow->RunInWindow([&] {
		BView* page = replicant->FindView("HTMLAreaView");
		notice = page != NULL ? page->FindView("notice") : NULL;
		area = notice != NULL ? notice->Bounds() : BRect();
		// Each step converts the rectangle to the next parent's coordinates. The topmost view has
		// no parent view, so its step gives window coordinates, which the pixel reads need.
		for (BView* v = notice; v != NULL; v = v->Parent())
			area = v->ConvertToParent(area);
	});
	ASSERT_NE(notice, nullptr);
	ASSERT_EQ(kit_window_sync(fWindow), B_OK);
	// Counts the pixels with a red value below 128 in a patch of 200 by 30 at the notice's top
	// left corner. More than 20 of these 6000 are taken as drawn text.
	int dark = 0;
	for (int y = (int)area.top; y < (int)area.top + 30; y++) {
		for (int x = (int)area.left; x < (int)area.left + 200; x++)
			dark += kit_window_pixel(fWindow, x, y).red < 128;
	}
	EXPECT_GT(dark, 20);
	fWindow->RunInWindow([&] { delete view; });
}

TEST_F(HTMLViewInWindow, FirstRunSendsNothingButSavesADroppedReplicant)
{
	HTMLView* view = make_view();
	Attach(view);
	kit_window_pulse(fWindow); // empty shelf: nothing to send, the flag is spent

	BView* holder = view->FindView("holder");
	// Only the archive of this object is dropped, so it can live on the stack. The holder ends up
	// with a replicant of its own, and the same archive serves for the second drop further down.
	BrowserReplicant dragged(BRect(0, 0, 200, 100));
	BMessage archive;
	ASSERT_EQ(dragged.Archive(&archive), B_OK);
	ASSERT_EQ(kit_view_drop_message(holder, &archive, BPoint(5, 5)), B_OK);
	kit_window_sync(fWindow);
	BrowserReplicant* dropped = replicant_of(view);
	ASSERT_NE(dropped, nullptr);

	kit_window_pulse(fWindow);
	kit_window_pulse(fWindow);
	// The replicant arrived after the flag was spent, so even two more pulses do not open it.
	EXPECT_EQ(dropped->OpenCount(), 0);
	EXPECT_GT(testenv::ReadFile(testenv::StateFile()).size(), 0u);

	fWindow->RunInWindow([&] { delete view; });

	// The next view restores the saved replicant and does not save itself.
	HTMLView* next = make_view();
	ASSERT_NE(replicant_of(next), nullptr);
	// Read before attaching, so that the comparison at the end covers the attachment, the drop and
	// both pulses.
	std::string saved = testenv::ReadFile(testenv::StateFile());
	Attach(next);
	BView* nextHolder = next->FindView("holder");
	ASSERT_EQ(kit_view_drop_message(nextHolder, &archive, BPoint(50, 50)), B_OK);
	kit_window_pulse(fWindow);
	kit_window_pulse(fWindow);
	// The restored replicant is the holder's first child, so this checks that one and not the
	// replicant just dropped.
	EXPECT_EQ(replicant_of(next)->OpenCount(), 1);
	EXPECT_EQ(testenv::ReadFile(testenv::StateFile()), saved);
	fWindow->RunInWindow([&] { delete next; });
}

TEST_F(HTMLViewInWindow, EveryPageViewIsFittedAndOnlyThose)
{
	ASSERT_TRUE(testenv::SaveStateWithReplicant());
	HTMLView* view = make_view(BRect(0, 0, 400, 300));
	BrowserReplicant* replicant = replicant_of(view);
	ASSERT_NE(replicant, nullptr);
	// These views share a small frame that fitting would change. Only the first has the exact
	// name: the others have a longer name, another case, or no name at all.
	BView* second = new BView(BRect(1, 2, 11, 12), "HTMLAreaView", B_FOLLOW_NONE, 0);
	BView* longer = new BView(BRect(1, 2, 11, 12), "HTMLAreaViewX", B_FOLLOW_NONE, 0);
	BView* lower = new BView(BRect(1, 2, 11, 12), "htmlareaview", B_FOLLOW_NONE, 0);
	BView* unnamed = new BView(BRect(1, 2, 11, 12), NULL, B_FOLLOW_NONE, 0);
	replicant->AddChild(second);
	replicant->AddChild(longer);
	replicant->AddChild(lower);
	replicant->AddChild(unnamed);

	// No pulse or resize comes before the check, so attaching alone has to fit the page views.
	Attach(view);
	fWindow->RunInWindow([&] {
		int fitted = 0;
		for (int32 i = 0; BView* child = replicant->ChildAt(i); i++) {
			if (child->Name() != NULL && strcmp(child->Name(), "HTMLAreaView") == 0) {
				// The view is 400 wide, and the page view's right edge lies 20 less, at 380.
				EXPECT_EQ(child->Frame(), BRect(0, 28, 380, 312));
				fitted++;
			} else
				EXPECT_EQ(child->Frame(), BRect(1, 2, 11, 12)) << child->Name();
		}
		// One is the page view restored with the replicant, the other is the one added above.
		EXPECT_EQ(fitted, 2);
		delete view;
	});
}

TEST_F(HTMLViewInWindow, ResizingInvalidatesTheEdgeStrips)
{
	ASSERT_TRUE(testenv::SaveStateWithReplicant());
	HTMLView* view = make_view(BRect(0, 0, 400, 300));
	Attach(view);
	ASSERT_NE(replicant_of(view), nullptr);
	BView* page = replicant_of(view)->FindView("HTMLAreaView");
	ASSERT_NE(page, nullptr);

	fWindow->RunInWindow([&] {
		// Discards what attaching has invalidated, so that the next list holds only the strips of
		// the call under test.
		kit_view_take_invalidations(view);
		view->FrameResized(400, 300); // the first after construction grows both ways
		std::vector<BRect> first = kit_view_take_invalidations(view);
		ASSERT_EQ(first.size(), 2u);
		// A strip starts 16 before the smaller of the old and new edges. The old size counts as 0
		// here, which gives 0 - 16 = -16, once for the width and once for the height.
		EXPECT_EQ(first[0], BRect(-16, 0, 400, 300));
		EXPECT_EQ(first[1], BRect(0, -16, 400, 300));

		// An unchanged size invalidates nothing and still fits the page view.
		page->MoveTo(3, 3);
		view->FrameResized(400, 300);
		EXPECT_TRUE(kit_view_take_invalidations(view).empty());
		// The page view had been moved to (3, 3), so finding it at (0, 28) proves that it was
		// fitted again.
		EXPECT_EQ(page->Frame().LeftTop(), BPoint(0, 28));
	});

	// Real resizes of the window reach the view through its resizing mode.
	struct {
		float width;
		// From 400 to 300 and back to 400 the smaller width is 300 both times, so both strips
		// start at 300 - 16 = 284 and end at the new width. The height stays the same and adds no
		// strip.
		std::vector<BRect> strips;
	} steps[] = {
		{300, {BRect(284, 0, 300, 300)}},
		{400, {BRect(284, 0, 400, 300)}},
	};
	for (const auto& step : steps) {
		ASSERT_TRUE(fWindow->Lock());
		fWindow->ResizeTo(step.width, 300);
		// The lock must be released before the sync, so that the window's thread can work through
		// the resize.
		fWindow->Unlock();
		kit_window_sync(fWindow);
		fWindow->RunInWindow([&] {
			EXPECT_EQ(kit_view_take_invalidations(view), step.strips) << step.width;
			EXPECT_EQ(page->Frame(), BRect(0, 28, step.width - 20, 312));
		});
	}
	fWindow->RunInWindow([&] { delete view; });
}

TEST_F(HTMLViewInWindow, DrawsTheSunkenFrameInsetByEight)
{
	HTMLView* view = make_view(BRect(0, 0, 400, 300));
	Attach(view);
	// Invalidate only marks the area; UpdateIfNeeded makes the window draw it before the function
	// returns.
	fWindow->RunInWindow([&] {
		view->Invalidate();
		fWindow->UpdateIfNeeded();
	});
	ASSERT_TRUE(fWindow->Lock());
	// Bounds of (0, 0, 400, 300) inset by 8 give a box from (8, 8) to (392, 292), with the inner
	// ring one pixel further in. The corners (392, 8) and (8, 292) belong to the lighter right and
	// bottom edges.
	struct {
		int32 x, y;
		uint8 grey;
	} pixels[] = {
		{8, 8, 190}, {200, 8, 190}, {8, 150, 190}, // outer top and left
		{392, 8, 250}, {8, 292, 250}, {392, 292, 250}, {200, 292, 250}, {392, 150, 250},
		{9, 9, 150}, {391, 291, 150}, {200, 9, 150}, {9, 150, 150}, // inner ring
		{7, 7, 216}, {100, 100, 216}, // the view's own grey
	};
	for (const auto& p : pixels) {
		rgb_color color = kit_window_pixel(fWindow, p.x, p.y);
		EXPECT_EQ(color.red, p.grey) << p.x << "," << p.y;
		EXPECT_EQ(color.green, p.grey) << p.x << "," << p.y;
		EXPECT_EQ(color.blue, p.grey) << p.x << "," << p.y;
	}
	fWindow->Unlock();
	fWindow->RunInWindow([&] { delete view; });
}

namespace {

// Both are atomic because the window's thread writes them and the test's thread reads them. They
// lie outside the view since they are needed after it is gone.
std::atomic<int> sHooksAfterDeletion{0};
std::atomic<bool> sDeleted{false};

class ProbeView : public HTMLView {
public:
	ProbeView()
		: HTMLView((void*)"x", NULL, 1, "", "", BRect(0, 0, 200, 200), "probe", B_FOLLOW_ALL,
			B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS)
	{
	}
	// The flag goes up before the destructor of HTMLView starts, so a hook that comes during the
	// base class's teardown would already be late.
	~ProbeView() override { sDeleted = true; }
	void Pulse() override
	{
		Note();
		HTMLView::Pulse();
	}
	void Draw(BRect r) override
	{
		Note();
		HTMLView::Draw(r);
	}
	void FrameResized(float w, float h) override
	{
		Note();
		HTMLView::FrameResized(w, h);
	}

private:
	void Note()
	{
		if (sDeleted)
			sHooksAfterDeletion++;
	}
};

} // namespace

TEST_F(HTMLViewInWindow, AViewDeletedWhileItsWindowRunsGetsNoHookAfterwards)
{
	ProbeView* view = new ProbeView();
	fWindow->RunInWindow([&] { fWindow->AddChild(view); });
	// Unlike the other tests this one runs with periodic pulses, every 1000 microseconds, so that
	// pulses can fall around the deletion.
	fWindow->SetPulseRate(1000);
	kit_window_pulse(fWindow);
	// The view is deleted with a redraw still pending, and both steps run in one message so that
	// the window cannot draw in between.
	fWindow->RunInWindow([&] {
		view->Invalidate();
		delete view;
	});
	ASSERT_TRUE(fWindow->Lock());
	// The resize, the update and the pulse would each reach one of the three hooks that ProbeView
	// overrides.
	fWindow->ResizeTo(350, 250);
	fWindow->UpdateIfNeeded();
	fWindow->Unlock();
	kit_window_pulse(fWindow);
	kit_window_sync(fWindow);
	EXPECT_TRUE(sDeleted);
	EXPECT_EQ(sHooksAfterDeletion, 0);
	// Deleting the view has to remove its content file too.
	EXPECT_FALSE(testenv::Exists("/tmp/OrvetTempHTML (0)"));
}

namespace {

class RecordingView : public BView {
public:
	RecordingView() : BView(BRect(0, 0, 120, 70), "recording", B_FOLLOW_NONE, B_WILL_DRAW) {}
	// Records each colour and passes it on, so that the box is still really drawn and its pixels
	// can be checked in the same run.
	void SetHighColor(rgb_color color) override
	{
		fColors.push_back(color);
		BView::SetHighColor(color);
	}
	void Draw(BRect) override { utils_DrawSunkenBox(this, BRect(8, 8, 108, 58)); }
	std::vector<rgb_color> fColors;
};

} // namespace

TEST_F(HTMLViewInWindow, SunkenBoxPixelsAndColours)
{
	RecordingView* view = new RecordingView();
	fWindow->RunInWindow([&] {
		fWindow->AddChild(view);
		view->SetHighColor(make_color(255, 0, 0));
		// Forgets the red just set, so that the list holds only the colours set while drawing.
		view->fColors.clear();
		view->Invalidate();
		fWindow->UpdateIfNeeded();
	});

	ASSERT_TRUE(fWindow->Lock());
	auto grey = [&](int32 x, int32 y) { return kit_window_pixel(fWindow, x, y).red; };
	// The top stops at 107 and the left side at 57, because the corners (108, 8) and (8, 58) take
	// the colour of the right and bottom edges.
	for (int32 x = 8; x <= 107; x++)
		EXPECT_EQ(grey(x, 8), 190) << "top " << x;
	for (int32 y = 8; y <= 57; y++)
		EXPECT_EQ(grey(8, y), 190) << "left " << y;
	for (int32 x = 8; x <= 108; x++)
		EXPECT_EQ(grey(x, 58), 250) << "bottom " << x;
	for (int32 y = 8; y <= 58; y++)
		EXPECT_EQ(grey(108, y), 250) << "right " << y;
	for (int32 x = 9; x <= 107; x++) {
		EXPECT_EQ(grey(x, 9), 150) << "inner top " << x;
		EXPECT_EQ(grey(x, 57), 150) << "inner bottom " << x;
	}
	for (int32 y = 9; y <= 57; y++) {
		EXPECT_EQ(grey(9, y), 150) << "inner left " << y;
		EXPECT_EQ(grey(107, y), 150) << "inner right " << y;
	}
	EXPECT_EQ(view->HighColor(), make_color(255, 0, 0));
	// One colour for top and left, one for bottom and right, one for the inner ring, then the
	// caller's red put back. A second draw would make the list longer and fail the comparison.
	std::vector<rgb_color> expected = {make_color(190, 190, 190), make_color(250, 250, 250),
		make_color(150, 150, 150), make_color(255, 0, 0)};
	EXPECT_EQ(view->fColors, expected);
	fWindow->Unlock();
}
