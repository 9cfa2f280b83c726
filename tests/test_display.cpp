// Windows on the screen: a shown window is a window of an X server (Xvfb,
// started by each test) that shows the window's frame buffer, and what the
// user does there reaches the window's views as the platform's messages.
// Without a display, windows stay in memory.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>
#include <kit/Observe.h>

#include "interface/ScreenWindow.h"
#include "tests/support/test_env.h"
#include "tests/support/x_server.h"

using testenv::Picture;
using testenv::WaitUntil;
using testenv::XServer;

namespace {

struct Input {
	explicit Input(uint32 what = 0, BPoint where = BPoint()) : what(what), where(where) {}
	uint32 what;
	BPoint where;
	uint32 transit = 0;
	int32 buttons = 0;
	int32 modifiers = 0;
	int32 clicks = 0;
	std::string bytes;
	float wheelY = 0;
	bool active = false;
};

// Records the hooks the window runs, in order, from the window's thread.
class Journal {
public:
	void Add(const Input& input)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fInputs.push_back(input);
	}
	std::vector<Input> Take()
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<Input> taken;
		taken.swap(fInputs);
		return taken;
	}
	// Waits for an input of that kind and returns it (what 0: none came).
	Input WaitFor(uint32 what)
	{
		Input found;
		WaitUntil([&]() {
			std::lock_guard<std::mutex> guard(fLock);
			for (size_t i = 0; i < fInputs.size(); i++) {
				if (fInputs[i].what == what) {
					found = fInputs[i];
					fInputs.erase(fInputs.begin(), fInputs.begin() + i + 1);
					return true;
				}
			}
			return false;
		});
		return found;
	}

private:
	std::mutex fLock;
	std::vector<Input> fInputs;
};

// Fills its bounds with its colour and a darker square at its left top, so
// that a screenshot tells the views and their places apart.
class PlainView : public BView {
public:
	PlainView(BRect frame, const char* name, rgb_color color, Journal* journal,
		uint32 mode = B_FOLLOW_NONE)
		: BView(frame, name, mode, B_WILL_DRAW | B_FRAME_EVENTS), fColor(color), fJournal(journal)
	{
		SetViewColor(color);
	}

	void Draw(BRect) override
	{
		SetHighColor(fColor.red / 2, fColor.green / 2, fColor.blue / 2);
		FillRect(BRect(0, 0, 9, 9));
		SetHighColor(0, 0, 0);
		StrokeRect(Bounds());
	}

	void MouseDown(BPoint where) override { Record(B_MOUSE_DOWN, where); }
	void MouseUp(BPoint where) override { Record(B_MOUSE_UP, where); }
	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		Input input = Current(B_MOUSE_MOVED, where);
		input.transit = transit;
		fJournal->Add(input);
	}
	void KeyDown(const char* bytes, int32 length) override { RecordKey(B_KEY_DOWN, bytes, length); }
	void KeyUp(const char* bytes, int32 length) override { RecordKey(B_KEY_UP, bytes, length); }
	void WindowActivated(bool active) override
	{
		Input input(B_WINDOW_ACTIVATED);
		input.active = active;
		fJournal->Add(input);
	}
	void FrameResized(float width, float height) override
	{
		fJournal->Add(Input(B_VIEW_RESIZED, BPoint(width, height)));
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_MOUSE_WHEEL_CHANGED) {
			BView::MessageReceived(message);
			return;
		}
		Input input(B_MOUSE_WHEEL_CHANGED);
		message->FindPoint("where", &input.where);
		message->FindFloat("be:wheel_delta_y", &input.wheelY);
		fJournal->Add(input);
	}

private:
	Input Current(uint32 what, BPoint where)
	{
		Input input(what, where);
		if (BMessage* message = Window()->CurrentMessage()) {
			message->FindInt32("buttons", &input.buttons);
			message->FindInt32("modifiers", &input.modifiers);
			message->FindInt32("clicks", &input.clicks);
		}
		return input;
	}
	void Record(uint32 what, BPoint where) { fJournal->Add(Current(what, where)); }
	void RecordKey(uint32 what, const char* bytes, int32 length)
	{
		Input input = Current(what, BPoint());
		input.bytes.assign(bytes, length);
		fJournal->Add(input);
	}

	rgb_color fColor;
	Journal* fJournal;
};

class JournalWindow : public BWindow {
public:
	JournalWindow(BRect frame, const char* title, Journal* journal)
		: BWindow(frame, title, B_TITLED_WINDOW, 0), fJournal(journal)
	{
	}
	bool QuitRequested() override
	{
		fJournal->Add(Input(B_QUIT_REQUESTED));
		return true;
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_KEY_DOWN) {
			Input input(B_KEY_DOWN, BPoint(-1, -1));
			const char* bytes = "";
			message->FindString("bytes", &bytes);
			input.bytes = bytes;
			fJournal->Add(input);
			return;
		}
		BWindow::MessageReceived(message);
	}

private:
	Journal* fJournal;
};

// A window of 320 x 200 with a grey view at its left and a blue one that
// follows the window's right and bottom edges.
struct Scene {
	Journal journal;
	JournalWindow* window;
	PlainView* left;
	PlainView* right;

	explicit Scene(const char* title, bool keepInMemory = false)
	{
		window = new JournalWindow(BRect(40, 30, 359, 229), title, &journal);
		left = new PlainView(BRect(10, 10, 109, 189), "left", make_color(200, 200, 200), &journal);
		right = new PlainView(BRect(120, 10, 309, 189), "right", make_color(40, 80, 220), &journal,
			B_FOLLOW_ALL);
		window->AddChild(left);
		window->AddChild(right);
		if (keepInMemory)
			kit_window_keep_in_memory(window);
		window->Show();
	}
	~Scene()
	{
		if (window != NULL && window->Lock())
			window->Quit();
	}
};

// Every pixel of the screenshot is the frame buffer's.
void ExpectScreenShowsFrameBuffer(XServer& server, unsigned long id, BWindow* window)
{
	ASSERT_EQ(kit_window_flush_screen(window), B_OK);
	Picture picture;
	ASSERT_TRUE(server.Capture(id, &picture));
	ASSERT_TRUE(window->Lock());
	int32 width, height, bytesPerRow;
	const uint8* bits = kit_window_frame_buffer(window, &width, &height, &bytesPerRow);
	EXPECT_EQ(picture.width, width);
	EXPECT_EQ(picture.height, height);
	int wrong = 0;
	for (int y = 0; y < std::min(height, picture.height) && wrong < 5; y++) {
		for (int x = 0; x < std::min(width, picture.width) && wrong < 5; x++) {
			const uint8* p = bits + (size_t)y * bytesPerRow + x * 4;
			uint32_t expected = ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
			if (picture.At(x, y) != expected) {
				ADD_FAILURE() << "pixel " << x << "," << y << ": screen " << std::hex
							  << picture.At(x, y) << ", frame buffer " << expected;
				wrong++;
			}
		}
	}
	window->Unlock();
}

// Each test runs on both roads to an X server: Xlib's, the one taken where
// DISPLAY names a server, and SDL's, which Wayland desktops take.
class DisplayTest : public ::testing::TestWithParam<const char*> {
protected:
	void SetUp() override
	{
		setenv("KIT_DISPLAY_LIBRARY", GetParam(), 1);
		std::string reason;
		if (!fServer.Start(1024, 768, testenv::Path("xvfb.log"), &reason))
			GTEST_SKIP() << "no X server for the display tests: " << reason;
	}

	// The scene's window on the screen, found by its title.
	unsigned long Appear(Scene& scene, const char* title)
	{
		EXPECT_TRUE(kit_window_on_screen(scene.window));
		EXPECT_EQ(kit_window_flush_screen(scene.window), B_OK);
		unsigned long id = fServer.FindWindow(title);
		EXPECT_NE(id, 0u) << "no window titled " << title;
		return id;
	}

	// What another program pastes from the selection (xclip reads it).
	std::string Paste(const char* selection)
	{
		std::string out = testenv::Path(std::string("xclip-") + selection);
		pid_t pid = testenv::Spawn({"xclip", "-o", "-selection", selection}, out);
		if (testenv::Finish(pid) != 0)
			return "(xclip failed)";
		return testenv::ReadFile(out);
	}

	void TearDown() override { unsetenv("KIT_DISPLAY_LIBRARY"); }

	XServer fServer;
};

TEST_P(DisplayTest, ShownWindowShowsItsFrameBufferAndOnlyChangesAreSent)
{
	Scene scene("plain views");
	unsigned long id = Appear(scene, "plain views");
	ASSERT_NE(id, 0u);
	EXPECT_TRUE(fServer.IsMapped(id));
	ExpectScreenShowsFrameBuffer(fServer, id, scene.window);
	Picture picture;
	ASSERT_TRUE(fServer.Capture(id, &picture));
	EXPECT_EQ(picture.At(50, 100), 0xc8c8c8u); // the grey view
	EXPECT_EQ(picture.At(200, 100), 0x2850dcu); // the blue view
	EXPECT_EQ(picture.At(15, 15), 0x646464u); // the grey view's square

	// A change of 10 x 10 pixels sends those pixels, not the window.
	int64 before = kit_window_screen_pixels(scene.window);
	ASSERT_TRUE(scene.window->Lock());
	scene.left->SetViewColor(250, 20, 20);
	scene.left->Invalidate(BRect(40, 40, 49, 49));
	scene.window->Unlock();
	ASSERT_EQ(kit_window_flush_screen(scene.window), B_OK);
	EXPECT_EQ(kit_window_screen_pixels(scene.window) - before, 100);
	ASSERT_TRUE(fServer.Capture(id, &picture));
	EXPECT_EQ(picture.At(55, 55), 0xfa1414u);
	EXPECT_EQ(picture.At(49, 55), 0xc8c8c8u);

	// Drawing outside the update pass reaches the screen too.
	ASSERT_TRUE(scene.window->Lock());
	scene.right->SetHighColor(10, 200, 30);
	scene.right->FillRect(BRect(100, 100, 119, 119));
	scene.window->Unlock();
	ExpectScreenShowsFrameBuffer(fServer, id, scene.window);
	ASSERT_TRUE(fServer.Capture(id, &picture));
	EXPECT_EQ(picture.At(230, 120), 0x0ac81eu);
}

TEST_P(DisplayTest, WindowChangesReachTheScreen)
{
	Scene scene("before");
	unsigned long id = Appear(scene, "before");
	ASSERT_NE(id, 0u);

	ASSERT_TRUE(scene.window->Lock());
	scene.window->SetTitle("after: ünïcode");
	scene.window->ResizeTo(399, 249);
	scene.window->Unlock();
	EXPECT_TRUE(WaitUntil([&]() { return fServer.WindowTitle(id) == "after: ünïcode"; }));
	int width = 0, height = 0;
	EXPECT_TRUE(WaitUntil([&]() {
		return fServer.WindowSize(id, &width, &height) && width == 400 && height == 250;
	})) << width
		<< " x " << height;
	// The screen's answer to the window's own resize is no resize by the user.
	ExpectScreenShowsFrameBuffer(fServer, id, scene.window);
	EXPECT_EQ(scene.window->Frame().Width(), 399);

	ASSERT_TRUE(scene.window->Lock());
	scene.window->Hide();
	scene.window->Unlock();
	EXPECT_TRUE(WaitUntil([&]() { return !fServer.IsMapped(id); }));
	ASSERT_TRUE(scene.window->Lock());
	scene.window->Show();
	scene.window->Unlock();
	EXPECT_TRUE(WaitUntil([&]() { return fServer.IsMapped(id); }));

	ASSERT_TRUE(scene.window->Lock());
	scene.window->Quit();
	scene.window = NULL;
	EXPECT_TRUE(WaitUntil([&]() { return !fServer.WindowExists(id); }));
}

TEST_P(DisplayTest, MouseReachesTheViewUnderThePointer)
{
	Scene scene("mouse");
	unsigned long id = Appear(scene, "mouse");
	ASSERT_NE(id, 0u);
	std::string window = std::to_string(id);

	ASSERT_EQ(fServer.Xdotool({"mousemove", "--window", window, "60", "70"}), 0);
	Input moved = scene.journal.WaitFor(B_MOUSE_MOVED);
	EXPECT_EQ(moved.what, (uint32)B_MOUSE_MOVED);
	EXPECT_EQ(moved.transit, (uint32)B_ENTERED_VIEW);
	EXPECT_EQ(moved.where, BPoint(50, 60)); // the left view is at 10, 10

	ASSERT_EQ(fServer.Xdotool({"click", "1"}), 0);
	Input down = scene.journal.WaitFor(B_MOUSE_DOWN);
	EXPECT_EQ(down.where, BPoint(50, 60));
	EXPECT_EQ(down.buttons, B_PRIMARY_MOUSE_BUTTON);
	EXPECT_EQ(down.clicks, 1);
	Input up = scene.journal.WaitFor(B_MOUSE_UP);
	EXPECT_EQ(up.what, (uint32)B_MOUSE_UP);
	EXPECT_EQ(up.buttons, 0);

	// Over to the blue view: the grey one hears that the pointer left.
	scene.journal.Take();
	ASSERT_EQ(fServer.Xdotool({"mousemove", "--window", window, "200", "100"}), 0);
	Input left = scene.journal.WaitFor(B_MOUSE_MOVED);
	EXPECT_EQ(left.transit, (uint32)B_EXITED_VIEW);
	Input entered = scene.journal.WaitFor(B_MOUSE_MOVED);
	EXPECT_EQ(entered.transit, (uint32)B_ENTERED_VIEW);
	EXPECT_EQ(entered.where, BPoint(80, 90));

	ASSERT_EQ(fServer.Xdotool({"click", "3"}), 0);
	down = scene.journal.WaitFor(B_MOUSE_DOWN);
	EXPECT_EQ(down.buttons, B_SECONDARY_MOUSE_BUTTON);

	// The wheel: one notch towards the user scrolls down the page (+1).
	ASSERT_EQ(fServer.Xdotool({"click", "5"}), 0);
	Input wheel = scene.journal.WaitFor(B_MOUSE_WHEEL_CHANGED);
	EXPECT_EQ(wheel.wheelY, 1);
	EXPECT_EQ(wheel.where, BPoint(80, 90));
	ASSERT_EQ(fServer.Xdotool({"click", "4"}), 0);
	wheel = scene.journal.WaitFor(B_MOUSE_WHEEL_CHANGED);
	EXPECT_EQ(wheel.wheelY, -1);
}

TEST_P(DisplayTest, KeysReachTheFocusViewAsText)
{
	// Before the window is there: it learns the keyboard as it is then.
	ASSERT_TRUE(fServer.AddKeysym("udiaeresis"));
	Scene scene("keys");
	unsigned long id = Appear(scene, "keys");
	ASSERT_NE(id, 0u);
	ASSERT_EQ(fServer.Xdotool({"windowfocus", "--sync", std::to_string(id)}), 0);
	Input activated = scene.journal.WaitFor(B_WINDOW_ACTIVATED);
	EXPECT_TRUE(activated.active);
	EXPECT_TRUE(WaitUntil([&]() { return scene.window->IsActive(); }));

	// Without a focus view the window itself gets the keys.
	ASSERT_EQ(fServer.Xdotool({"key", "x"}), 0);
	Input key = scene.journal.WaitFor(B_KEY_DOWN);
	EXPECT_EQ(key.bytes, "x");
	EXPECT_EQ(key.where, BPoint(-1, -1));

	ASSERT_TRUE(scene.window->Lock());
	scene.right->MakeFocus();
	EXPECT_EQ(scene.window->CurrentFocus(), scene.right);
	scene.window->Unlock();

	struct {
		const char* keys;
		std::string bytes;
		int32 modifiers;
	} const cases[] = {
		{"a", "a", 0},
		{"shift+a", "A", B_SHIFT_KEY},
		{"udiaeresis", "\xc3\xbc", 0},
		{"space", " ", 0},
		{"Up", std::string(1, B_UP_ARROW), 0},
		{"Next", std::string(1, B_PAGE_DOWN), 0},
		{"Home", std::string(1, B_HOME), 0},
		{"Escape", std::string(1, B_ESCAPE), 0},
		{"Return", std::string(1, B_RETURN), 0},
		{"ctrl+q", std::string(1, 'q' & 0x1f), B_CONTROL_KEY},
		{"alt+q", "q", B_COMMAND_KEY},
	};
	for (const auto& c : cases) {
		scene.journal.Take();
		ASSERT_EQ(fServer.Xdotool({"key", c.keys}), 0);
		Input down = scene.journal.WaitFor(B_KEY_DOWN);
		EXPECT_EQ(down.bytes, c.bytes) << c.keys;
		EXPECT_NE(down.where, BPoint(-1, -1)) << c.keys << " went to the window";
		EXPECT_EQ(down.modifiers & (B_SHIFT_KEY | B_CONTROL_KEY | B_COMMAND_KEY), c.modifiers)
			<< c.keys;
		Input up = scene.journal.WaitFor(B_KEY_UP);
		EXPECT_EQ(up.bytes, c.bytes) << c.keys;
	}
}

TEST_P(DisplayTest, ResizeByTheUserRunsTheFrameHooks)
{
	Scene scene("resize");
	unsigned long id = Appear(scene, "resize");
	ASSERT_NE(id, 0u);
	scene.journal.Take();

	ASSERT_EQ(fServer.Xdotool({"windowsize", "--sync", std::to_string(id), "500", "300"}), 0);
	Input resized = scene.journal.WaitFor(B_VIEW_RESIZED);
	// The blue view follows every side: 190 x 180 pixels grew by 180 x 100.
	EXPECT_EQ(resized.where, BPoint(369, 279));
	EXPECT_TRUE(WaitUntil([&]() { return scene.window->Frame().Width() == 499; }));
	EXPECT_EQ(scene.window->Frame().Height(), 299);
	ExpectScreenShowsFrameBuffer(fServer, id, scene.window);
	Picture picture;
	ASSERT_TRUE(fServer.Capture(id, &picture));
	EXPECT_EQ(picture.At(480, 280), 0x2850dcu); // the blue view reaches the new corner
	EXPECT_EQ(picture.At(489, 289), 0); // its frame
}

TEST_P(DisplayTest, CloseButtonAsksTheWindowToQuit)
{
	Scene scene("close me");
	unsigned long id = Appear(scene, "close me");
	ASSERT_NE(id, 0u);
	BMessenger messenger(scene.window);
	ASSERT_TRUE(fServer.RequestClose(id));
	EXPECT_EQ(scene.journal.WaitFor(B_QUIT_REQUESTED).what, (uint32)B_QUIT_REQUESTED);
	// The window quit: it and its window on the screen are gone.
	EXPECT_TRUE(WaitUntil([&]() { return !messenger.IsValid(); }));
	EXPECT_FALSE(fServer.WindowExists(id));
	scene.window = NULL;
}

TEST_P(DisplayTest, WindowKeptInMemoryStaysOffTheScreen)
{
	Scene scene("in memory", true);
	EXPECT_FALSE(kit_window_on_screen(scene.window));
	EXPECT_EQ(kit_window_flush_screen(scene.window), B_NO_INIT);
	EXPECT_EQ(kit_window_sync(scene.window), B_OK);
	EXPECT_EQ(fServer.FindWindow("in memory", 300), 0u);
	EXPECT_EQ(kit_window_keep_in_memory(scene.window), B_NOT_ALLOWED);
}

// A display opened in the background before the first window is the one
// that window takes; preparing twice is preparing once.
TEST_P(DisplayTest, APreparedDisplayTakesTheFirstWindow)
{
	kit_screen_prepare();
	kit_screen_prepare();
	Scene scene("prepared");
	unsigned long id = Appear(scene, "prepared");
	ASSERT_NE(id, 0u);
	ExpectScreenShowsFrameBuffer(fServer, id, scene.window);
}

// Text copied while a window is on the screen is what other programs paste,
// from the clipboard and from the primary selection, until the program
// copies other text; without a window on the screen nothing is copied.
TEST_P(DisplayTest, CopiedTextIsPastedByOtherPrograms)
{
	EXPECT_FALSE(kit::ScreenWindow::CopyText("nowhere", false));
	Scene scene("copy");
	ASSERT_NE(Appear(scene, "copy"), 0u);
	ASSERT_TRUE(kit::ScreenWindow::CopyText("Grüße, \"quoted\"", false));
	ASSERT_TRUE(kit::ScreenWindow::CopyText("primary text", true));
	EXPECT_EQ(Paste("clipboard"), "Grüße, \"quoted\"");
	EXPECT_EQ(Paste("primary"), "primary text");
	ASSERT_TRUE(kit::ScreenWindow::CopyText("again", false));
	EXPECT_EQ(Paste("clipboard"), "again");
	EXPECT_EQ(Paste("primary"), "primary text");
}

INSTANTIATE_TEST_SUITE_P(Roads, DisplayTest, ::testing::Values("xlib", "sdl"),
	[](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Without a display, or with one that cannot be opened, a window works in
// memory as it always has.
TEST(DisplayAbsent, WindowsStayInMemory)
{
	const char* displays[] = {NULL, ":987"};
	for (const char* display : displays) {
		if (display != NULL)
			setenv("DISPLAY", display, 1);
		kit_screen_prepare(); // tries the display in the background
		Scene scene("nowhere");
		EXPECT_FALSE(kit_window_on_screen(scene.window)) << (display ? display : "unset");
		EXPECT_EQ(kit_window_flush_screen(scene.window), B_NO_INIT);
		EXPECT_EQ(kit_window_sync(scene.window), B_OK);
		EXPECT_EQ(kit_window_pixel(scene.window, 50, 100), make_color(200, 200, 200));
		unsetenv("DISPLAY");
	}
}

// The input messages work the same when posted to a window in memory: the
// view under the point gets the mouse, the focus view the keys, and what a
// view leaves goes up to the window.
TEST(DisplayAbsent, PostedInputReachesTheViews)
{
	Scene scene("posted");
	BMessage down(B_MOUSE_DOWN);
	down.AddPoint("where", BPoint(130.4f, 20));
	down.AddInt32("buttons", B_PRIMARY_MOUSE_BUTTON);
	ASSERT_EQ(scene.window->PostMessage(&down), B_OK);
	BMessage up(B_MOUSE_UP);
	up.AddPoint("where", BPoint(5, 5)); // outside the view that had the press
	ASSERT_EQ(scene.window->PostMessage(&up), B_OK);
	ASSERT_EQ(kit_window_sync(scene.window), B_OK);
	std::vector<Input> inputs = scene.journal.Take();
	ASSERT_EQ(inputs.size(), 2u);
	EXPECT_EQ(inputs[0].what, (uint32)B_MOUSE_DOWN);
	EXPECT_NEAR(inputs[0].where.x, 10.4f, 0.01);
	EXPECT_EQ(inputs[0].where.y, 10);
	EXPECT_EQ(inputs[1].what, (uint32)B_MOUSE_UP);
	EXPECT_EQ(inputs[1].where, BPoint(-115, -5));

	// A key the focus view leaves to BView goes up to the window.
	class Quiet : public BView {
	public:
		Quiet() : BView(BRect(0, 0, 5, 5), "quiet", B_FOLLOW_NONE, 0) {}
	};
	ASSERT_TRUE(scene.window->Lock());
	Quiet* quiet = new Quiet;
	scene.window->AddChild(quiet);
	quiet->MakeFocus();
	EXPECT_TRUE(quiet->IsFocus());
	scene.window->Unlock();
	BMessage key(B_KEY_DOWN);
	key.AddString("bytes", "q");
	ASSERT_EQ(scene.window->PostMessage(&key), B_OK);
	ASSERT_EQ(kit_window_sync(scene.window), B_OK);
	inputs = scene.journal.Take();
	ASSERT_EQ(inputs.size(), 1u);
	EXPECT_EQ(inputs[0].bytes, "q");
	EXPECT_EQ(inputs[0].where, BPoint(-1, -1));

	// A view that leaves the window is no longer its focus.
	ASSERT_TRUE(scene.window->Lock());
	scene.window->RemoveChild(quiet);
	EXPECT_EQ(scene.window->CurrentFocus(), (BView*)NULL);
	scene.window->Unlock();
	delete quiet;
}

} // namespace
