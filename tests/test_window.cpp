#include <gtest/gtest.h>

#include <png.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>
#include <kit/Observe.h>

#include "interface/FrameBuffer.h"
#include "tests/support/event.h"
#include "tests/support/test_env.h"

namespace {

// What a hook saw: which hook, in which thread, and whether that thread
// held the window's lock.
struct HookCall {
	std::string hook;
	std::string view;
	thread_id thread;
	bool locked;
	float a = 0;
	float b = 0;
	BRect rect;
};

// Shared by the test and its views; outlives every view.
class HookLog {
public:
	void Add(const HookCall& call)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fCalls.push_back(call);
	}
	std::vector<HookCall> Calls()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fCalls;
	}
	std::vector<HookCall> Of(const std::string& hook)
	{
		std::vector<HookCall> found;
		for (const HookCall& c : Calls()) {
			if (c.hook == hook)
				found.push_back(c);
		}
		return found;
	}
	void Clear()
	{
		std::lock_guard<std::mutex> guard(fLock);
		fCalls.clear();
	}

private:
	std::mutex fLock;
	std::vector<HookCall> fCalls;
};

class LoggingView : public BView {
public:
	LoggingView(BRect frame, const char* name, uint32 mode, uint32 flags, HookLog* log)
		: BView(frame, name, mode, flags), fLog(log)
	{
	}
	~LoggingView() override { Record("destroyed"); }

	void AttachedToWindow() override { Record("AttachedToWindow"); }
	void AllAttached() override { Record("AllAttached"); }
	void DetachedFromWindow() override { Record("DetachedFromWindow"); }
	void AllDetached() override { Record("AllDetached"); }
	void Pulse() override { Record("Pulse"); }
	void FrameResized(float w, float h) override { Record("FrameResized", w, h); }
	void FrameMoved(BPoint p) override { Record("FrameMoved", p.x, p.y); }
	void Draw(BRect update) override
	{
		Record("Draw", 0, 0, update);
		if (fPaint) {
			SetHighColor(200, 0, 0);
			FillRect(Bounds());
		}
	}

	bool fPaint = false;

private:
	void Record(const char* hook, float a = 0, float b = 0, BRect rect = BRect())
	{
		HookCall call;
		call.hook = hook;
		call.view = Name() != NULL ? Name() : "";
		call.thread = find_thread(NULL);
		BWindow* window = Window();
		call.locked = window != NULL && window->LockingThread() == find_thread(NULL);
		call.a = a;
		call.b = b;
		call.rect = rect;
		fLog->Add(call);
	}

	HookLog* fLog;
};

enum { kAddViews = 'addv' };

// Adds its pending views from its own thread when asked to, as the host
// does when it wants every hook of a view to run in the window's thread.
class TestWindow : public BWindow {
public:
	explicit TestWindow(BRect frame) : BWindow(frame, "test", B_TITLED_WINDOW, 0) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kAddViews) {
			for (BView* view : fPending)
				AddChild(view);
			fPending.clear();
			return;
		}
		BWindow::MessageReceived(message);
	}
	void FrameResized(float w, float h) override
	{
		fResizedThread = find_thread(NULL);
		fResized = BPoint(w, h);
	}

	std::vector<BView*> fPending;
	std::atomic<thread_id> fResizedThread{-1};
	BPoint fResized;
};

// Quits a window at the end of a test, from the test's thread.
struct WindowCloser {
	BWindow* window;
	~WindowCloser()
	{
		if (window != NULL && window->Lock())
			window->Quit();
	}
};

TEST(Window, HooksRunInTheWindowThreadWithTheWindowLocked)
{
	HookLog log;
	TestWindow* window = new TestWindow(BRect(100, 100, 499, 399));
	WindowCloser closer{window};
	window->SetPulseRate(0);
	LoggingView* parent = new LoggingView(BRect(0, 0, 399, 299), "parent", B_FOLLOW_ALL,
		B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS, &log);
	parent->AddChild(new LoggingView(BRect(10, 10, 50, 50), "child", B_FOLLOW_ALL,
		B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS, &log));
	window->fPending.push_back(parent);
	window->Show();
	ASSERT_EQ(window->PostMessage(kAddViews), B_OK);
	ASSERT_EQ(kit_window_sync(window), B_OK);
	ASSERT_EQ(kit_window_pulse(window), B_OK);
	window->Lock();
	window->ResizeTo(449, 349);
	window->Unlock();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	thread_id windowThread = window->Thread();
	ASSERT_GT(windowThread, 0);
	EXPECT_NE(windowThread, find_thread(NULL));

	std::vector<HookCall> calls = log.Calls();
	ASSERT_GE(calls.size(), 4u);
	// Attachment: top-down, then AllAttached bottom-up.
	EXPECT_EQ(calls[0].hook + ":" + calls[0].view, "AttachedToWindow:parent");
	EXPECT_EQ(calls[1].hook + ":" + calls[1].view, "AttachedToWindow:child");
	EXPECT_EQ(calls[2].hook + ":" + calls[2].view, "AllAttached:child");
	EXPECT_EQ(calls[3].hook + ":" + calls[3].view, "AllAttached:parent");
	for (const char* hook : {"AttachedToWindow", "AllAttached", "Pulse", "FrameResized", "Draw"}) {
		std::vector<HookCall> of = log.Of(hook);
		// Draw comes again for what the resize uncovered.
		if (std::string(hook) == "Draw")
			EXPECT_GE(of.size(), 2u);
		else
			EXPECT_EQ(of.size(), 2u) << hook;
		for (const HookCall& c : of) {
			EXPECT_EQ(c.thread, windowThread) << hook << " of " << c.view;
			EXPECT_TRUE(c.locked) << hook << " of " << c.view;
		}
	}
	std::vector<HookCall> resized = log.Of("FrameResized");
	ASSERT_EQ(resized.size(), 2u);
	EXPECT_EQ(resized[0].view, "parent");
	EXPECT_EQ(resized[0].a, 449);
	EXPECT_EQ(resized[0].b, 349);
	EXPECT_EQ(resized[1].view, "child");
	EXPECT_EQ(resized[1].a, 90);
	EXPECT_EQ(resized[1].b, 90);
	EXPECT_EQ(window->fResizedThread.load(), windowThread);
	EXPECT_EQ(window->fResized, BPoint(449, 349));
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 449, 349));
	EXPECT_EQ(window->Frame(), BRect(100, 100, 549, 449));

	// Views added from another thread get their attach hooks there.
	log.Clear();
	window->Lock();
	window->AddChild(new LoggingView(BRect(0, 0, 5, 5), "late", B_FOLLOW_NONE, 0, &log));
	window->Unlock();
	std::vector<HookCall> late = log.Of("AttachedToWindow");
	ASSERT_EQ(late.size(), 1u);
	EXPECT_EQ(late[0].thread, find_thread(NULL));
	EXPECT_TRUE(late[0].locked);
}

TEST(Window, PulsesReachOnlyViewsThatAskForThem)
{
	HookLog log;
	TestWindow* window = new TestWindow(BRect(0, 0, 99, 99));
	WindowCloser closer{window};
	EXPECT_EQ(window->PulseRate(), 500000);
	window->SetPulseRate(0); // only the pulses the test asks for
	EXPECT_EQ(window->PulseRate(), 0);
	LoggingView* pulsed = new LoggingView(BRect(0, 0, 10, 10), "pulsed", B_FOLLOW_NONE,
		B_PULSE_NEEDED, &log);
	LoggingView* quiet = new LoggingView(BRect(0, 0, 10, 10), "quiet", B_FOLLOW_NONE, 0, &log);
	LoggingView* nested = new LoggingView(BRect(0, 0, 5, 5), "nested", B_FOLLOW_NONE,
		B_PULSE_NEEDED, &log);
	quiet->AddChild(nested);
	window->AddChild(pulsed);
	window->AddChild(quiet);
	window->Show();

	ASSERT_EQ(kit_window_pulse(window), B_OK);
	ASSERT_EQ(kit_window_pulse(window), B_OK);
	EXPECT_EQ(kit_view_pulse_count(pulsed), 2);
	EXPECT_EQ(kit_view_pulse_count(nested), 2);
	EXPECT_EQ(kit_view_pulse_count(quiet), 0);
	for (const HookCall& c : log.Of("Pulse")) {
		EXPECT_NE(c.view, "quiet");
		EXPECT_EQ(c.thread, window->Thread());
	}

	// Turning the flag on later is enough.
	window->Lock();
	quiet->SetFlags(B_PULSE_NEEDED);
	window->Unlock();
	ASSERT_EQ(kit_window_pulse(window), B_OK);
	EXPECT_EQ(kit_view_pulse_count(quiet), 1);
}

// Tells a waiting test when it has had a given number of pulses.
class CountingView : public BView {
public:
	CountingView(uint32 flags) : BView(BRect(0, 0, 10, 10), "counting", B_FOLLOW_NONE, flags) {}
	void Pulse() override
	{
		fThread = find_thread(NULL);
		fPulsed.Signal();
	}

	std::atomic<thread_id> fThread{-1};
	testenv::Event fPulsed;
};

TEST(Window, ThePulseTimerDrivesPulses)
{
	// The rate set before the window is shown, or first set above zero
	// once it runs (the pulses' thread starts only then).
	for (bool afterShow : {false, true}) {
		SCOPED_TRACE(afterShow ? "rate set once shown" : "rate set before shown");
		TestWindow* window = new TestWindow(BRect(0, 0, 99, 99));
		WindowCloser closer{window};
		window->SetPulseRate(afterShow ? 0 : 1000);
		CountingView* view = new CountingView(B_PULSE_NEEDED);
		CountingView* quiet = new CountingView(0);
		window->AddChild(view);
		window->AddChild(quiet);
		window->Show();
		if (afterShow)
			window->SetPulseRate(1000);
		ASSERT_TRUE(view->fPulsed.WaitFor(3)) << "the window does not pulse";
		EXPECT_EQ(view->fThread, window->Thread());
		EXPECT_GE(kit_view_pulse_count(view), 3);
		EXPECT_EQ(kit_view_pulse_count(quiet), 0);
	}
}

TEST(Window, FrameEventsOnlyForViewsWithTheFlag)
{
	HookLog log;
	TestWindow* window = new TestWindow(BRect(0, 0, 199, 99));
	WindowCloser closer{window};
	LoggingView* flagged = new LoggingView(BRect(0, 0, 199, 99), "flagged", B_FOLLOW_ALL,
		B_FRAME_EVENTS, &log);
	LoggingView* plain = new LoggingView(BRect(0, 0, 199, 99), "plain", B_FOLLOW_ALL, 0, &log);
	LoggingView* mover = new LoggingView(BRect(10, 10, 20, 20), "mover",
		B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_FRAME_EVENTS, &log);
	window->AddChild(flagged);
	window->AddChild(plain);
	flagged->AddChild(mover);
	window->Show();

	window->Lock();
	window->ResizeBy(100, 50);
	window->Unlock();
	ASSERT_EQ(kit_window_sync(window), B_OK);

	std::vector<HookCall> resized = log.Of("FrameResized");
	ASSERT_EQ(resized.size(), 1u);
	EXPECT_EQ(resized[0].view, "flagged");
	EXPECT_EQ(resized[0].a, 299);
	EXPECT_EQ(resized[0].b, 149);
	EXPECT_EQ(resized[0].thread, window->Thread());
	std::vector<HookCall> moved = log.Of("FrameMoved");
	ASSERT_EQ(moved.size(), 1u);
	EXPECT_EQ(moved[0].view, "mover");
	EXPECT_EQ(moved[0].a, 110);
	EXPECT_EQ(moved[0].b, 60);
	EXPECT_EQ(moved[0].thread, window->Thread());

	// The same size again is no resize.
	log.Clear();
	window->Lock();
	flagged->ResizeTo(299, 149);
	window->Unlock();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	EXPECT_TRUE(log.Of("FrameResized").empty());
}

TEST(Window, UpdatesFillWithTheViewColourAndCallDraw)
{
	HookLog log;
	TestWindow* window = new TestWindow(BRect(0, 0, 99, 79));
	WindowCloser closer{window};
	LoggingView* view = new LoggingView(BRect(10, 10, 59, 49), "view", B_FOLLOW_NONE, B_WILL_DRAW,
		&log);
	view->SetViewColor(10, 20, 30);
	view->fPaint = true;
	LoggingView* clear = new LoggingView(BRect(70, 10, 89, 29), "clear", B_FOLLOW_NONE, B_WILL_DRAW,
		&log);
	clear->SetViewColor(B_TRANSPARENT_COLOR);
	LoggingView* silent = new LoggingView(BRect(70, 40, 89, 59), "silent", B_FOLLOW_NONE, 0, &log);
	silent->SetViewColor(1, 1, 1);
	window->AddChild(view);
	window->AddChild(clear);
	window->AddChild(silent);
	window->Show();
	ASSERT_EQ(kit_window_sync(window), B_OK);

	// First update: the whole view is drawn (red over the view colour).
	std::vector<HookCall> draws = log.Of("Draw");
	ASSERT_EQ(draws.size(), 2u);
	EXPECT_EQ(draws[0].view, "view");
	EXPECT_EQ(draws[0].rect, BRect(0, 0, 49, 39));
	EXPECT_EQ(draws[1].view, "clear");
	EXPECT_EQ(kit_window_pixel(window, 10, 10), make_color(200, 0, 0));
	EXPECT_EQ(kit_window_pixel(window, 59, 49), make_color(200, 0, 0));
	EXPECT_EQ(kit_window_pixel(window, 9, 10), make_color(255, 255, 255));
	EXPECT_EQ(kit_window_pixel(window, 60, 49), make_color(255, 255, 255));
	// A view without B_WILL_DRAW is neither filled nor drawn; its parent's
	// colour shows. A transparent view colour is not filled either.
	EXPECT_EQ(kit_window_pixel(window, 80, 50), make_color(255, 255, 255));
	EXPECT_EQ(kit_window_pixel(window, 80, 20), make_color(255, 255, 255));

	// Invalidating part of it: only that part is filled and drawn again.
	log.Clear();
	window->Lock();
	view->fPaint = false;
	view->Invalidate(BRect(5, 5, 14, 9));
	window->Unlock();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	draws = log.Of("Draw");
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].rect, BRect(5, 5, 14, 9));
	EXPECT_EQ(draws[0].thread, window->Thread());
	EXPECT_EQ(kit_window_pixel(window, 15, 15), make_color(10, 20, 30, 255));
	EXPECT_EQ(kit_window_pixel(window, 24, 19), make_color(10, 20, 30, 255));
	EXPECT_EQ(kit_window_pixel(window, 25, 19), make_color(200, 0, 0));
	EXPECT_EQ(kit_window_pixel(window, 15, 20), make_color(200, 0, 0));
	std::vector<BRect> recorded = kit_view_take_invalidations(view);
	ASSERT_EQ(recorded.size(), 1u);
	EXPECT_EQ(recorded[0], BRect(5, 5, 14, 9));

	// Hidden views are not drawn; showing one draws it.
	log.Clear();
	window->Lock();
	view->Hide();
	window->Unlock();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	EXPECT_TRUE(log.Of("Draw").empty());
	EXPECT_EQ(kit_window_pixel(window, 30, 30), make_color(255, 255, 255));
	window->Lock();
	view->Show();
	window->Unlock();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	EXPECT_EQ(log.Of("Draw").size(), 1u);
	EXPECT_EQ(kit_window_pixel(window, 30, 30), make_color(10, 20, 30));
}

TEST(Window, AttachingAndResizingRedrawWhatTheyCover)
{
	HookLog log;
	TestWindow* window = new TestWindow(BRect(0, 0, 59, 39));
	WindowCloser closer{window};
	window->SetPulseRate(0);
	LoggingView* grower = new LoggingView(BRect(0, 0, 29, 39), "grower", B_FOLLOW_ALL, B_WILL_DRAW,
		&log);
	grower->SetViewColor(0, 100, 0);
	window->AddChild(grower);
	window->Show();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	EXPECT_EQ(kit_window_pixel(window, 29, 39), make_color(0, 100, 0));
	EXPECT_EQ(kit_window_pixel(window, 30, 0), make_color(255, 255, 255));

	// A view added to a shown window is drawn where it lands.
	LoggingView* late = new LoggingView(BRect(52, 10, 57, 19), "late", B_FOLLOW_NONE, B_WILL_DRAW,
		&log);
	late->SetViewColor(0, 0, 100);
	window->Lock();
	window->AddChild(late);
	window->Unlock();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	EXPECT_EQ(kit_window_pixel(window, 52, 10), make_color(0, 0, 100));
	EXPECT_EQ(kit_window_pixel(window, 57, 19), make_color(0, 0, 100));

	// Growing the window: the frame buffer grows with it, the new pixels are
	// drawn by the views that now cover them; the view that kept its place
	// is not drawn again where it was.
	log.Clear();
	window->Lock();
	window->ResizeTo(79, 49);
	window->Unlock();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	int32 width = 0, height = 0;
	kit_window_frame_buffer(window, &width, &height, NULL);
	EXPECT_EQ(width, 80);
	EXPECT_EQ(height, 50);
	EXPECT_EQ(kit_window_pixel(window, 49, 49), make_color(0, 100, 0));
	EXPECT_EQ(kit_window_pixel(window, 50, 0), make_color(255, 255, 255));
	EXPECT_EQ(kit_window_pixel(window, 79, 49), make_color(255, 255, 255));
	std::vector<HookCall> draws = log.Of("Draw");
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].view, "grower");
	EXPECT_EQ(draws[0].rect, BRect(0, 0, 49, 49));
	EXPECT_EQ(kit_window_pixel(window, 52, 10), make_color(0, 0, 100));

	// Removing a view uncovers what lies behind it.
	window->Lock();
	window->RemoveChild(late);
	window->Unlock();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	EXPECT_EQ(kit_window_pixel(window, 55, 15), make_color(255, 255, 255));
	delete late;
}

TEST(Window, ADeletedViewGetsNoHookAfterwards)
{
	// "removed" leaves the tree before it is deleted, "deleted" is deleted
	// in place; both have a resize, a move, a pulse and a redraw pending.
	HookLog log;
	TestWindow* window = new TestWindow(BRect(0, 0, 99, 99));
	WindowCloser closer{window};
	window->SetPulseRate(0);
	const uint32 flags = B_WILL_DRAW | B_PULSE_NEEDED | B_FRAME_EVENTS;
	LoggingView* removed = new LoggingView(BRect(0, 0, 49, 99), "removed", B_FOLLOW_ALL, flags,
		&log);
	LoggingView* deleted = new LoggingView(BRect(50, 0, 99, 99), "deleted", B_FOLLOW_ALL, flags,
		&log);
	window->AddChild(removed);
	window->AddChild(deleted);
	window->Show();
	ASSERT_EQ(kit_window_sync(window), B_OK);

	window->Lock();
	window->ResizeTo(149, 149);
	removed->MoveTo(5, 5);
	deleted->MoveTo(55, 5);
	removed->Invalidate();
	deleted->Invalidate();
	ASSERT_TRUE(removed->RemoveSelf());
	delete removed;
	delete deleted;
	window->Unlock();
	ASSERT_EQ(kit_window_pulse(window), B_OK);
	ASSERT_EQ(kit_window_sync(window), B_OK);
	EXPECT_EQ(window->CountChildren(), 0);

	std::vector<HookCall> calls = log.Calls();
	for (const char* name : {"removed", "deleted"}) {
		SCOPED_TRACE(name);
		size_t detached = calls.size(), destroyed = calls.size();
		for (size_t i = 0; i < calls.size(); i++) {
			if (calls[i].view != name)
				continue;
			if (calls[i].hook == "DetachedFromWindow")
				detached = i;
			else if (calls[i].hook == "destroyed")
				destroyed = i;
			else if (destroyed < calls.size())
				ADD_FAILURE() << calls[i].hook << " ran after the view was deleted";
		}
		EXPECT_LT(destroyed, calls.size());
		// Only a view that leaves the tree before its destructor starts gets
		// its own DetachedFromWindow; in place, BView's runs.
		if (std::string(name) == "removed") {
			EXPECT_LT(detached, destroyed);
		}
	}
}

TEST(Window, QuitFromAnotherThreadDeletesTheViewsInTheWindowThread)
{
	HookLog log;
	TestWindow* window = new TestWindow(BRect(0, 0, 99, 99));
	LoggingView* top = new LoggingView(BRect(0, 0, 50, 50), "top", B_FOLLOW_ALL, 0, &log);
	top->AddChild(new LoggingView(BRect(0, 0, 5, 5), "inner", B_FOLLOW_ALL, 0, &log));
	window->AddChild(top);
	window->Show();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	thread_id windowThread = window->Thread();

	ASSERT_TRUE(window->Lock());
	window->Quit();

	std::vector<HookCall> detached = log.Of("DetachedFromWindow");
	ASSERT_EQ(detached.size(), 2u);
	std::vector<HookCall> destroyed = log.Of("destroyed");
	ASSERT_EQ(destroyed.size(), 2u);
	for (const HookCall& c : detached) {
		EXPECT_EQ(c.thread, windowThread);
		EXPECT_TRUE(c.locked);
	}
	for (const HookCall& c : destroyed)
		EXPECT_EQ(c.thread, windowThread);
}

// Quits its window from its own Pulse and goes on using itself after.
class QuittingView : public LoggingView {
public:
	QuittingView(HookLog* log)
		: LoggingView(BRect(0, 0, 10, 10), "quitter", B_FOLLOW_NONE, B_PULSE_NEEDED, log), fLog(log)
	{
	}
	void Pulse() override
	{
		Window()->Quit();
		HookCall call;
		call.hook = "after Quit";
		call.view = Name();
		call.thread = find_thread(NULL);
		call.locked = true;
		fLog->Add(call);
	}

private:
	HookLog* fLog;
};

TEST(Window, QuitFromAHookLetsTheHookFinish)
{
	HookLog log;
	TestWindow* window = new TestWindow(BRect(0, 0, 99, 99));
	window->SetPulseRate(0);
	window->AddChild(new QuittingView(&log));
	window->AddChild(new LoggingView(BRect(0, 0, 5, 5), "other", B_FOLLOW_NONE,
		B_PULSE_NEEDED | B_WILL_DRAW, &log));
	window->Show();
	ASSERT_EQ(kit_window_sync(window), B_OK);
	thread_id windowThread = window->Thread();
	log.Clear();

	// The pulse's sync never comes: the window ends first, and the wait
	// ends with it. The window is gone after this.
	EXPECT_EQ(kit_window_pulse(window), B_CANCELED);

	std::vector<HookCall> calls = log.Calls();
	std::vector<std::string> seen;
	for (const HookCall& c : calls) {
		seen.push_back(c.hook + ":" + c.view);
		EXPECT_EQ(c.thread, windowThread) << c.hook;
	}
	// The other view gets no pulse after Quit; both views are detached and
	// deleted after the hook returned.
	std::vector<std::string> expected = {"after Quit:quitter", "DetachedFromWindow:other",
		"AllDetached:other", "destroyed:other", "DetachedFromWindow:quitter", "AllDetached:quitter",
		"destroyed:quitter"};
	EXPECT_EQ(seen, expected);
}

TEST(Window, TreeOfTheWindow)
{
	TestWindow* window = new TestWindow(BRect(0, 0, 99, 99));
	WindowCloser closer{window};
	EXPECT_STREQ(window->Title(), "test");
	EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
	EXPECT_TRUE(window->IsHidden());
	BView* a = new BView(BRect(0, 0, 10, 10), "a", B_FOLLOW_NONE, 0);
	BView* b = new BView(BRect(0, 0, 10, 10), "b", B_FOLLOW_NONE, 0);
	b->AddChild(new BView(BRect(0, 0, 1, 1), "deep", B_FOLLOW_NONE, 0));
	window->AddChild(a);
	window->AddChild(b, a);
	EXPECT_EQ(window->CountChildren(), 2);
	EXPECT_EQ(window->ChildAt(0), b);
	EXPECT_EQ(window->ChildAt(2), nullptr);
	EXPECT_EQ(a->Window(), window);
	EXPECT_EQ(b->FindView("deep")->Window(), window);
	EXPECT_EQ(a->Parent(), nullptr); // the window's own root is not shown
	EXPECT_EQ(a->Looper(), window);
	EXPECT_EQ(window->FindView("deep"), b->FindView("deep"));
	EXPECT_EQ(window->FindView("nothing"), nullptr);
	EXPECT_TRUE(window->RemoveChild(a));
	EXPECT_EQ(a->Window(), nullptr);
	EXPECT_EQ(a->Looper(), nullptr);
	EXPECT_FALSE(window->RemoveChild(a));
	delete a;
	window->Show();
	EXPECT_FALSE(window->IsHidden());
}

} // namespace

// Windows write their pictures at once from their own threads: the
// compressing threads the pictures share give each its own bands back.
TEST(Window, PicturesWrittenAtOnceEachReadBackWhole)
{
	const int kPictures = 3;
	std::vector<kit::FrameBuffer> pixels(kPictures);
	for (int i = 0; i < kPictures; i++) {
		// Noise in every row, so that each picture is cut into bands.
		pixels[i].Resize(1000, 400);
		uint32 seed = (uint32)i + 1;
		for (int32 y = 0; y < 400; y++) {
			for (int32 x = 0; x < 1000; x++) {
				seed = seed * 1103515245 + 12345;
				uint8* p = pixels[i].PixelAt(x, y);
				p[0] = (uint8)(seed >> 16);
				p[1] = (uint8)i;
			}
		}
	}
	for (int round = 0; round < 2; round++) {
		std::vector<std::string> paths;
		std::vector<status_t> written(kPictures, B_ERROR);
		std::vector<std::thread> writers;
		for (int i = 0; i < kPictures; i++)
			paths.push_back(testenv::Path("at-once-" + std::to_string(i) + ".png"));
		for (int i = 0; i < kPictures; i++)
			writers.emplace_back([&, i] { written[i] = pixels[i].WritePNG(paths[i].c_str()); });
		for (std::thread& writer : writers)
			writer.join();
		for (int i = 0; i < kPictures; i++) {
			SCOPED_TRACE("picture " + std::to_string(i) + ", round " + std::to_string(round));
			ASSERT_EQ(written[i], B_OK);
			png_image image = {};
			image.version = PNG_IMAGE_VERSION;
			ASSERT_TRUE(png_image_begin_read_from_file(&image, paths[i].c_str()));
			image.format = PNG_FORMAT_RGBA;
			std::vector<uint8> read(PNG_IMAGE_SIZE(image));
			ASSERT_TRUE(png_image_finish_read(&image, NULL, read.data(), 0, NULL));
			EXPECT_EQ(memcmp(read.data(), pixels[i].Bits(), read.size()), 0);
		}
	}
}
