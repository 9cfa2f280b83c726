// The browser stand-in's page, as the pixels of its window show it: text in
// its colour, tables, backgrounds, placeholders for what is never fetched,
// scrolling, relayout on resize, and pages past the bounds of layout work.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "browser/PageBudget.h"
#include "browser/PageMatching.h"
#include "browser/PageRules.h"
#include "browser/PageView.h"
#include "tests/gumbo_tree.h"
#include "tests/support/shown_page.h"
#include "tests/support/test_env.h"

namespace {

// The number of the process's file descriptors that are sockets.
int count_sockets()
{
	int count = 0;
	DIR* dir = opendir("/proc/self/fd");
	if (dir == NULL)
		return -1;
	while (dirent* entry = readdir(dir)) {
		char target[256];
		std::string path = std::string("/proc/self/fd/") + entry->d_name;
		ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
		if (length > 0 && std::string(target, length).compare(0, 7, "socket:") == 0)
			count++;
	}
	closedir(dir);
	return count;
}

// A window of 400 x 300 with a browser replicant showing the page, and
// the reader's ways of moving it.
class ShownPage : public testenv::ShownPage {
public:
	using testenv::ShownPage::ShownPage;

	// The bounding box of the colour's pixels, exact match.
	BRect Box(rgb_color color) const { return testenv::ShownPage::Box(color, 1); }

	void Scroll(float offset)
	{
		BMessage scroll(KIT_PAGE_SCROLL);
		scroll.AddFloat("y", offset);
		EXPECT_EQ(BMessenger(Page()).SendMessage(&scroll, (BHandler*)NULL, B_INFINITE_TIMEOUT),
			B_OK);
		Sync();
	}

	// Every pixel of the window.
	std::string Picture() const
	{
		int32 width, height, bytesPerRow;
		const uint8* bits = kit_window_frame_buffer(Window(), &width, &height, &bytesPerRow);
		return bits != NULL ? std::string((const char*)bits, (size_t)bytesPerRow * height) : "";
	}

	void ScrollSideways(float offset)
	{
		BMessage scroll(KIT_PAGE_SCROLL);
		scroll.AddFloat("x", offset);
		Send(&scroll);
	}

	void Wheel(float x, float y, int32 modifiers)
	{
		BMessage wheel(B_MOUSE_WHEEL_CHANGED);
		wheel.AddFloat("be:wheel_delta_x", x);
		wheel.AddFloat("be:wheel_delta_y", y);
		wheel.AddInt32("modifiers", modifiers);
		Send(&wheel);
	}

	void Send(BMessage* message)
	{
		EXPECT_EQ(BMessenger(Page()).SendMessage(message, (BHandler*)NULL, B_INFINITE_TIMEOUT),
			B_OK);
		Sync();
	}

	void Key(char key)
	{
		Window()->Lock();
		Page()->KeyDown(&key, 1);
		Window()->UpdateIfNeeded();
		Window()->Unlock();
	}
};

const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kGreen = {0, 255, 0, 255};
const rgb_color kBlue = {0, 0, 255, 255};

} // namespace

TEST(Page, DrawsTextBoxesAndTables)
{
	ShownPage page("<html><head><title>TITLE TEXT</title><style>p.warn { color: #ff0000 }</style>"
				   "</head><body style='margin:0'>"
				   "<div style='background:#00ff00;width:100px;height:50px'></div>"
				   "<p class=warn style='font-size:20px'>Red words here</p>"
				   "<table cellspacing=0 cellpadding=0><tr>"
				   "<td style='background:#0000ff;width:40px;height:20px'></td>"
				   "<td style='background:#ff0000;width:40px;height:20px'></td></tr></table>"
				   "</body></html>");
	// The background fills its box exactly.
	BRect green = page.Box(kGreen);
	EXPECT_EQ(green, BRect(0, 0, 99, 49));
	// The paragraph's text, in its colour, below the box and inside the
	// page area; the title is not shown.
	int red = page.Count(kRed, 0, 50, 399, 100);
	EXPECT_GT(red, 100);
	// The two cells side by side on one row.
	BRect blue = page.Box(kBlue);
	ASSERT_TRUE(blue.IsValid());
	EXPECT_EQ(blue.Width(), 39);
	EXPECT_GE(blue.Height(), 19);
	rgb_color right = page.At((int)blue.right + 1 + 20, (int)blue.top + 10);
	EXPECT_EQ(right, kRed);
	EXPECT_GT(blue.top, 80);
	// Nothing of the page lands in the replicant's own bar above the page.
	EXPECT_EQ(kit_window_pixel(page.Window(), 10, 10), make_color(216, 216, 216));
	EXPECT_EQ(page.Replicant()->PageCut(), false);
	EXPECT_GT(page.Replicant()->PageHeight(), 100);
}

TEST(Page, NeverFetchesOrOpensAnythingButThePage)
{
	// A listener that would see any connection the page made.
	int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
	ASSERT_GE(listener, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(bind(listener, (sockaddr*)&address, sizeof(address)), 0);
	ASSERT_EQ(listen(listener, 8), 0);
	socklen_t length = sizeof(address);
	getsockname(listener, (sockaddr*)&address, &length);
	std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

	// A FIFO beside and above the page: opening one for reading would block.
	std::string fifo = testenv::Path("fifo");
	std::string outside = testenv::Path("../page-test-fifo-" + std::to_string(getpid()));
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	ASSERT_EQ(mkfifo(outside.c_str(), 0600), 0);

	int socketsBefore = count_sockets();
	{
		ShownPage page("<html><head><link rel=stylesheet href='" + base
			+ "/a.css'>"
			  "<link rel=stylesheet href='file://"
			+ fifo
			+ "'>"
			  "<style>@import url("
			+ base
			+ "/b.css); @import 'fifo';"
			  "body { background-image: url("
			+ base
			+ "/c.png) }</style>"
			  "<script>document.write('<p>scripted</p>')</script></head>"
			  "<body style='margin:0'>"
			  "<img src='"
			+ base
			+ "/d.png' width=120 height=40 alt='Remote picture' style='display:block'>"
			  "<img src='file://"
			+ outside
			+ "' width=20 height=20>"
			  "<img src='../"
			+ outside.substr(outside.rfind('/') + 1)
			+ "' width=20 height=20>"
			  "<img src='fifo' width=20 height=20>"
			  "<img src='/dev/zero' width=20 height=20>"
			  "</body></html>");
		// The remote picture, a block, is a placeholder of its size.
		BRect frame = page.Box(make_color(0xa0, 0xa0, 0xa0));
		EXPECT_EQ(frame.left, 0);
		EXPECT_GE(frame.Width(), 119);
		// Its alternative text is drawn in it.
		EXPECT_GT(page.Count(make_color(0x50, 0x50, 0x50), 0, 0, 119, 39), 20);
		EXPECT_EQ(count_sockets(), socketsBefore);
	}
	pollfd waiting = {listener, POLLIN, 0};
	EXPECT_EQ(poll(&waiting, 1, 50), 0) << "the page connected to the listener";
	close(listener);
	unlink(outside.c_str());
}

TEST(Page, RefusesADecompressionBomb)
{
	// A 1 x 1 PNG whose header says 60000 x 60000.
	const char kBomb[] = "iVBORw0KGgoAAAANSUhEUgAA6mAAAOpgCAYAAAAuvNatAAAADUlEQVR4nGP4//8/AwAI/"
						 "AL+XJ/PTwAAAABJRU5ErkJggg==";
	ShownPage page(std::string("<body style='margin:0'><img src='data:image/png;base64,") + kBomb
		+ "' width=50 height=30 alt=''>");
	// Drawn as its placeholder, and the page goes on.
	EXPECT_EQ(page.Box(make_color(0xa0, 0xa0, 0xa0)), BRect(0, 0, 49, 29));
}

TEST(Page, ScrollsByMessageAndKeys)
{
	ShownPage page("<body style='margin:0'>"
				   "<div style='height:1000px;background:#ff0000'></div>"
				   "<div style='height:1000px;background:#0000ff'></div>"
				   "<div style='height:1000px;background:#00ff00'></div>");
	BrowserReplicant* replicant = page.Replicant();
	EXPECT_EQ(replicant->PageHeight(), 3000);
	EXPECT_EQ(page.At(10, 0), kRed);

	page.Scroll(1000);
	EXPECT_EQ(replicant->ScrollOffset(), 1000);
	EXPECT_EQ(page.At(10, 0), kBlue);
	page.Scroll(995);
	EXPECT_EQ(page.At(10, 0), kRed);
	EXPECT_EQ(page.At(10, 5), kBlue);

	// The view is 272 pixels high: the end is at 3000 - 272.
	page.Scroll(1e9);
	EXPECT_EQ(replicant->ScrollOffset(), 3000 - 272);
	EXPECT_EQ(page.At(10, 271), kGreen);
	page.Scroll(-50);
	EXPECT_EQ(replicant->ScrollOffset(), 0);

	const struct {
		char key;
		float offset;
	} keys[] = {{B_DOWN_ARROW, 40}, {B_DOWN_ARROW, 80}, {B_UP_ARROW, 40}, {B_PAGE_DOWN, 272},
		{B_SPACE, 504}, {B_PAGE_UP, 272}, {B_END, 2728}, {B_DOWN_ARROW, 2728}, {B_HOME, 0},
		{B_UP_ARROW, 0}};
	for (const auto& k : keys) {
		page.Key(k.key);
		EXPECT_EQ(replicant->ScrollOffset(), k.offset) << (int)k.key;
	}
	page.Key(B_END);
	EXPECT_EQ(page.At(10, 271), kGreen);
}

TEST(Page, ScrollsAPageWiderThanTheViewSideways)
{
	// 1200 pixels wide, 600 high, in a view of 400 x 272.
	ShownPage page("<body style='margin:0'><div style='width:1200px'>"
				   "<div style='float:left;width:400px;height:600px;background:#ff0000'></div>"
				   "<div style='float:left;width:400px;height:600px;background:#0000ff'></div>"
				   "<div style='float:left;width:400px;height:600px;background:#00ff00'></div>"
				   "</div>");
	BrowserReplicant* replicant = page.Replicant();
	EXPECT_EQ(replicant->PageWidth(), 1200);
	EXPECT_EQ(page.At(399, 0), kRed);

	page.ScrollSideways(400);
	EXPECT_EQ(replicant->HorizontalScrollOffset(), 400);
	EXPECT_EQ(page.At(0, 0), kBlue);
	EXPECT_EQ(page.At(399, 100), kBlue);
	page.ScrollSideways(395);
	EXPECT_EQ(page.At(4, 0), kRed);
	EXPECT_EQ(page.At(5, 0), kBlue);
	// Clamped: the right edge at the view's, the left at 0.
	page.ScrollSideways(1e9);
	EXPECT_EQ(replicant->HorizontalScrollOffset(), 1200 - 400);
	EXPECT_EQ(page.At(399, 271), kGreen);
	page.ScrollSideways(-50);
	EXPECT_EQ(replicant->HorizontalScrollOffset(), 0);
	// A vertical scroll leaves the horizontal offset alone, and the
	// message can set both.
	page.ScrollSideways(200);
	page.Scroll(100);
	EXPECT_EQ(replicant->HorizontalScrollOffset(), 200);
	BMessage both(KIT_PAGE_SCROLL);
	both.AddFloat("x", 440);
	both.AddFloat("y", 20);
	page.Send(&both);
	EXPECT_EQ(replicant->HorizontalScrollOffset(), 440);
	EXPECT_EQ(replicant->ScrollOffset(), 20);
	page.ScrollSideways(0);
	page.Scroll(0);

	const struct {
		char key;
		float left;
	} keys[] = {{B_RIGHT_ARROW, 40}, {B_RIGHT_ARROW, 80}, {B_LEFT_ARROW, 40}, {B_LEFT_ARROW, 0},
		{B_LEFT_ARROW, 0}, {B_DOWN_ARROW, 0}};
	for (const auto& k : keys) {
		page.Key(k.key);
		EXPECT_EQ(replicant->HorizontalScrollOffset(), k.left) << (int)k.key;
	}
	EXPECT_EQ(replicant->ScrollOffset(), 40);

	// The wheel: down the page, sideways with Shift, and a sideways wheel.
	const struct {
		float x, y;
		int32 modifiers;
		float left, top;
	} wheels[] = {{0, 1, 0, 0, 80}, {0, 2, B_SHIFT_KEY, 80, 80}, {0, -1, B_SHIFT_KEY, 40, 80},
		{1, 0, 0, 80, 80}, {-3, 0, 0, 0, 80}, {0, 100, B_SHIFT_KEY, 800, 80}};
	for (const auto& w : wheels) {
		page.Wheel(w.x, w.y, w.modifiers);
		EXPECT_EQ(replicant->HorizontalScrollOffset(), w.left) << w.x << " " << w.y;
		EXPECT_EQ(replicant->ScrollOffset(), w.top) << w.x << " " << w.y;
	}

	// A narrower page no longer scrolls as far.
	page.Window()->Lock();
	replicant->ResizeTo(999, 299);
	page.Window()->Unlock();
	page.Sync();
	EXPECT_EQ(replicant->HorizontalScrollOffset(), 200);
}

// Tables in tables as mail nests them, the text of the innermost cell
// between a heading and a last line.
std::string nested_tables(int depth, const std::string& cell, const std::string& text)
{
	std::string page = "<body style='margin:0'><p>first</p>";
	for (int i = 0; i < depth; i++)
		page += "<table width='100%' cellpadding=2 border=1><tr><td " + cell + ">";
	page += text;
	for (int i = 0; i < depth; i++)
		page += "</td></tr></table>";
	return page + "<p style='color:#ff0000'>LAST LINE</p>";
}

// Random tables in tables, as mail nests them: cells of every alignment,
// span and width, padded, coloured, with floats, pictures and text.
class TablePage {
public:
	explicit TablePage(uint32 seed) : fState(seed) {}

	std::string Make(int depth) { return "<body>" + Table(depth) + "<p>END</p>"; }

private:
	uint32 Next(uint32 below)
	{
		fState = fState * 1103515245 + 12345;
		return (fState >> 8) % below;
	}
	bool Chance(uint32 percent) { return Next(100) < percent; }
	std::string Pick(std::initializer_list<const char*> items)
	{
		return *(items.begin() + Next((uint32)items.size()));
	}
	std::string Text(int words)
	{
		std::string text;
		for (int i = 0; i < words; i++)
			text += Pick({"alpha ", "beta ", "gamma ", "supercalifragilistic ", "mu ", "xi "});
		return text;
	}
	std::string Cell(int depth)
	{
		std::string attributes;
		if (Chance(30))
			attributes += " valign=" + Pick({"top", "middle", "bottom"});
		if (Chance(30))
			attributes += " width=" + Pick({"50%", "120", "33%", "200", "10"});
		if (Chance(20))
			attributes += " style='padding:" + std::to_string(Next(12)) + "px;background:#"
				+ Pick({"c08040", "4080c0", "80c040"}) + "'";
		if (Chance(10))
			attributes += " nowrap";
		if (Chance(15))
			attributes += " align=" + Pick({"center", "right"});
		if (Chance(10))
			attributes += " colspan=2";
		if (Chance(8))
			attributes += " rowspan=2";
		std::string inner;
		uint32 kind = Next(100);
		if (depth > 0 && kind < 60) {
			inner = (Chance(40) ? "<p>" + Text(1 + Next(8)) + "</p>" : "") + Table(depth - 1)
				+ (Chance(30) ? "<div>" + Text(1 + Next(20)) + "</div>" : "");
		} else if (kind < 75) {
			inner = "<div style='float:" + Pick({"left", "right"})
				+ ";width:" + std::to_string(20 + Next(100)) + "px;background:#ccc'>" + Text(3)
				+ "</div>" + Text(1 + Next(30));
		} else if (kind < 85) {
			inner = "<img src='x.png' width=" + std::to_string(10 + Next(290))
				+ " height=" + std::to_string(10 + Next(70)) + " alt=pic>" + Text(2);
		} else {
			inner = Text(1 + Next(40));
		}
		return "<td" + attributes + ">" + inner + "</td>";
	}
	std::string Table(int depth)
	{
		std::string table = "<table";
		if (Chance(50))
			table += " width=" + Pick({"100%", "600", "80%", "300"});
		if (Chance(30))
			table += " cellpadding=" + std::to_string(Next(10));
		if (Chance(30))
			table += " border=" + std::to_string(Next(3));
		if (Chance(20))
			table += " style='height:" + std::to_string(50 + Next(250)) + "px'";
		table += ">";
		uint32 rows = 1 + Next(3), columns = 1 + Next(3);
		for (uint32 row = 0; row < rows; row++) {
			table += "<tr>";
			for (uint32 column = 0; column < columns; column++)
				table += Cell(depth);
			table += "</tr>";
		}
		return table + "</table>";
	}

	uint32 fState;
};

// The page's every screen, scrolled down and sideways.
std::string whole_page(const std::string& html, int32* height)
{
	ShownPage page(html);
	*height = page.Replicant()->PageHeight();
	std::string pixels;
	for (int32 left = 0; left < std::max(page.Replicant()->PageWidth(), (int32)1); left += 400) {
		for (int32 top = 0; top < *height; top += 272) {
			page.ScrollSideways(left);
			page.Scroll(top);
			pixels += page.Picture();
		}
	}
	return pixels;
}

std::string nested_tables(int depth, const std::string& text)
{
	std::string page = "<body>";
	for (int i = 0; i < depth; i++)
		page += "<table width='100%' cellpadding=2 border=1><tr><td>";
	page += text;
	for (int i = 0; i < depth; i++)
		page += "</td></tr></table>";
	return page + "<p style='color:#ff0000'>LAST LINE</p>";
}

TEST(Page, LaysNestedTablesOutOnceAWidthAndAsTheEngineWould)
{
	for (uint32 seed = 1; seed <= 6; seed++) {
		SCOPED_TRACE(seed);
		std::string html = TablePage(seed).Make(1 + seed % 3);
		int32 remembered, engine;
		std::string withMemory = whole_page(html, &remembered);
		kit::PageView::SetRememberingCells(false);
		std::string alone = whole_page(html, &engine);
		kit::PageView::SetRememberingCells(true);
		EXPECT_EQ(remembered, engine);
		EXPECT_TRUE(withMemory == alone);
	}

	// Sixteen levels, each laid out a few times: the engine alone would lay
	// the innermost cell out tens of thousands of times.
	std::string words;
	for (int i = 0; i < 60; i++)
		words += "word ";
	std::string deep = nested_tables(16, words);
	kit::PageView view(BRect(0, 0, 799, 599), "HTMLAreaView");
	uint64 before = kit::PageView::CellLayouts();
	view.SetPage(deep.data(), deep.size(), ~(uint64)0);
	EXPECT_LT(kit::PageView::CellLayouts() - before, 16u * 16);
	EXPECT_GT(view.PageHeight(), 200);
}

// A newsletter as mail builders write one: a style sheet of the given
// rules (the first makes class "first" blue, the last class "last" green),
// stories in tables nested depth deep, each of three columns (a picture, a
// heading, a paragraph and a link) and a button, and last a footer with the
// unsubscribe link in red.
std::string newsletter(size_t bytes, int depth, int rules)
{
	std::string page = "<!doctype html><html><head><style>.first{color:#0000ff}";
	for (int i = 1; i < rules - 1; i++)
		page += ".c" + std::to_string(i) + " td.x{color:#333;padding:" + std::to_string(i % 9)
			+ "px}";
	page += "@media (max-width:600px){.col{display:block}} .last{color:#00ff00}</style></head>"
			"<body style='margin:0'><center><p class=first>Weekly letter</p><p class=last>x</p>";
	static const char* const kWords[] = {"the ", "quick ", "brown ", "fox ", "reads ", "news "};
	for (int story = 0; page.size() < bytes; story++) {
		for (int i = 0; i < depth - 2; i++)
			page += "<table width='100%' cellpadding=" + std::to_string(i % 3)
				+ " cellspacing=0 border=0 role=presentation><tr><td align=center>";
		page += "<table width='100%'><tr>";
		for (int column = 0; column < 3; column++) {
			page += "<td class='col c" + std::to_string(story % 50)
				+ "' width='33%' valign=top style='padding:8px'><img src='https://example.com/"
				+ std::to_string(story) + ".png' width=180 height=90 alt=''><h3>Story "
				+ std::to_string(story) + "</h3><p>";
			for (int w = 0; w < 60; w++)
				page += kWords[(story + column + w) % 6];
			page += "<a href='https://example.com/" + std::to_string(story) + "'>more</a></p></td>";
		}
		page += "</tr></table><table align=center><tr><td bgcolor='#336699' "
				"style='border-radius:4px;padding:10px 20px'><a href='#' style='color:#fff'>Read "
				"more</a></td></tr></table>";
		for (int i = 0; i < depth - 2; i++)
			page += "</td></tr></table>";
	}
	return page
		+ "<table width='100%'><tr><td align=center style='color:#ff0000'>You get this "
		  "as a subscriber. <a href='https://example.com/u' style='color:#ff0000'>"
		  "Unsubscribe</a></td></tr></table></center></body></html>";
}

TEST(Page, ShowsRealMailWhole)
{
	// Half a MiB of newsletter, tables 10 to 20 deep (five times what
	// mail builders warn readers' programs may clip), is given to the
	// engine whole.
	for (int depth : {10, 20}) {
		std::string page = newsletter(1 << 19, depth, 300);
		std::string tree = gumbotree::tree(page);
		EXPECT_EQ(kit::PageBudget::Fit(&page), kit::PageBudget::kWhole) << depth;
		EXPECT_EQ(gumbotree::tree(page), tree) << depth;
	}

	std::string words;
	for (int i = 0; i < 120; i++)
		words += "word ";
	const struct {
		const char* name;
		std::string page;
		bool stylesLeftOut;
	} cases[] = {
		{"50 KB", newsletter(50 << 10, 14, 200), false},
		{"12 nested tables round 120 words", nested_tables(12, words), false},
		{"3000 style rules", newsletter(20 << 10, 8, 3000), true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		ShownPage page(c.page);
		EXPECT_EQ(page.Replicant()->PageCut(), c.stylesLeftOut);
		if (c.stylesLeftOut) {
			// The first rules hold, the last is left out, and the bar says so.
			EXPECT_GT(page.Count(kBlue), 20);
			EXPECT_EQ(page.Count(kGreen, 0, 24), 0);
			EXPECT_EQ(page.At(200, 2), make_color(255, 243, 205));
		}
		// The last line, in red, is drawn at the page's end.
		page.Scroll(1e9);
		EXPECT_GT(page.Count(kRed), 20);
	}
}

TEST(Page, LaysOutAgainWhenItsWidthChanges)
{
	std::string words;
	for (int i = 0; i < 200; i++)
		words += "word ";
	ShownPage page("<body><p style='color:#ff0000'>" + words + "</p>");
	BrowserReplicant* replicant = page.Replicant();
	int32 layouts = replicant->LayoutCount();
	int32 height = replicant->PageHeight();
	page.Window()->Lock();
	replicant->ResizeTo(199, 299);
	page.Window()->Unlock();
	page.Sync();
	EXPECT_EQ(replicant->LayoutCount(), layouts + 1);
	EXPECT_GT(replicant->PageHeight(), height * 3 / 2);
	// The text wraps inside the narrower page.
	EXPECT_EQ(page.Count(kRed, 200, 0, 399, 271), 0);
	EXPECT_GT(page.Count(kRed, 0, 0, 199, 271), 500);

	// A change of height alone lays nothing out again.
	page.Window()->Lock();
	replicant->ResizeTo(199, 200);
	page.Window()->Unlock();
	page.Sync();
	EXPECT_EQ(replicant->LayoutCount(), layouts + 1);
}

TEST(Page, ShowsWhatFitsTheBoundsAndSaysSo)
{
	const struct {
		const char* name;
		std::string page;
	} cases[] = {
		{"deep",
			[] {
				std::string p;
				for (int i = 0; i < 100000; i++)
					p += "<div>";
				return p + "x";
			}()},
		{"tables in tables",
			[] {
				std::string p;
				for (int i = 0; i < 40; i++)
					p += "<table><tr><td>cell";
				return p;
			}()},
		{"a long table",
			[] {
				std::string p = "<table>";
				for (int i = 0; i < 30000; i++)
					p += "<tr><td>row</td><td>" + std::to_string(i) + "</td></tr>";
				return p;
			}()},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		ShownPage page(c.page);
		EXPECT_TRUE(page.Replicant()->PageCut());
		// The bar at the page's top says so.
		EXPECT_EQ(page.At(200, 2), make_color(255, 243, 205));
		EXPECT_GT(page.Count(make_color(133, 100, 4), 0, 0, 399, 22), 50);
	}
}

namespace {

// The HTML part of the bundled message, its quoted-printable undone.
std::string bundled_page()
{
	std::string mail = testenv::ReadFile(testenv::SourcePath("examples/message.eml"));
	mail.erase(std::remove(mail.begin(), mail.end(), '\r'), mail.end());
	size_t type = mail.find("Content-Type: text/html");
	size_t start = mail.find("\n\n", type);
	size_t end = mail.find("\n--=_rel_42", start);
	if (type == std::string::npos || start == std::string::npos || end == std::string::npos)
		return "";
	std::string page;
	for (size_t i = start + 2; i < end; i++) {
		if (mail[i] == '=' && mail[i + 1] == '\n')
			i++;
		else if (mail[i] == '=' && i + 2 < end)
			page.push_back((char)std::stoi(mail.substr(i + 1, 2), NULL, 16)), i += 2;
		else
			page.push_back(mail[i]);
	}
	return page;
}

uint64_t mapped_bytes()
{
	std::string statm = testenv::ReadFile("/proc/self/statm");
	return std::stoull(statm) * (uint64_t)sysconf(_SC_PAGESIZE);
}

} // namespace

// With little address space left, the bundled message is refused with the
// page's notice, never by a signal: the parser's memory is bounded, and the
// engine is not started without room for the page.
TEST(Page, APageTooLargeForTheMemoryLeftIsRefusedWithANotice)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers map more address space than any such limit";
#endif
	std::string page = bundled_page();
	ASSERT_GT(page.size(), 4000u);
	std::string paragraphs;
	for (int i = 0; i < 400000; i++)
		paragraphs += "<p>word";
	const struct {
		const char* name;
		const std::string& page;
		uint64_t headroom;
		bool parseOnly; // the budget's parse alone
		kit::PageBudget::Limit limit;
	} cases[] = {
		{"1 MiB left", page, (uint64_t)1 << 20, false, kit::PageBudget::kNoMemory},
		{"8 MiB left", page, (uint64_t)8 << 20, false, kit::PageBudget::kNoMemory},
		{"1 GiB left", page, (uint64_t)1 << 30, false, kit::PageBudget::kWhole},
		{"the parse of 2.8 MB with 16 MiB left", paragraphs, (uint64_t)16 << 20, true,
			kit::PageBudget::kNoMemory},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			kit::PageView view(BRect(0, 0, 799, 599), "HTMLAreaView");
			std::string text = c.page;
			struct rlimit limit;
			limit.rlim_cur = limit.rlim_max = mapped_bytes() + c.headroom;
			if (setrlimit(RLIMIT_AS, &limit) != 0)
				_exit(100);
			if (c.parseOnly)
				_exit((int)kit::PageBudget::Fit(&text));
			view.SetPage(c.page.data(), c.page.size());
			_exit((int)view.Limit());
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
		EXPECT_EQ(WEXITSTATUS(status), (int)c.limit);
	}
}

// A page's styles come out as the engine's own matching and lookups give
// them: each element tries only the rules it can match, in the sheet's
// order, and takes inherited values where its ancestors found them.
TEST(Page, StylesAsTheEngineAppliesThem)
{
	const std::string body = R"html(<style>
P.Note { background: #ff0000 } .note { color: #00aa00 } #Box { background: #0000ff; padding: 4px }
div#box.x.y { border: 3px solid #ff00ff } .a.b { background: #00ffff; margin-left: 9px }
td { padding: 6px } td.c { background: #880000 } table td.C { background: #008800 }
[title] { border-left: 5px solid #444444 } [lang=fr] { color: #aaaa00 } * { line-height: 1.3 }
p:first-child { margin-top: 17px } q:before { content: "<<" } span.s::after { content: ">>" }
.imp { color: #123456 !important } .imp { color: #ff0000 } a { color: #00aa00 }
a:link { background: #dddddd } ul li { list-style-type: square } ol > li { color: #aa00aa }
h1 + p { background: #f0f000 } h1 ~ div { border-top: 2px solid #000000 }
.v { --c: #ff8800 } .v span { color: var(--c) } .inh { color: inherit; border: 1px solid }
BODY { font-size: 13px } .deep { font-weight: bold; text-decoration: underline }
</style><body class="Page"><h1 style="font-size:15px">Head</h1>
<p class="note NOTE Note" title=t>note <q>quoted</q> <span class=s>span</span></p>
<div id=BOX class="x y x">box <span class="a b imp">ab</span> <a href="#x">link</a> <a>none</a></div>
<div style="color:#0000aa; text-align:center"><div><div class=inh><table><tr>
<td class=c>cell <b>bold <i class=deep>deep <span lang=fr>fr</span></i></b></td>
<td class="C c">two</td></tr></table></div></div></div>
<ul><li>one<ol><li>two</li></ol></li></ul><div class=v><span>var</span>
<span style="background: var(--c)">attr</span></div>)html";
	auto pixels = [](const std::string& html, bool shortcuts) {
		kit::PageRules::SetEnabled(shortcuts);
		ShownPage page(html);
		kit::PageRules::SetEnabled(true);
		std::vector<rgb_color> all;
		for (int y = 0; y < page.Height(); y++) {
			for (int x = 0; x < page.Width(); x++)
				all.push_back(page.At(x, y));
		}
		return all;
	};
	// In quirks mode and without.
	for (const std::string& html : {body, "<!doctype html>" + body}) {
		SCOPED_TRACE(html.substr(0, 15));
		std::vector<rgb_color> engine = pixels(html, false);
		std::vector<rgb_color> ours = pixels(html, true);
		ASSERT_EQ(engine.size(), ours.size());
		size_t differ = 0, coloured = 0;
		for (size_t i = 0; i < ours.size(); i++) {
			differ += engine[i] != ours[i] ? 1 : 0;
			coloured += ours[i].red != ours[i].green || ours[i].green != ours[i].blue ? 1 : 0;
		}
		EXPECT_EQ(differ, 0u);
		EXPECT_GT(coloured, 2000u);
	}
}

// A rule's combinators are matched by trying ancestors and siblings in turn,
// which a hostile page makes a power of its depth; the work is bounded.
TEST(Page, BoundsTheWorkOfMatchingSelectors)
{
	auto nested = [](const char* rule, int depth, const char* inner) {
		std::string p = std::string("<style>") + rule + "{color:#ff0000}</style>";
		for (int i = 0; i < depth; i++)
			p += "<div class=x>";
		return p + inner;
	};
	std::string spans, siblings;
	for (int i = 0; i < 20; i++)
		spans += "<span>word</span>";
	for (int i = 0; i < 300; i++)
		siblings += "<span>word</span> ";
	const struct {
		const char* name;
		std::string page;
	} cases[] = {
		{"descendants", nested(".nomatch div div div span", 100, spans.c_str())},
		{"children and descendants", nested(".nomatch div > div div span", 100, spans.c_str())},
		{"siblings", nested(".nomatch ~ span ~ span ~ span", 1, siblings.c_str())},
		{"siblings inside descendants", nested(".nomatch div ~ span ~ span", 40, siblings.c_str())},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		ShownPage page(c.page);
		auto* view = dynamic_cast<kit::PageView*>(page.Page());
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(view->MatchSteps(), kit::PageMatching::kMaxSteps);
		EXPECT_EQ(view->Limit(), kit::PageBudget::kSlowStyles);
		// The page is drawn, its text black, and the bar says so.
		EXPECT_GT(page.Count(make_color(0, 0, 0), 0, 24, 399, 271), 20);
		EXPECT_EQ(page.Count(make_color(255, 0, 0)), 0);
		EXPECT_EQ(page.At(200, 2), make_color(255, 243, 205));
	}

	// What was decided before the budget ran out stays, the mouse on it.
	ShownPage decided("<p>green</p>"
		+ nested("p{background:#00ff00}.nomatch div div div span", 100, spans.c_str()));
	EXPECT_GT(decided.Count(make_color(0, 255, 0)), 1000);
	decided.Window()->Lock();
	decided.Page()->MouseDown(BPoint(20, 50));
	decided.Page()->MouseUp(BPoint(20, 50));
	decided.Window()->Unlock();
	decided.Sync();
	EXPECT_GT(decided.Count(make_color(0, 255, 0)), 1000);

	// Mail with rules of descendants matches whole, far within the budget.
	std::string letter = newsletter(64 << 10, 20, 300);
	letter.insert(letter.find("<style>") + 7, "html body center p{background:#ff00ff}");
	ShownPage mail(letter);
	auto* view = dynamic_cast<kit::PageView*>(mail.Page());
	ASSERT_NE(view, nullptr);
	EXPECT_GT(view->MatchSteps(), 0u);
	EXPECT_LT(view->MatchSteps(), kit::PageMatching::kMaxSteps / 10);
	EXPECT_EQ(view->Limit(), kit::PageBudget::kWhole);
	EXPECT_GT(mail.Count(make_color(0, 0, 255)), 20); // .first, the page's first rule
	EXPECT_GT(mail.Count(make_color(255, 0, 255)), 20);
}
