// The mail host on a desktop (Xvfb, started by each test): the window shows
// what --png pictures, stays until the user closes it, scrolls with the keys
// and the wheel, fits the page to a new size, and opens http, https and
// mailto links with xdg-open, nothing else. The content files are the
// view's usual ones (OrvetTempHTML), in a /tmp of the test's own.
#include <dirent.h>
#include <signal.h>
#include <string.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "tests/support/x_server.h"

using testenv::Picture;
using testenv::WaitUntil;
using testenv::XServer;

namespace {

const char* kSubject = "Lettre n° 42 : les produits de décembre";

// The host running beside the test, its output in a file.
class Host {
public:
	explicit Host(const std::vector<std::string>& arguments)
	{
		fLog = testenv::Path("host-" + std::to_string(sCount++) + ".log");
		std::vector<std::string> copies = {testenv::BuildPath("mailhost"), "--verbose"};
		copies.insert(copies.end(), arguments.begin(), arguments.end());
		fPid = testenv::Spawn(copies, fLog);
	}
	~Host()
	{
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			waitpid(fPid, NULL, 0);
		}
	}

	// The exit status, -1 when it has not ended in time (or by a signal:
	// Ended() tells which).
	int Wait(int timeoutMs = 10000)
	{
		int status = -1;
		bool ended = WaitUntil(
			[&]() { return fPid <= 0 || waitpid(fPid, &status, WNOHANG) == fPid; }, timeoutMs);
		if (!ended || fPid <= 0)
			return -1;
		fPid = -1;
		fEndedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
	int EndedBy() const { return fEndedBy; }
	std::string Output() const { return testenv::ReadFile(fLog); }
	void Signal(int signal) { kill(fPid, signal); }

private:
	static int sCount;
	pid_t fPid = -1;
	int fEndedBy = 0;
	std::string fLog;
};
int Host::sCount = 0;

// The content files in this test's own /tmp.
std::vector<std::string> content_files()
{
	std::vector<std::string> found;
	if (DIR* tmp = opendir("/tmp")) {
		while (struct dirent* entry = readdir(tmp)) {
			if (strncmp(entry->d_name, "OrvetTempHTML (", 15) == 0)
				found.push_back(entry->d_name);
		}
		closedir(tmp);
	}
	return found;
}

int differing_pixels(const Picture& a, const Picture& b)
{
	if (a.width != b.width || a.height != b.height)
		return a.width * a.height + 1;
	int count = 0;
	for (size_t i = 0; i < a.rgb.size(); i += 3)
		count += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1]
			|| a.rgb[i + 2] != b.rgb[i + 2];
	return count;
}

// How far the page moved up between two shots: the s for which the rows
// [top, bottom - s] of after are the rows [top + s, bottom] of before, or
// -1. Rows from x 16 to width - 16 keep the view's frame out.
int scrolled_by(const Picture& before, const Picture& after, int top, int bottom)
{
	auto row = [](const Picture& p, int y) {
		return std::string((const char*)&p.rgb[((size_t)y * p.width + 16) * 3],
			(size_t)(p.width - 32) * 3);
	};
	for (int s = -(bottom - top) / 2; s <= (bottom - top) / 2; s++) {
		bool same = true;
		bool seen = false; // a shift that matches only blank rows proves nothing
		for (int y = std::max(top, top - s); y <= std::min(bottom, bottom - s) && same; y++) {
			std::string a = row(after, y);
			same = a == row(before, y + s);
			seen = seen || a.find_first_not_of('\xff') != std::string::npos;
		}
		if (same && seen)
			return s;
	}
	return -1000;
}

class MailHostScreen : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string reason;
		if (!fServer.Start(1280, 1024, testenv::Path("xvfb.log"), &reason))
			GTEST_SKIP() << "no X server for the desktop tests: " << reason;
		// xdg-open as the desktop's opener would be: here it notes its
		// arguments, one per line, after their count.
		testenv::MakeDirs(testenv::Path("bin"));
		fOpened = testenv::Path("opened");
		std::string opener = testenv::Path("bin/xdg-open");
		testenv::WriteFile(opener,
			"#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + fOpened + "'\n");
		chmod(opener.c_str(), 0755);
		setenv("PATH", (testenv::Path("bin") + ":" + getenv("PATH")).c_str(), 1);
	}

	// The host's window once it shows the page as the picture has it.
	unsigned long Shown(Host& host, const std::string& title, const Picture& expected)
	{
		unsigned long id = fServer.FindWindow(title, 15000);
		EXPECT_NE(id, 0u) << host.Output();
		if (id == 0)
			return 0;
		Picture shot;
		bool same = WaitUntil(
			[&]() { return fServer.Capture(id, &shot) && differing_pixels(shot, expected) == 0; },
			15000);
		EXPECT_TRUE(same) << differing_pixels(shot, expected) << " pixels differ from the picture";
		return id;
	}

	// The picture --png makes of the file in a window of the size resized
	// to the other size, read back.
	Picture Expected(const std::string& file, const std::string& size,
		const std::string& resized = "")
	{
		std::string png = testenv::Path("expected-" + size + "-" + resized + ".png");
		Host host(
			{"--size", size, "--resize", resized.empty() ? size : resized, "--png", png, file});
		// With a display there too, a picture is made and the host ends.
		EXPECT_EQ(host.Wait(), 0) << host.Output();
		Picture picture;
		EXPECT_TRUE(picture.ReadPng(png));
		return picture;
	}

	// Waits until the screen changes from the shot, and for it to settle.
	Picture NextShot(unsigned long id, const Picture& previous)
	{
		Picture shot;
		WaitUntil([&]() { return fServer.Capture(id, &shot) && shot.rgb != previous.rgb; });
		Picture again;
		while (
			WaitUntil([&]() { return fServer.Capture(id, &again) && again.rgb != shot.rgb; }, 100))
			shot = again;
		return shot;
	}

	XServer fServer;
	std::string fOpened;
};

TEST_F(MailHostScreen, ShowsWhatThePictureShowsAndEndsWithTheCloseButton)
{
	std::string message = testenv::SourcePath("examples/message.eml");
	Picture expected = Expected(message, "640x480");
	Host host({"--size", "640x480", message});
	unsigned long id = Shown(host, kSubject, expected);
	ASSERT_NE(id, 0u);
	// The screenshot stays in the build tree for whoever wants to see it.
	Picture shot;
	ASSERT_TRUE(fServer.Capture(id, &shot));
	EXPECT_TRUE(shot.WritePng(testenv::BuildPath("mailhost-screen.png")));
	// It stays until the user closes it.
	EXPECT_EQ(host.Wait(300), -1);
	ASSERT_TRUE(fServer.RequestClose(id));
	EXPECT_EQ(host.Wait(), 0) << host.Output();
	EXPECT_NE(host.Output().find("content file removed: yes"), std::string::npos) << host.Output();
}

// q, Escape, and an interrupt or termination while the user reads, close
// the window as its button does: the view goes, and its content file.
TEST_F(MailHostScreen, QEscapeAndSignalsClose)
{
	std::string page = testenv::SourcePath("examples/message.html");
	for (const char* key : {"q", "Escape", "SIGINT", "SIGTERM"}) {
		Host host({page});
		unsigned long id = fServer.FindWindow("message.html", 15000);
		ASSERT_NE(id, 0u) << host.Output();
		ASSERT_TRUE(WaitUntil([&]() { return fServer.IsMapped(id); }));
		if (key[0] == 'S') {
			// Once it reads: the title is set then.
			ASSERT_NE(fServer.FindWindow("message.html"), 0u);
			host.Signal(std::string(key) == "SIGINT" ? SIGINT : SIGTERM);
		} else {
			ASSERT_EQ(fServer.Xdotool({"windowfocus", "--sync", std::to_string(id)}), 0);
			ASSERT_EQ(fServer.Xdotool({"key", key}), 0);
		}
		EXPECT_EQ(host.Wait(), 0) << key << "\n" << host.Output();
		EXPECT_NE(host.Output().find("content file removed: yes"), std::string::npos)
			<< key << "\n"
			<< host.Output();
	}
}

// Every other way out the host can see, while the user reads, leaves no
// content file: a signal that ends a process by default ends the host so,
// after the kit removed the file, and the display's end ends it with a word.
TEST_F(MailHostScreen, EveryWayOutRemovesTheContentFile)
{
	// SIGQUIT dumps no core into the test's folder.
	struct rlimit none = {0, 0};
	setrlimit(RLIMIT_CORE, &none);
	std::string page = testenv::SourcePath("examples/message.html");
	const int signals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGQUIT, SIGPIPE, SIGVTALRM, SIGPROF,
		SIGXCPU};
	for (int signal : signals) {
		SCOPED_TRACE(strsignal(signal));
		Host host({page});
		ASSERT_NE(fServer.FindWindow("message.html", 15000), 0u) << host.Output();
		ASSERT_EQ(content_files().size(), 1u);
		host.Signal(signal);
		EXPECT_EQ(host.Wait(), -1) << host.Output();
		EXPECT_EQ(host.EndedBy(), signal) << host.Output();
		EXPECT_TRUE(content_files().empty()) << host.Output();
	}
	// The X server ends, under Xlib's road and under SDL's.
	bool killed = false;
	for (const char* library : {"xlib", "sdl"}) {
		SCOPED_TRACE(std::string("the X server ends under ") + library);
		setenv("KIT_DISPLAY_LIBRARY", library, 1);
		std::string reason;
		if (killed) {
			ASSERT_TRUE(fServer.Start(1280, 1024, testenv::Path("xvfb.log"), &reason)) << reason;
		}
		killed = true;
		Host host({page});
		ASSERT_NE(fServer.FindWindow("message.html", 15000), 0u) << host.Output();
		ASSERT_EQ(content_files().size(), 1u);
		fServer.Kill();
		EXPECT_EQ(host.Wait(), 1) << host.Output();
		EXPECT_NE(host.Output().find("kit: the connection to the display is lost"),
			std::string::npos)
			<< host.Output();
		EXPECT_TRUE(content_files().empty()) << host.Output();
	}
	unsetenv("KIT_DISPLAY_LIBRARY");
}

TEST_F(MailHostScreen, ScrollsWithTheKeysAndTheWheel)
{
	std::string page = testenv::Path("long.html");
	std::string body;
	for (int i = 1; i <= 150; i++)
		body += "<p>Line " + std::to_string(i) + " of a long page, " + std::string(i % 7, '*')
			+ "</p>\n";
	testenv::WriteFile(page, "<html><body>" + body + "</body></html>");
	Host host({"--size", "640x480", page});
	unsigned long id = fServer.FindWindow("long.html", 15000);
	ASSERT_NE(id, 0u) << host.Output();
	ASSERT_TRUE(WaitUntil([&]() { return fServer.IsMapped(id); }));
	ASSERT_EQ(fServer.Xdotool({"windowfocus", "--sync", std::to_string(id)}), 0);
	ASSERT_EQ(fServer.Xdotool({"mousemove", "--window", std::to_string(id), "320", "300"}), 0);
	// The page area: below the title strip and the replicant's bar, inside
	// the view's frame.
	const int kTop = 80, kBottom = 440;
	Picture top;
	ASSERT_TRUE(WaitUntil([&]() {
		return fServer.Capture(id, &top) && scrolled_by(top, top, kTop, kBottom) == 0;
	})) << "the page did not show";
	top = NextShot(id, Picture());

	struct Step {
		std::vector<std::string> xdotool;
		int moved; // pixels up; 0: checked by hand below
	} const steps[] = {
		{{"key", "Down"}, 40},
		{{"click", "5"}, 40}, // the wheel, one notch down the page
		{{"key", "Up"}, -40},
		{{"click", "4"}, -40},
		// Over the header strip the wheel scrolls the page too.
		{{"mousemove", "--window", std::to_string(id), "320", "10", "click", "5"}, 40},
		{{"click", "4"}, -40},
	};
	Picture before = top;
	for (const Step& step : steps) {
		ASSERT_EQ(fServer.Xdotool(step.xdotool), 0);
		Picture after = NextShot(id, before);
		EXPECT_EQ(scrolled_by(before, after, kTop, kBottom), step.moved) << step.xdotool[1];
		before = after;
	}

	// A page at a time, by Page Down and Space alike; Page Up comes back.
	ASSERT_EQ(fServer.Xdotool({"key", "Next"}), 0);
	Picture paged = NextShot(id, before);
	Picture page1 = paged;
	ASSERT_EQ(fServer.Xdotool({"key", "Prior"}), 0);
	paged = NextShot(id, paged);
	EXPECT_EQ(differing_pixels(paged, top), 0);
	ASSERT_EQ(fServer.Xdotool({"key", "space"}), 0);
	paged = NextShot(id, paged);
	EXPECT_EQ(differing_pixels(paged, page1), 0);

	// End shows the bottom, Home the top again.
	ASSERT_EQ(fServer.Xdotool({"key", "End"}), 0);
	Picture end = NextShot(id, paged);
	EXPECT_NE(differing_pixels(end, paged), 0);
	ASSERT_EQ(fServer.Xdotool({"key", "Home"}), 0);
	Picture home = NextShot(id, end);
	EXPECT_EQ(differing_pixels(home, top), 0);

	ASSERT_EQ(fServer.Xdotool({"key", "q"}), 0);
	EXPECT_EQ(host.Wait(), 0) << host.Output();
}

TEST_F(MailHostScreen, AResizeFitsThePageToTheNewSize)
{
	std::string message = testenv::SourcePath("examples/message.eml");
	Picture first = Expected(message, "640x480");
	Picture larger = Expected(message, "640x480", "800x600");
	Host host({"--size", "640x480", message});
	unsigned long id = Shown(host, kSubject, first);
	ASSERT_NE(id, 0u);
	// As a user's drag does: the view's strips and fitting run, and the
	// window shows what the same resize shows in memory.
	ASSERT_EQ(fServer.Xdotool({"windowsize", "--sync", std::to_string(id), "800", "600"}), 0);
	Picture shot;
	EXPECT_TRUE(WaitUntil(
		[&]() { return fServer.Capture(id, &shot) && differing_pixels(shot, larger) == 0; }, 10000))
		<< differing_pixels(shot, larger) << " pixels differ";
	ASSERT_TRUE(fServer.RequestClose(id));
	EXPECT_EQ(host.Wait(), 0) << host.Output();
}

TEST_F(MailHostScreen, LinksOpenWithXdgOpenForWebAndMailOnly)
{
	// Three links stacked, each a coloured block the test finds on the screen.
	std::string page = testenv::Path("links.html");
	const char* kTricky = "https://example.org/a?b=c&d=$(touch pwned);e='f' g";
	testenv::WriteFile(page,
		std::string("<html><body style='margin:0'>") + "<a href=\"" + kTricky
			+ "\" style='display:block;height:60px;background:#ff0000'>web</a>"
			  "<a href='file:///etc/passwd&#x202e;gpj' "
			  "style='display:block;height:60px;background:#00ff00'>"
			  "file</a>"
			  "<a href='MAILTO:someone@example.org?subject=Hi&amp;attach=/home/u/.ssh/id_rsa&amp;"
			  "Body=x&amp;%61ttach=/etc/shadow&amp;cc=b@example.org&amp;bcc=c@example.org' "
			  "style='display:block;height:60px;background:#0000ff'>mail</a>"
			  "</body></html>");
	Host host({"--size", "640x480", page});
	unsigned long id = fServer.FindWindow("links.html", 15000);
	ASSERT_NE(id, 0u) << host.Output();
	std::string window = std::to_string(id);
	auto find = [&](uint32_t colour, int* x, int* y) {
		Picture shot;
		return WaitUntil([&]() {
			if (!fServer.Capture(id, &shot))
				return false;
			for (int yy = 0; yy < shot.height; yy += 4)
				for (int xx = 0; xx < shot.width; xx += 4)
					if (shot.At(xx, yy) == colour) {
						*x = xx + 20;
						*y = yy + 20;
						return true;
					}
			return false;
		});
	};
	int x, y;
	for (uint32_t colour : {0x00ff00u, 0xff0000u, 0x0000ffu}) {
		ASSERT_TRUE(find(colour, &x, &y)) << std::hex << colour;
		ASSERT_EQ(fServer.Xdotool({"mousemove", "--window", window, std::to_string(x),
					  std::to_string(y), "click", "1"}),
			0);
	}
	std::string expected = std::string("1\n") + kTricky
		+ "\n1\nMAILTO:someone@example.org?subject=Hi&Body=x&cc=b@example.org\n";
	EXPECT_TRUE(WaitUntil([&]() { return testenv::ReadFile(fOpened) == expected; }))
		<< testenv::ReadFile(fOpened);
	ASSERT_TRUE(fServer.RequestClose(id));
	EXPECT_EQ(host.Wait(), 0);
	std::string output = host.Output();
	EXPECT_NE(output.find(
				  "mailhost: not opening file:///etc/passwd\\u202egpj: only http, https and mailto "
				  "links are opened"),
		std::string::npos)
		<< output;
	EXPECT_FALSE(testenv::Exists("pwned"));
}

// The reader's bar above the page: as --png pictures it (the remote
// pictures not loaded), then the target of the link under the pointer, in
// the warning's colour for one whose text names another site.
TEST_F(MailHostScreen, TheBarShowsTheLinkUnderThePointerAndWarnsOfAnotherSite)
{
	std::string page = testenv::Path("bar.html");
	testenv::WriteFile(page,
		"<html><body style='margin:0'>"
		"<a href='https://login.evil.example/' "
		"style='display:block;height:60px;background:#ff0000'>https://bank.example</a>"
		"<a href='https://www.bank.example/help' "
		"style='display:block;height:60px;background:#00ff00'>help</a>"
		"<img src='https://tracker.example/p.gif' width=1 height=1></body></html>");
	Picture expected = Expected(page, "640x480");
	Host host({"--size", "640x480", page});
	unsigned long id = Shown(host, "bar.html", expected);
	ASSERT_NE(id, 0u);
	std::string window = std::to_string(id);
	auto count = [](const Picture& shot, uint32_t colour, int* x, int* y) {
		int n = 0;
		for (int yy = 0; yy < shot.height; yy += 2)
			for (int xx = 0; xx < shot.width; xx += 2)
				if (shot.At(xx, yy) == colour) {
					*x = xx;
					*y = yy;
					n++;
				}
		return n;
	};
	const uint32_t kWarning = 0xffe0dc;
	int x = 0, y = 0;
	ASSERT_GT(count(expected, 0xff0000, &x, &y), 0);
	EXPECT_EQ(count(expected, kWarning, &x, &y), 0);
	ASSERT_EQ(fServer.Xdotool({"mousemove", "--window", window, std::to_string(x - 10),
				  std::to_string(y - 10)}),
		0);
	Picture shot;
	EXPECT_TRUE(WaitUntil([&]() {
		return fServer.Capture(id, &shot) && count(shot, kWarning, &x, &y) > 1000;
	})) << "no warning in the bar";
	EXPECT_TRUE(shot.WritePng(testenv::BuildPath("mailhost-warning.png")));
	ASSERT_GT(count(expected, 0x00ff00, &x, &y), 0);
	ASSERT_EQ(fServer.Xdotool({"mousemove", "--window", window, std::to_string(x - 10),
				  std::to_string(y - 10)}),
		0);
	EXPECT_TRUE(WaitUntil([&]() {
		return fServer.Capture(id, &shot) && count(shot, kWarning, &x, &y) == 0
			&& differing_pixels(shot, expected) > 0;
	})) << "the honest link's target is not shown";
	ASSERT_TRUE(fServer.RequestClose(id));
	EXPECT_EQ(host.Wait(), 0) << host.Output();
}

// Text selected with the mouse is the primary selection, Ctrl+C puts it on
// the clipboard (xclip reads both); Ctrl+F finds text, Enter goes to the
// match and scrolls to it, Escape closes the field, and q closes the
// window again.
TEST_F(MailHostScreen, SelectsCopiesAndFindsText)
{
	std::string page = testenv::Path("select.html");
	std::string body = "<p><span style='background:#ff0000'>Alpha</span> beta "
					   "<span style='background:#00ff00'>Gamma</span></p>";
	for (int i = 1; i <= 100; i++)
		body += "<p>Line " + std::to_string(i) + (i == 90 ? " needle" : "") + "</p>";
	testenv::WriteFile(page, "<html><body>" + body + "</body></html>");
	Host host({"--size", "640x480", page});
	unsigned long id = fServer.FindWindow("select.html", 15000);
	ASSERT_NE(id, 0u) << host.Output();
	std::string window = std::to_string(id);
	ASSERT_TRUE(WaitUntil([&]() { return fServer.IsMapped(id); }));
	ASSERT_EQ(fServer.Xdotool({"windowfocus", "--sync", window}), 0);
	// The box of a colour on the screen.
	auto box = [&](uint32_t colour, int* left, int* top, int* right, int* bottom) {
		Picture shot;
		return WaitUntil([&]() {
			if (!fServer.Capture(id, &shot))
				return false;
			*left = *top = 1 << 20;
			*right = *bottom = -1;
			for (int y = 0; y < shot.height; y++)
				for (int x = 0; x < shot.width; x++)
					if (shot.At(x, y) == colour) {
						*left = std::min(*left, x);
						*top = std::min(*top, y);
						*right = std::max(*right, x);
						*bottom = std::max(*bottom, y);
					}
			return *right >= 0;
		});
	};
	int l1 = 0, t1 = 0, r1 = 0, b1 = 0, l2 = 0, t2 = 0, r2 = 0, b2 = 0;
	ASSERT_TRUE(box(0xff0000, &l1, &t1, &r1, &b1));
	ASSERT_TRUE(box(0x00ff00, &l2, &t2, &r2, &b2));
	auto at = [](int v) { return std::to_string(v); };
	ASSERT_EQ(fServer.Xdotool({"mousemove", "--window", window, at(l1), at((t1 + b1) / 2),
				  "mousedown", "1", "mousemove", "--window", window, at(r1 + 10), at((t1 + b1) / 2),
				  "mousemove", "--window", window, at(r2), at((t2 + b2) / 2), "mouseup", "1"}),
		0);
	auto paste = [&](const char* selection) {
		std::string out = testenv::Path(std::string("xclip-") + selection);
		pid_t pid = testenv::Spawn({"xclip", "-o", "-selection", selection}, out);
		if (testenv::Finish(pid) != 0)
			return std::string("(xclip failed)");
		return testenv::ReadFile(out);
	};
	EXPECT_TRUE(WaitUntil([&]() { return paste("primary") == "Alpha beta Gamma"; }))
		<< paste("primary");
	ASSERT_EQ(fServer.Xdotool({"key", "ctrl+c"}), 0);
	EXPECT_TRUE(WaitUntil([&]() { return paste("clipboard") == "Alpha beta Gamma"; }))
		<< paste("clipboard");

	// Find: the match is far down the page, scrolled to and marked in
	// the current match's orange.
	ASSERT_EQ(fServer.Xdotool({"key", "ctrl+f"}), 0);
	ASSERT_EQ(fServer.Xdotool({"type", "needle"}), 0);
	EXPECT_TRUE(WaitUntil([&]() {
		Picture shot;
		if (!fServer.Capture(id, &shot))
			return false;
		for (int y = 0; y < shot.height; y++)
			for (int x = 0; x < shot.width; x++) {
				uint32_t p = shot.At(x, y);
				if ((p >> 16) > 0xf0 && ((p >> 8) & 0xff) > 0x60 && ((p >> 8) & 0xff) < 0xb0
					&& (p & 0xff) < 0x80)
					return true;
			}
		return false;
	})) << "no match marked";
	// q goes into the field; Escape closes it, and then q closes the window.
	ASSERT_EQ(fServer.Xdotool({"key", "q"}), 0);
	EXPECT_EQ(host.Wait(300), -1);
	ASSERT_EQ(fServer.Xdotool({"key", "Escape"}), 0);
	ASSERT_EQ(fServer.Xdotool({"key", "q"}), 0);
	EXPECT_EQ(host.Wait(), 0) << host.Output();
}

// Ctrl+Plus and Ctrl+Minus zoom the page in the browsers' steps, laid out
// again at the new scale (a 200 px box is 250 px at 125 %), Ctrl+0 resets;
// the bar says the zoom.
TEST_F(MailHostScreen, ZoomsWithCtrlPlusMinusAndZero)
{
	std::string page = testenv::Path("zoom.html");
	testenv::WriteFile(page,
		"<html><body><div style='width:200px;height:50px;background:#ff0000'>Zoom</div>"
		"<p>Some text to read, larger.</p></body></html>");
	Host host({"--size", "640x480", page});
	unsigned long id = fServer.FindWindow("zoom.html", 15000);
	ASSERT_NE(id, 0u) << host.Output();
	std::string window = std::to_string(id);
	ASSERT_TRUE(WaitUntil([&]() { return fServer.IsMapped(id); }));
	ASSERT_EQ(fServer.Xdotool({"windowfocus", "--sync", window}), 0);
	auto width = [&](int expected) {
		int found = -1;
		WaitUntil([&]() {
			Picture shot;
			if (!fServer.Capture(id, &shot))
				return false;
			int widest = 0;
			for (int y = 0; y < shot.height; y++) {
				int run = 0;
				for (int x = 0; x < shot.width; x++) {
					run = shot.At(x, y) == 0xff0000 ? run + 1 : 0;
					widest = std::max(widest, run);
				}
			}
			found = widest;
			return found == expected;
		});
		return found;
	};
	EXPECT_EQ(width(200), 200);
	ASSERT_EQ(fServer.Xdotool({"key", "ctrl+plus", "ctrl+equal"}), 0);
	EXPECT_EQ(width(250), 250);
	Picture shot;
	ASSERT_TRUE(fServer.Capture(id, &shot));
	EXPECT_TRUE(shot.WritePng(testenv::BuildPath("mailhost-zoom.png")));
	ASSERT_EQ(fServer.Xdotool({"key", "ctrl+0"}), 0);
	EXPECT_EQ(width(200), 200);
	ASSERT_EQ(fServer.Xdotool({"key", "ctrl+minus"}), 0);
	EXPECT_EQ(width(180), 180);
	ASSERT_EQ(fServer.Xdotool({"key", "q"}), 0);
	EXPECT_EQ(host.Wait(), 0) << host.Output();
}

} // namespace
