// The page laid out as a browser lays it out, read back from the pixels of
// a page view as wide as a browser's window that drew the same pages
// (tests/pages/): media queries of the view's size and scheme, and the
// presentational hints of tables, cells and <center>.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <Window.h>
#include <kit/Observe.h>

#include "browser/PageView.h"
#include "test_env.h"

namespace {

rgb_color rgb(uint32 hex)
{
	return make_color(hex >> 16, (hex >> 8) & 0xff, hex & 0xff, 255);
}

bool near(rgb_color a, rgb_color b)
{
	return abs(a.red - b.red) < 8 && abs(a.green - b.green) < 8 && abs(a.blue - b.blue) < 8;
}

bool dark(rgb_color c)
{
	return c.red + c.green + c.blue < 3 * 100;
}

// A window whose one view is the page, 772 pixels wide.
class LaidOutPage {
public:
	explicit LaidOutPage(const std::string& name, int width = 772, int height = 600)
		: fWindow(new BWindow(BRect(0, 0, width - 1, height - 1), "page", B_TITLED_WINDOW, 0)),
		  fView(new kit::PageView(BRect(0, 0, width - 1, height - 1), "HTMLAreaView")),
		  fWidth(width), fHeight(height)
	{
		std::string html = testenv::ReadFile(testenv::SourcePath("tests/pages/" + name));
		EXPECT_FALSE(html.empty()) << name;
		fWindow->SetPulseRate(0);
		fWindow->AddChild(fView);
		fWindow->Show();
		fWindow->Lock();
		fView->SetPage(html.data(), html.size());
		fWindow->Unlock();
		Sync();
	}
	~LaidOutPage()
	{
		fWindow->Lock();
		fWindow->Quit();
	}

	void Sync() { EXPECT_EQ(kit_window_sync(fWindow), B_OK); }

	void Resize(int width, int height)
	{
		fWindow->Lock();
		fWindow->ResizeTo(width - 1, height - 1);
		fWindow->Unlock();
		fWidth = width;
		fHeight = height;
		Sync();
	}

	rgb_color At(int x, int y) const { return kit_window_pixel(fWindow, x, y); }

	int Count(rgb_color color) const
	{
		int count = 0;
		for (int y = 0; y < fHeight; y++) {
			for (int x = 0; x < fWidth; x++)
				count += near(At(x, y), color);
		}
		return count;
	}

	// The boxes of a colour, top to bottom, one for each run of rows that
	// have it; each box spans the pixels of that colour in its rows.
	std::vector<BRect> Boxes(rgb_color color) const
	{
		std::vector<BRect> boxes;
		bool inBox = false;
		for (int y = 0; y < fHeight; y++) {
			int left = -1, right = -1;
			for (int x = 0; x < fWidth; x++) {
				if (near(At(x, y), color)) {
					if (left < 0)
						left = x;
					right = x;
				}
			}
			if (left < 0) {
				inBox = false;
				continue;
			}
			if (!inBox)
				boxes.push_back(BRect(left, y, right, y));
			BRect& box = boxes.back();
			box.left = std::min(box.left, (float)left);
			box.right = std::max(box.right, (float)right);
			box.bottom = y;
			inBox = true;
		}
		return boxes;
	}

	// The leftmost dark pixel in the box: where its text starts.
	int TextLeft(const BRect& box) const
	{
		for (int x = (int)box.left; x <= (int)box.right; x++) {
			for (int y = (int)box.top; y <= (int)box.bottom; y++) {
				if (dark(At(x, y)))
					return x;
			}
		}
		return -1;
	}
	int TextTop(const BRect& box) const
	{
		for (int y = (int)box.top; y <= (int)box.bottom; y++) {
			for (int x = (int)box.left; x <= (int)box.right; x++) {
				if (dark(At(x, y)))
					return y;
			}
		}
		return -1;
	}

private:
	BWindow* fWindow;
	kit::PageView* fView;
	int fWidth;
	int fHeight;
};

} // namespace

TEST(PageLayout, MediaQueriesSeeTheViewsWidthAndFollowIt)
{
	const rgb_color green = rgb(0xccffcc), red = rgb(0xff9999), blue = rgb(0x9999ff);
	LaidOutPage page("media-width.html");
	// max-width:600px and max-width:100px off, min-width:480px on.
	EXPECT_EQ(page.Boxes(green).size(), 2u);
	EXPECT_EQ(page.Boxes(blue).size(), 1u);
	EXPECT_EQ(page.Count(red), 0);
	// Narrower than 600 but wider than 480: the first rule holds too.
	page.Resize(500, 600);
	EXPECT_EQ(page.Boxes(red).size(), 1u);
	EXPECT_EQ(page.Boxes(blue).size(), 1u);
	EXPECT_EQ(page.Boxes(green).size(), 1u);
	// And back.
	page.Resize(772, 600);
	EXPECT_EQ(page.Count(red), 0);
	EXPECT_EQ(page.Boxes(blue).size(), 1u);
}

TEST(PageLayout, ADarkSchemeBlockStaysOffOnTheLightPage)
{
	LaidOutPage page("media-dark-scheme.html");
	EXPECT_EQ(page.Count(rgb(0x222222)), 0);
	// The card's inside is white with its dark grey text.
	EXPECT_EQ(page.At(400, 30), rgb(0xffffff));
	EXPECT_GT(page.Count(rgb(0x333333)), 20);
}
