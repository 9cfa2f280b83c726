// The reader's bar above the page: the target of the link under the
// pointer, the warning of a link whose text names another site, the count
// of remote pictures not loaded; and how a long target is cut to fit.
#include <gtest/gtest.h>

#include <string>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "browser/PageBar.h"
#include "browser/PageView.h"
#include "browser/PageWords.h"
#include "tests/support/test_env.h"

namespace {

using kit::PageBar;
using kit::PageLink;

const char* kScamPage = "<html><body>"
						"<p>Log in at <a href=\"https://login.evil.example/steal?id=123\">"
						"https://bank.example</a> today.</p>"
						"<p>Or <a href=\"https://www.bank.example/help\">read our help</a>.</p>"
						"<p><a href=\"https://www.bank.example/\"><img src=\"data:,x\" width=40 "
						"height=40 alt=\"\"></a></p>"
						"<img src=\"https://tracker.example/p.gif\" width=1 height=1>"
						"<img src=\"http://cdn.example/logo.png\" alt=Logo>"
						"<img src=\"//cdn.example/hero.jpg\" alt=Hero>"
						"<img src=\"cid:part1\" alt=Inline>"
						"<img src=\"https://tracker.example/p.gif\" width=1 height=1>"
						"</body></html>";

class BarPage : public ::testing::Test {
protected:
	void Open(const std::string& html)
	{
		fWindow = new BWindow(BRect(0, 0, 599, 299), "page", B_TITLED_WINDOW, 0);
		fReplicant = new BrowserReplicant(BRect(0, 0, 599, 299));
		std::string path = testenv::Path("page.html");
		testenv::WriteFile(path, html);
		fWindow->SetPulseRate(0);
		fWindow->AddChild(fReplicant);
		fWindow->Show();
		BMessage open(KIT_OPEN_URL);
		open.AddString("be:url", ("file://" + path).c_str());
		ASSERT_EQ(BMessenger(fReplicant).SendMessage(&open, (BHandler*)NULL, B_INFINITE_TIMEOUT),
			B_OK);
		ASSERT_EQ(kit_window_sync(fWindow), B_OK);
	}
	void TearDown() override
	{
		if (fWindow != NULL) {
			fWindow->Lock();
			fWindow->Quit();
		}
	}

	kit::PageView* Page() const
	{
		return dynamic_cast<kit::PageView*>(fReplicant->FindView("HTMLAreaView"));
	}
	// What the bar says once the pointer is at the point of the window.
	std::string PointAt(float x, float y)
	{
		BMessage moved(B_MOUSE_MOVED);
		moved.AddPoint("where", BPoint(x, y));
		moved.AddInt32("buttons", 0);
		EXPECT_EQ(fWindow->PostMessage(&moved), B_OK);
		EXPECT_EQ(kit_window_sync(fWindow), B_OK);
		fWindow->Lock();
		std::string text = Page()->Bar()->Text();
		fWindow->Unlock();
		return text;
	}
	// The middle of the first word of the page that is the text, in the
	// window's coordinates.
	BPoint WordAt(const std::string& text)
	{
		fWindow->Lock();
		BPoint point(-1, -1);
		for (const kit::PageWord& word : Page()->Words().Words()) {
			if (word.text == text) {
				point = BPoint(word.box.x + word.box.width / 2,
					word.box.y + word.box.height / 2 + PageBar::kHeight);
				break;
			}
		}
		fWindow->Unlock();
		EXPECT_GE(point.x, 0) << text;
		return point;
	}

	// A mouse message at the point of the window, the button held or not.
	void Mouse(uint32 what, BPoint where, bool held)
	{
		BMessage message(what);
		message.AddPoint("where", where);
		message.AddInt32("buttons", held ? B_PRIMARY_MOUSE_BUTTON : 0);
		message.AddInt32("modifiers", 0);
		if (what == B_MOUSE_DOWN)
			message.AddInt32("clicks", 1);
		EXPECT_EQ(fWindow->PostMessage(&message), B_OK);
		EXPECT_EQ(kit_window_sync(fWindow), B_OK);
	}
	// A key as the display sends it, to the page (the focus).
	void Key(const std::string& bytes, int32 modifiers = 0)
	{
		fWindow->Lock();
		Page()->MakeFocus();
		fWindow->Unlock();
		BMessage message(B_KEY_DOWN);
		message.AddString("bytes", bytes.c_str());
		message.AddInt32("modifiers", modifiers);
		EXPECT_EQ(fWindow->PostMessage(&message), B_OK);
		EXPECT_EQ(kit_window_sync(fWindow), B_OK);
	}
	void Type(const std::string& text)
	{
		for (char c : text)
			Key(std::string(1, c));
	}
	std::string BarText()
	{
		fWindow->Lock();
		std::string text = Page()->Bar()->Text();
		fWindow->Unlock();
		return text;
	}
	std::string Selected()
	{
		fWindow->Lock();
		std::string text = Page()->SelectedText();
		fWindow->Unlock();
		return text;
	}
	// The box of the first word that is the text, in the window's
	// coordinates.
	BRect WordBox(const std::string& text)
	{
		BPoint middle = WordAt(text);
		fWindow->Lock();
		BRect box;
		for (const kit::PageWord& word : Page()->Words().Words()) {
			if (word.text == text) {
				box = BRect(word.box.x, word.box.y + PageBar::kHeight, word.box.right() - 1,
					word.box.bottom() - 1 + PageBar::kHeight);
				break;
			}
		}
		fWindow->Unlock();
		EXPECT_TRUE(box.Contains(middle));
		return box;
	}

	BWindow* fWindow = NULL;
	BrowserReplicant* fReplicant = NULL;
};

TEST_F(BarPage, ShowsTheLinkUnderThePointerAndWarnsOfAnotherSite)
{
	Open(kScamPage);
	// Three remote addresses, the tracker once; the cid: picture is the
	// mail's own.
	EXPECT_EQ(PointAt(590, 290), "3 remote pictures not loaded");
	rgb_color plain = kit_window_pixel(fWindow, 590, 2);

	BPoint scam = WordAt("https://bank.example");
	EXPECT_EQ(PointAt(scam.x, scam.y),
		"Warning: not bank.example \xe2\x80\x94 https://login.evil.example/steal?id=123");
	// The whole band turns to the warning's colour.
	rgb_color warned = kit_window_pixel(fWindow, 590, 2);
	EXPECT_NE(warned, plain);
	EXPECT_GT(warned.red, warned.blue + 20);

	BPoint help = WordAt("help");
	EXPECT_EQ(PointAt(help.x, help.y), "https://www.bank.example/help");
	EXPECT_EQ(kit_window_pixel(fWindow, 590, 2), plain);

	// A picture in a link shows it too.
	BPoint word = WordAt("read");
	EXPECT_EQ(PointAt(30, word.y + 40), "https://www.bank.example/");

	// Off the link, and off the page into the bar: the count again.
	EXPECT_EQ(PointAt(590, 290), "3 remote pictures not loaded");
	PointAt(scam.x, scam.y);
	EXPECT_EQ(PointAt(300, 10), "3 remote pictures not loaded");
}

TEST_F(BarPage, APageWithoutRemotePicturesLeavesTheBarEmpty)
{
	Open("<p>Nothing remote: <img src=\"data:,x\" alt=x> <img src=\"file:///etc/x.png\" "
		 "alt=y></p>");
	EXPECT_EQ(PointAt(590, 290), "");
	Open("<p><img src=\" HTTPS://cdn.example/one.png\" alt=x></p>");
	EXPECT_EQ(PointAt(590, 290), "1 remote picture not loaded");
}

TEST_F(BarPage, SelectsTextWithTheMouseAndDrawsItMarked)
{
	Open("<p>Hello world, this is <a href='https://bank.example/'>mail</a>.</p>"
		 "<p>Second para</p>");
	BRect world = WordBox("world,");
	BRect second = WordBox("Second");
	rgb_color before = kit_window_pixel(fWindow, (int)world.left + 1, (int)world.top + 1);
	Mouse(B_MOUSE_DOWN, BPoint(world.left, world.top + 5), true);
	Mouse(B_MOUSE_MOVED, BPoint(world.right - 8, world.top + 5), true);
	Mouse(B_MOUSE_MOVED, BPoint(second.right, second.top + 5), true);
	Mouse(B_MOUSE_UP, BPoint(second.right, second.top + 5), false);
	EXPECT_EQ(Selected(), "world, this is mail.\nSecond");
	// Marked in the selection's blue, the text showing through.
	rgb_color marked = kit_window_pixel(fWindow, (int)world.left + 1, (int)world.top + 1);
	EXPECT_NE(marked, before);
	EXPECT_GT(marked.blue, marked.red + 40);

	// A press elsewhere drops it; a drag over a link selects, and follows
	// nothing.
	BRect mail = WordBox("mail");
	Mouse(B_MOUSE_DOWN, BPoint(mail.left, mail.top + 5), true);
	EXPECT_EQ(Selected(), "");
	Mouse(B_MOUSE_MOVED, BPoint(mail.right, mail.top + 5), true);
	Mouse(B_MOUSE_UP, BPoint(mail.right, mail.top + 5), false);
	EXPECT_EQ(Selected(), "mail");
	EXPECT_EQ(kit_window_pixel(fWindow, (int)world.left + 1, (int)world.top + 1), before);

	// Ctrl+A takes all of the page.
	Key("\x01", B_CONTROL_KEY);
	EXPECT_EQ(Selected(), "Hello world, this is mail.\nSecond para");
}

TEST_F(BarPage, FindsTextAsItIsTypedAndScrollsToEachMatch)
{
	std::string body;
	for (int i = 1; i <= 120; i++)
		body += "<p>Line " + std::to_string(i) + (i == 3 || i == 100 ? " the Needle" : "") + "</p>";
	Open("<html><body>" + body + "</body></html>");
	Key("\x06", B_CONTROL_KEY);
	EXPECT_EQ(BarText(), "Find: ");
	Type("need");
	EXPECT_EQ(BarText(), "Find: need  1 of 2");
	EXPECT_EQ(fReplicant->ScrollOffset(), 0);
	// A drag past the bottom of the view scrolls the page along.
	BRect first = WordBox("Line");
	Key("\x1b");
	Mouse(B_MOUSE_DOWN, BPoint(first.left, first.top + 4), true);
	Mouse(B_MOUSE_MOVED, BPoint(first.left, 299 + 200), true);
	Mouse(B_MOUSE_UP, BPoint(first.left, 299 + 200), false);
	EXPECT_GT(fReplicant->ScrollOffset(), 150);
	EXPECT_NE(Selected().find("Line 12"), std::string::npos) << Selected();
	Key("\x01"); // Home
	Key("\x06", B_CONTROL_KEY);
	Type("need");
	EXPECT_EQ(fReplicant->ScrollOffset(), 0);
	// Enter goes on to the next, far down the page: it is scrolled to.
	Key("\n");
	EXPECT_EQ(BarText(), "Find: need  2 of 2");
	float offset = fReplicant->ScrollOffset();
	EXPECT_GT(offset, 1000);
	// Around to the first again.
	Key("\n");
	EXPECT_EQ(BarText(), "Find: need  1 of 2");
	EXPECT_EQ(fReplicant->ScrollOffset(), 0);
	// Typing goes on searching; Backspace takes back; q and the space are
	// text here, not the window's keys.
	Type("le q");
	EXPECT_EQ(BarText(), "Find: needle q  No matches");
	Key("\b");
	Key("\b");
	EXPECT_EQ(BarText(), "Find: needle  1 of 2");
	// Escape closes the field and takes the marks away.
	Key("\x1b");
	EXPECT_EQ(BarText(), "");
	Key("\x1b");
	EXPECT_EQ(BarText(), "");
}

TEST_F(BarPage, ZoomLaysThePageOutAgainAtTheNewScale)
{
	std::string body;
	for (int i = 1; i <= 40; i++)
		body += "<p>Line " + std::to_string(i) + " of a page to read at a larger size</p>";
	Open("<html><body>" + body + "</body></html>");
	int32 height = fReplicant->PageHeight();
	int32 layouts = fReplicant->LayoutCount();
	Key("=", B_CONTROL_KEY);
	Key("+", B_CONTROL_KEY | B_SHIFT_KEY);
	EXPECT_EQ(Page()->Zoom(), 125);
	EXPECT_EQ(BarText(), "125%");
	EXPECT_EQ(fReplicant->LayoutCount(), layouts + 2);
	// Laid out in a narrower page of CSS pixels, drawn larger: taller by
	// the scale at least.
	EXPECT_GE(fReplicant->PageHeight(), height * 5 / 4 - 2);
	// Where the press lands is the page's point at the new scale.
	BRect line = WordBox("Line");
	Mouse(B_MOUSE_DOWN,
		BPoint(line.left * 1.25f, (line.top - PageBar::kHeight) * 1.25f + PageBar::kHeight + 4),
		true);
	Mouse(B_MOUSE_MOVED,
		BPoint(line.right * 1.25f, (line.top - PageBar::kHeight) * 1.25f + PageBar::kHeight + 4),
		true);
	Mouse(B_MOUSE_UP,
		BPoint(line.right * 1.25f, (line.top - PageBar::kHeight) * 1.25f + PageBar::kHeight + 4),
		false);
	EXPECT_EQ(Selected(), "Line");
	Key("0", B_CONTROL_KEY);
	EXPECT_EQ(Page()->Zoom(), 100);
	EXPECT_EQ(BarText(), "");
	EXPECT_EQ(fReplicant->PageHeight(), height);

	// The steps, and their ends.
	struct Case {
		int32 from, steps, to;
	} const cases[] = {{100, 1, 110}, {100, -1, 90}, {50, -1, 50}, {300, 1, 300}, {250, 1, 300},
		{90, -5, 50}, {100, 12, 300}, {120, 0, 125}};
	for (const Case& c : cases)
		EXPECT_EQ(kit::PageView::ZoomStep(c.from, c.steps), c.to) << c.from << " " << c.steps;
}

TEST(PageBar, CutsALongTargetInTheMiddleKeepingTheHost)
{
	// Eight pixels a byte, bold ten.
	auto plain = [](const std::string& s) { return 8.0f * s.size(); };
	auto bold = [](const std::string& s) { return 10.0f * s.size(); };
	struct Case {
		const char* href;
		float width;
		const char* before;
		const char* host;
		const char* after;
	} const cases[] = {
		{"https://bank.example/a", 400, "https://", "bank.example", "/a"},
		{"https://bank.example/account/statements/2026/december.pdf", 300, "https://",
			"bank.example",
			"/acco\xe2\x80\xa6"
			"er.pdf"},
		// A long user name before the host gives way too.
		{"https://bank.example.secure.login.verify@evil.example/x", 300,
			"https://\xe2\x80\xa6n.verify@", "evil.example", "/x"},
		{"https://a-very-long-host-name.example/", 100, "", "a-v\xe2\x80\xa6mple", ""},
	};
	for (const Case& c : cases) {
		PageLink link = PageLink::Describe(c.href, "");
		PageBar::FitLink(&link, c.width, plain, bold);
		EXPECT_EQ(link.before, c.before) << c.href;
		EXPECT_EQ(link.host, c.host) << c.href;
		EXPECT_EQ(link.after, c.after) << c.href;
		EXPECT_LE(plain(link.before) + bold(link.host) + plain(link.after), c.width) << c.href;
	}
	// Whole characters only, and an ellipsis alone when nothing fits.
	std::string cut = PageBar::ElideMiddle("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 56, plain);
	EXPECT_EQ(cut, "\xc3\xa9\xe2\x80\xa6\xc3\xa9");
	EXPECT_EQ(PageBar::ElideMiddle("abcdef", 1, plain), "\xe2\x80\xa6");
}

} // namespace
