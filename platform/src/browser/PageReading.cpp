// The page view's side of the reader's bar: the link under the pointer,
// the pictures the page asked for and did not get; and the reader's marks:
// text selected with the mouse and copied, and the find field's matches.
#include "browser/PageView.h"

#include <litehtml.h>
#include <math.h>

#include <InterfaceDefs.h>
#include <Message.h>
#include <Window.h>

#include "browser/PageBar.h"
#include "browser/PageContainer.h"
#include "browser/PageLink.h"
#include "browser/PageWords.h"
#include "interface/ScreenWindow.h"

namespace kit {

// A bar set after the page is built gets the count of remote pictures at once, since LaidOut tells
// it only at the next layout. A null bar detaches it, and the other methods here test fBar before
// they use it.
void PageView::SetBar(PageBar* bar)
{
	fBar = bar;
	if (fBar != NULL)
		fBar->SetRemotePictures(fContainer != NULL ? fContainer->RemotePictureCount() : 0);
}

// Scrolling is added and the notice above the page taken off before the scale is divided out. With
// a scale of 2, fScroll 100 and a notice 20 high, a view y of 30 is page y (30 + 100 - 20) / 2 =
// 55.
BPoint PageView::PagePoint(BPoint where) const
{
	return BPoint((where.x + fScrollX) / Scale(), (where.y + fScroll - NoticeHeight()) / Scale());
}

// The reverse of PagePoint, for boxes. Both edges are rounded, not the width, so neighbouring
// boxes meet without a gap or an overlap; the -1 is there because a BRect includes its last pixel.
// At scale 1.5 a box at x 1, width 1 covers pixel 2 alone, and the next one starts at 3.
BRect PageView::ViewBox(int x, int y, int width, int height) const
{
	float scale = Scale(), left = -fScrollX, top = NoticeHeight() - fScroll;
	return BRect(left + roundf(x * scale), top + roundf(y * scale),
		left + roundf((x + width) * scale) - 1, top + roundf((y + height) * scale) - 1);
}

// Takes the first step not below percent, moves by steps and stops at either end of the table.
// With steps 0 it only snaps: 105 gives 110. From 100, one step up is 110 and one down is 90.
int32 PageView::ZoomStep(int32 percent, int32 steps)
{
	static const int32 kSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
	const int32 count = (int32)(sizeof(kSteps) / sizeof(kSteps[0]));
	int32 at = 0;
	while (at < count - 1 && kSteps[at] < percent)
		at++;
	at += steps;
	return kSteps[at < 0 ? 0 : at >= count ? count - 1 : at];
}

void PageView::SetZoom(int32 percent)
{
	percent = ZoomStep(percent, 0);
	if (percent == fZoom)
		return;
	// The same part of the page stays at the top.
	float top = (fScroll - NoticeHeight()) / Scale(), left = fScrollX / Scale();
	// Top and left are in page units by now, worked out with the old scale; every Scale() from
	// here on has to be the new one.
	fZoom = percent;
	if (fContainer != NULL) {
		fContainer->SetScale(Scale());
		fLaidOutWidth = -1;
		Layout();
	}
	// The old offsets belong to the old scale, so scrolling starts again from zero. A page y of
	// 400 at the top goes to 800 plus the notice at scale 2. While the notice is still at the top
	// of the view, top is not above 0 and the view stays at the very start.
	fScroll = 0;
	fScrollX = 0;
	ScrollToOffset(top > 0 ? top * Scale() + NoticeHeight() : 0);
	ScrollToLeft(left * Scale());
	if (fBar != NULL)
		fBar->SetZoom(fZoom);
	Invalidate();
}

void PageView::LaidOut()
{
	// This comes first: matches are kept as word indexes, so a search is only good for the words
	// collected from the newest layout.
	fWords->Collect(fDocument != NULL ? fDocument->root() : litehtml::element::ptr());
	if (fBar != NULL && fBar->FindOpen()) {
		// The same words in new places: the matches follow, the current
		// one kept.
		int32 match = fMarks->match;
		fMarks->matches = fWords->Find(fBar->FindText());
		int32 count = (int32)fMarks->matches.size();
		// No matches gives -1, and a first match appearing where there was none gives 0. An index
		// past the end falls back to the last: 5 with three matches left becomes 2.
		fMarks->match = count == 0 ? -1 : match < 0 ? 0 : match < count ? match : count - 1;
		// The bar counts from 1, so "no current match", -1, is shown as 0.
		fBar->SetMatches(fMarks->match + 1, count);
	}
	if (fBar != NULL) {
		fBar->ClearLink();
		fBar->SetRemotePictures(fContainer != NULL ? fContainer->RemotePictureCount() : 0);
	}
}

namespace {

	// Marks are drawn over the text, the text showing through.
	const rgb_color kSelection = make_color(51, 128, 255, 96);
	const rgb_color kMatch = make_color(255, 214, 0, 128);
	const rgb_color kCurrentMatch = make_color(255, 128, 0, 160);

	// Read from the message the window is handling, so it is meant for use inside an input hook;
	// without a window or a message it gives 0, no modifiers.
	int32 current_modifiers(const BView* view)
	{
		int32 modifiers = 0;
		if (view->Window() != NULL && view->Window()->CurrentMessage() != NULL)
			view->Window()->CurrentMessage()->FindInt32("modifiers", &modifiers);
		return modifiers;
	}

	bool pressed(const BView* view)
	{
		int32 buttons = 0;
		if (view->Window() != NULL && view->Window()->CurrentMessage() != NULL)
			view->Window()->CurrentMessage()->FindInt32("buttons", &buttons);
		return (buttons & B_PRIMARY_MOUSE_BUTTON) != 0;
	}

} // namespace

void PageView::MouseMoved(BPoint where, uint32 transit, const BMessage*)
{
	BPoint point = PagePoint(where);
	if (fMarks->selecting && fContainer != NULL) {
		// A move with the primary button up ends a selection still under way, so one whose release
		// was not noticed does not go on following the pointer.
		if (!pressed(this)) {
			EndSelecting(where);
		} else {
			// Dragged past the top or the bottom: the page follows, as far.
			float bottom = Bounds().bottom;
			// The distance past the edge is the distance scrolled: a pointer 12 pixels above the
			// view scrolls up by 12. The page point is then taken again, as fScroll has changed
			// under it.
			if (where.y < 0 || where.y > bottom) {
				ScrollToOffset(fScroll + (where.y < 0 ? where.y : where.y - bottom));
				point = PagePoint(where);
			}
			PageSpot spot = fWords->SpotAt((int)point.x, (int)point.y,
				[this](const std::string& text, litehtml::uint_ptr font) {
					return fContainer->text_width(text.c_str(), font);
				});
			// The anchor stays where the drag began and the range is kept with its earlier spot
			// first, also when dragging backwards; DrawMarks reads first as the top and second as
			// the bottom.
			PageRange range = spot < fMarks->anchor ? PageRange(spot, fMarks->anchor)
													: PageRange(fMarks->anchor, spot);
			if (range != fMarks->selection) {
				fMarks->selection = range;
				Invalidate();
			}
		}
	}
	if (fBar == NULL)
		return;
	// Checked only after the selecting above, so a drag goes on outside the view while the bar
	// stops showing a link.
	if (transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW) {
		fBar->ClearLink();
		return;
	}
	const PageWordLink* link = fWords->LinkAt((int)point.x, (int)point.y);
	if (link != NULL)
		fBar->SetLink(PageLink::Describe(link->href, link->text));
	else
		fBar->ClearLink();
}

void PageView::StartSelecting(BPoint where)
{
	if (fContainer == NULL)
		return;
	BPoint point = PagePoint(where);
	// Read before the selection is overwritten: only an old selection that was visible needs a
	// redraw, as the new one starts empty.
	bool had = fMarks->selection.first != fMarks->selection.second;
	fMarks->anchor = fWords->SpotAt((int)point.x, (int)point.y,
		[this](const std::string& text, litehtml::uint_ptr font) {
			return fContainer->text_width(text.c_str(), font);
		});
	fMarks->selection = PageRange(fMarks->anchor, fMarks->anchor);
	fMarks->selecting = true;
	if (had)
		Invalidate();
}

// True only when text was selected and copied; a click without a drag, or a call with no selecting
// under way, gives false. The flag is cleared first, so when MouseMoved has already ended the drag
// a later call does nothing.
bool PageView::EndSelecting(BPoint)
{
	if (!fMarks->selecting)
		return false;
	fMarks->selecting = false;
	std::string text = SelectedText();
	if (text.empty())
		return false;
	// As X11 programs do: what is selected is the primary selection.
	ScreenWindow::CopyText(text.c_str(), true);
	return true;
}

std::string PageView::SelectedText() const
{
	return fWords->Text(fMarks->selection);
}

void PageView::DrawMarks(BRect updateRect)
{
	if (fContainer == NULL)
		return;
	auto measure = [this](const std::string& text, litehtml::uint_ptr font) {
		return fContainer->text_width(text.c_str(), font);
	};
	float top = NoticeHeight() - fScroll;
	// Only marks in the update rectangle are measured.
	float first = (updateRect.top - top) / Scale(), last = (updateRect.bottom - top) / Scale();
	// The index tests must come before the look into words, and they also drop ranges that do not
	// fit the present word list. Then the range's last word must reach down to the update
	// rectangle and its first word must not start below it.
	auto visible = [&](const PageRange& range) {
		const std::vector<PageWord>& words = fWords->Words();
		if (range.first.word < 0 || range.second.word >= (int32)words.size())
			return false;
		return words[range.second.word].box.bottom() >= first
			&& words[range.first.word].box.y <= last;
	};
	SetDrawingMode(B_OP_ALPHA);
	auto fill = [&](const PageRange& range, rgb_color color) {
		if (!visible(range))
			return;
		SetHighColor(color);
		for (const litehtml::position& box : fWords->Boxes(range, measure))
			FillRect(ViewBox(box.x, box.y, box.width, box.height));
	};
	// Matches go first and the selection last, so that it tints a match it overlaps.
	for (size_t i = 0; i < fMarks->matches.size(); i++)
		fill(fMarks->matches[i], (int32)i == fMarks->match ? kCurrentMatch : kMatch);
	if (fMarks->selection.first != fMarks->selection.second)
		fill(fMarks->selection, kSelection);
	// The drawing mode belongs to the view and outlasts this call; left at alpha, it would affect
	// later drawing.
	SetDrawingMode(B_OP_COPY);
}

// With fromView false the first match of the page becomes current. The same happens when every
// match lies above the view, because the loop then leaves match at 0.
void PageView::FindAgain(bool fromView)
{
	fMarks->matches = fWords->Find(fBar != NULL ? fBar->FindText() : std::string());
	fMarks->match = -1;
	if (!fMarks->matches.empty()) {
		// The first match from the top of what the view shows, as browsers
		// begin.
		fMarks->match = 0;
		float top = (fScroll - NoticeHeight()) / Scale();
		const std::vector<PageWord>& words = fWords->Words();
		for (size_t i = 0; fromView && i < fMarks->matches.size(); i++) {
			if (words[fMarks->matches[i].first.word].box.y >= top) {
				fMarks->match = (int32)i;
				break;
			}
		}
	}
	// A step of 0 keeps the current match but still scrolls to it, tells the bar and redraws, also
	// when nothing was found and old marks must go.
	ShowMatch(0);
}

void PageView::ShowMatch(int32 step)
{
	int32 count = (int32)fMarks->matches.size();
	if (count > 0) {
		// In C++ the remainder of a negative number is negative, hence the added count. With five
		// matches, -1 from match 0 gives (-1 + 5) % 5 = 4, and 1 from match 4 gives 0.
		fMarks->match = ((fMarks->match + step) % count + count) % count;
		std::vector<litehtml::position> boxes = fWords->Boxes(fMarks->matches[fMarks->match],
			[this](const std::string& text, litehtml::uint_ptr font) {
				return fContainer->text_width(text.c_str(), font);
			});
		if (!boxes.empty()) {
			// Into view, a third down the view when it has to move.
			const litehtml::position& found = boxes.front();
			float scale = Scale();
			// Scaled and moved below the notice but not scrolled, so it compares directly with
			// fScroll and fScrollX. In a view 600 high, a match at 900 that is out of sight
			// scrolls to 700.
			BRect box(found.x * scale, found.y * scale + NoticeHeight(), found.right() * scale,
				found.bottom() * scale + NoticeHeight());
			float height = Bounds().Height() + 1, width = Bounds().Width() + 1;
			if (box.top < fScroll || box.bottom > fScroll + height)
				ScrollToOffset(box.top - height / 3);
			if (box.left < fScrollX || box.right > fScrollX + width)
				ScrollToLeft(box.left - width / 3);
		}
	}
	if (fBar != NULL)
		fBar->SetMatches(count > 0 ? fMarks->match + 1 : 0, count);
	Invalidate();
}

// True means the key was used up; false leaves it to the caller.
bool PageView::ReadingKey(const char* bytes, int32 numBytes)
{
	if (bytes == NULL || numBytes <= 0)
		return false;
	int32 modifiers = current_modifiers(this);
	bool control = (modifiers & B_CONTROL_KEY) != 0;
	char key = bytes[0];
	if (control && numBytes == 1) {
		switch (key) {
		case 0x01: // Ctrl+A
			if (!fWords->Words().empty()) {
				const PageWord& last = fWords->Words().back();
				fMarks->selection = PageRange(PageSpot(),
					PageSpot{(int32_t)fWords->Words().size() - 1, (int32_t)last.text.size()});
				ScreenWindow::CopyText(SelectedText().c_str(), true);
				Invalidate();
			}
			return true;
		case 0x03: // Ctrl+C
			if (!SelectedText().empty())
				ScreenWindow::CopyText(SelectedText().c_str(), false);
			return true;
		case 0x06: // Ctrl+F
			if (fBar != NULL)
				fBar->OpenFind();
			return true;
		// Ctrl with + (the = key, shifted or not, as on most layouts), -
		// and 0.
		case '+':
		case '=':
			SetZoom(ZoomStep(fZoom, 1));
			return true;
		case '-':
		case '_':
			SetZoom(ZoomStep(fZoom, -1));
			return true;
		case '0':
			SetZoom(100);
			return true;
		}
	}
	// Other Ctrl keys stop here, so they are not typed into the find field.
	if (fBar == NULL || !fBar->FindOpen() || control)
		return false;
	// The find field takes what is typed; the arrows still scroll.
	std::string text = fBar->FindText();
	if (numBytes == 1 && key == B_ESCAPE) {
		fBar->CloseFind();
		fMarks->matches.clear();
		fMarks->match = -1;
		Invalidate();
		return true;
	}
	if (numBytes == 1 && key == B_RETURN) {
		ShowMatch((modifiers & B_SHIFT_KEY) != 0 ? -1 : 1);
		return true;
	}
	if (numBytes == 1 && key == B_BACKSPACE) {
		// Steps back over UTF-8 continuation bytes, then erases from the lead byte, so a whole
		// character goes. For "a" and a two-byte letter, end goes from 3 to 2 and the erase starts
		// at 1. Empty text stays empty.
		size_t end = text.size();
		while (end > 0 && ((unsigned char)text[end - 1] & 0xc0) == 0x80)
			end--;
		text.erase(end > 0 ? end - 1 : 0);
	} else if ((unsigned char)key >= 0x20 && key != 0x7f) {
		text.append(bytes, numBytes);
	} else
		return false;
	fBar->SetFindText(text);
	FindAgain(true);
	return true;
}

} // namespace kit
