// A page shown as the mail host shows it, for the page's tests: a window
// with a browser replicant that opens the page from a file, and the pixels
// of its page area.
#ifndef TEST_SHOWN_PAGE_H
#define TEST_SHOWN_PAGE_H

#include <string>

#include <GraphicsDefs.h>
#include <Rect.h>

class BrowserReplicant;
class BView;
class BWindow;

namespace testenv {

// The page view's top in the replicant (below its bar).
const float kPageTop = 28;

// Whether two colours are within `within` of each other in every channel.
bool Near(rgb_color a, rgb_color b, int within = 40);

// A window of width x 300 with a browser replicant showing the page, which
// is written to the test tree as `name`.
class ShownPage {
public:
	explicit ShownPage(const std::string& html, const std::string& name = "page.html",
		float width = 400);
	~ShownPage();
	ShownPage(const ShownPage&) = delete;
	ShownPage& operator=(const ShownPage&) = delete;

	void Sync();
	BrowserReplicant* Replicant() const { return fReplicant; }
	BView* Page() const;
	BWindow* Window() const { return fWindow; }
	int Width() const { return fWidth; }
	// The height of the page area.
	int Height() const { return 300 - (int)kPageTop; }

	// A pixel of the page area, in the page view's coordinates.
	rgb_color At(int x, int y) const;
	// Pixels of the page area (view coordinates, edges included) near the
	// colour; right and bottom < 0 stand for the area's edges.
	int Count(rgb_color color, int left = 0, int top = 0, int right = -1, int bottom = -1,
		int within = 40) const;
	// The bounding box of the pixels near the colour (invalid if none).
	BRect Box(rgb_color color, int within = 40) const;

private:
	BWindow* fWindow;
	BrowserReplicant* fReplicant;
	int fWidth;
};

} // namespace testenv

#endif
