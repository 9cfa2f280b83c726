// The browser stand-in's page area, the view named "HTMLAreaView": it lays
// the page out with litehtml at its own width, again after every resize,
// and paints the part it shows in its window's thread. It scrolls both
// ways, a page wider than the view sideways: a KIT_PAGE_SCROLL message sets
// the offsets, and the arrow keys, Page Up and Down, Home, End, the space
// bar and the mouse wheel (sideways with Shift) move them. A click on a
// link follows nothing: the window gets a KIT_LINK_CLICKED message. A page past the bounds of
// PageBudget is laid out up to them and says so in a bar at its top.
#ifndef KIT_BROWSER_PAGE_VIEW_H
#define KIT_BROWSER_PAGE_VIEW_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <View.h>

#include "browser/PageBudget.h"

namespace litehtml {
class document;
}

namespace kit {

class PageBar;
class PageContainer;
class PageMedia;
class PageWords;
struct PageMarks;

class PageView : public BView {
public:
	PageView(BRect frame, const char* name);
	virtual ~PageView();

	// Lays the page out from its bytes, in any encoding PageText reads;
	// an empty page shows nothing. maxWork and maxTreeBytes are
	// PageBudget's bounds (the benchmarks lift them to time the engine on
	// whole pages).
	void SetPage(const char* bytes, size_t length, uint64 maxWork = PageBudget::kMaxWork,
		uint64 maxTreeBytes = PageBudget::kMaxTreeBytes);
	// The same from the page's text as PageFile reads it: UTF-8, its
	// comments dropped. The text is used up.
	void SetText(std::string* text, uint64 maxWork = PageBudget::kMaxWork,
		uint64 maxTreeBytes = PageBudget::kMaxTreeBytes);

	// Table cells remember their layouts (PageCell); off, the engine lays
	// every cell out each time it asks (tests and benchmarks compare). For
	// the whole process; CellLayouts counts the layouts done.
	static void SetRememberingCells(bool remember);
	static uint64 CellLayouts();

	virtual void Draw(BRect updateRect);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void MessageReceived(BMessage* message);

	// The reader's bar above the page (PageBar), which this view tells of
	// the link under the pointer and of the pictures not loaded.
	void SetBar(PageBar* bar);
	PageBar* Bar() const { return fBar; }
	// The page's words where they are laid out.
	const PageWords& Words() const { return *fWords; }
	// The text the reader selected with the mouse (or Ctrl+A), as copied.
	std::string SelectedText() const;

	// The zoom in percent (100 for none), one of ZoomSteps; the page is laid
	// out again at the new scale, text and pictures, and keeps its place.
	void SetZoom(int32 percent);
	int32 Zoom() const { return fZoom; }
	// The steps Ctrl+Plus and Ctrl+Minus go through, as browsers': 50 to 300.
	static int32 ZoomStep(int32 percent, int32 steps);

	// Clamped to the page: the top and the left edge of what is shown.
	void ScrollToOffset(float offset);
	void ScrollToLeft(float left);

	// Safe from any thread.
	int32 PageHeight() const { return fPageHeight; }
	int32 PageWidth() const { return fPageWidth; }
	float ScrollOffset() const { return fScroll; }
	float HorizontalScrollOffset() const { return fScrollX; }
	int32 LayoutCount() const { return fLayoutCount; }
	PageBudget::Limit Limit() const { return fLimit; }
	// Selector matching steps the page's document took (PageMatching).
	uint64 MatchSteps() const { return fMatchSteps; }

private:
	void Layout();
	// Makes the document from the page's text, its media queries decided
	// for a view of this size.
	void Build(int32 width, int32 height);
	float NoticeHeight() const;
	float MaxScroll() const;
	float MaxScrollX() const;
	// The page's coordinates (CSS pixels) of a point of the view.
	BPoint PagePoint(BPoint where) const;
	float Scale() const { return fZoom / 100.0f; }
	int32 CssPixels(float viewPixels) const { return (int32)(viewPixels / Scale()); }
	// A box of the page in the view's coordinates.
	BRect ViewBox(int x, int y, int width, int height) const;
	// After every layout: the words' places, the bar's count.
	void LaidOut();
	// Selecting, copying and finding (PageReading.cpp): the keys they take
	// (true when taken), the press and release, the marks drawn over the
	// page, and the current match shown.
	bool ReadingKey(const char* bytes, int32 numBytes);
	void StartSelecting(BPoint where);
	bool EndSelecting(BPoint where);
	void DrawMarks(BRect updateRect);
	void FindAgain(bool fromView);
	void ShowMatch(int32 step);

	std::unique_ptr<PageContainer> fContainer;
	std::shared_ptr<litehtml::document> fDocument;
	// A page with media queries keeps its text, to be built again when a
	// new size changes what they say.
	std::unique_ptr<PageMedia> fMedia;
	std::vector<bool> fMediaResults;
	std::string fText;
	int32 fLaidOutWidth = -1;
	std::atomic<int32> fPageHeight{0};
	std::atomic<int32> fPageWidth{0};
	std::atomic<float> fScroll{0};
	std::atomic<float> fScrollX{0};
	std::atomic<int32> fLayoutCount{0};
	std::atomic<uint64> fMatchSteps{0};
	std::atomic<PageBudget::Limit> fLimit{PageBudget::kWhole};
	PageBar* fBar = NULL;
	int32 fZoom = 100;
	std::unique_ptr<PageWords> fWords;
	std::unique_ptr<PageMarks> fMarks;
};

} // namespace kit

#endif
