/*
 * Shows an HTML page in a real window and lets tests look at its pixels. The constructor writes
 * the page into the test tree, sends its file URL to the replicant and syncs, so the pixel readers
 * can be used as soon as it returns. Count() and Box() both scan through At(), which moves page
 * coordinates down past the bar, and judge colours with Near().
 */
#include "tests/support/shown_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include <Message.h>
#include <Messenger.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "tests/support/test_env.h"

namespace testenv {

bool Near(rgb_color a, rgb_color b, int within)
{
	// The limit itself is outside: at 40 a difference of 39 matches and 40 does not. Alpha is not
	// compared.
	return abs(a.red - b.red) < within && abs(a.green - b.green) < within
		&& abs(a.blue - b.blue) < within;
}

ShownPage::ShownPage(const std::string& html, const std::string& name, float width)
	: fWindow(new BWindow(BRect(0, 0, width - 1, 299), "page", B_TITLED_WINDOW, 0)),
	  fReplicant(new BrowserReplicant(BRect(0, 0, width - 1, 299))), fWidth((int)width)
{
	std::string path = Path(name);
	WriteFile(path, html);
	fWindow->SetPulseRate(0);
	fWindow->AddChild(fReplicant);
	fWindow->Show();
	BMessage open(KIT_OPEN_URL);
	open.AddString("be:url", ("file://" + path).c_str());
	EXPECT_EQ(BMessenger(fReplicant).SendMessage(&open, (BHandler*)NULL, B_INFINITE_TIMEOUT), B_OK);
	Sync();
}

ShownPage::~ShownPage()
{
	// Quit() needs the window locked; it deletes the window together with its child views, the
	// replicant among them.
	fWindow->Lock();
	fWindow->Quit();
}

void ShownPage::Sync()
{
	EXPECT_EQ(kit_window_sync(fWindow), B_OK);
}

BView* ShownPage::Page() const
{
	return fReplicant->FindView("HTMLAreaView");
}

rgb_color ShownPage::At(int x, int y) const
{
	return kit_window_pixel(fWindow, x, y + (int)kPageTop);
}

int ShownPage::Count(rgb_color color, int left, int top, int right, int bottom, int within) const
{
	// For a width of 400 the defaults become right 399 and bottom 271.
	right = right < 0 ? fWidth - 1 : right;
	bottom = bottom < 0 ? Height() - 1 : bottom;
	int count = 0;
	for (int y = top; y <= bottom; y++) {
		for (int x = left; x <= right; x++)
			count += Near(At(x, y), color, within) ? 1 : 0;
	}
	return count;
}

BRect ShownPage::Box(rgb_color color, int within) const
{
	// Starts inside out, so with no match left stays above right and the box is invalid.
	BRect box(1e6, 1e6, -1, -1);
	for (int y = 0; y < Height(); y++) {
		for (int x = 0; x < fWidth; x++) {
			if (Near(At(x, y), color, within)) {
				box.left = std::min(box.left, (float)x);
				box.top = std::min(box.top, (float)y);
				box.right = std::max(box.right, (float)x);
				box.bottom = std::max(box.bottom, (float)y);
			}
		}
	}
	return box;
}

} // namespace testenv
