/*
 * Shows an HTML page in a view: it prepares the text, has litehtml parse and lay it out, and
 * draws, scrolls and tracks the mouse over the result. SetPage decodes bytes and hands them to
 * SetText, which limits and rewrites the text, then calls Build for the document and Layout for
 * its size. Build settles the media queries first, and Layout builds again when their results
 * change with the view's size. Keys, wheel and scroll messages end in ScrollToOffset and
 * ScrollToLeft, which keep the offsets in range. Layout and scrolling work in view pixels, the
 * engine in CSS pixels. The document uses the container, so it must be released first.
 */
#include "browser/PageView.h"

#include <litehtml.h>

#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

#include <mutex>

#include <AppDefs.h>
#include <Message.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>

#include "browser/DefaultStyleSheet.h"
#include "browser/PageBackgrounds.h"
#include "browser/PageCell.h"
#include "browser/PageContainer.h"
#include "browser/PageDirection.h"
#include "browser/PageElements.h"
#include "browser/PageMedia.h"
#include "browser/PageStyles.h"
#include "browser/PageText.h"
#include "browser/PageWords.h"

namespace kit {

namespace {

	// View pixels moved by an arrow key or by a wheel delta of 1.
	const float kLineStep = 40;
	const float kNoticeHeight = 24;

	// One engine context for the process: the default style sheet is
	// parsed once and only read afterwards.
	litehtml::context* engine_context()
	{
		static litehtml::context* context = NULL;
		static std::once_flag once;
		std::call_once(once, []() {
			// context is set only after the sheet has loaded. If loading throws, call_once leaves
			// the flag open and the next call tries again.
			litehtml::context* made = new litehtml::context;
			// The default sheet goes through the page's rewriting too, so
			// that its rules are matched as a browser matches them.
			made->load_master_stylesheet(PageStyles::Sheet(kDefaultStyleSheet).c_str());
			context = made;
		});
		return context;
	}

	// The engine's tree and boxes take some 300 bytes for each byte of the
	// page it parses (a 1 MiB page of tables: 290 MiB at its peak); with a
	// margin for drawing.
	const uint64 kEngineBytesPerByte = 384;
	const uint64 kEngineMargin = (uint64)16 << 20;

	// Whether the address space left (RLIMIT_AS less what is mapped) holds
	// what the engine needs for a page of that many bytes: the engine does
	// not survive running out.
	bool engine_fits(size_t bytes)
	{
		struct rlimit limit;
		// Where the limit or the mapped size cannot be learnt, the page is let through: the check
		// refuses only on figures it has.
		if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
			return true;
		int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return true;
		char line[128];
		ssize_t got = read(fd, line, sizeof(line) - 1);
		close(fd);
		if (got <= 0)
			return true;
		line[got] = '\0';
		// The first number in statm is the total mapped size in pages; strtoull stops at the space
		// after it.
		uint64 mapped = strtoull(line, NULL, 10) * (uint64)sysconf(_SC_PAGESIZE);
		// A text of 1 MiB needs 384 MiB plus the margin of 16 MiB, 400 MiB in all.
		uint64 need = kEngineMargin + (uint64)bytes * kEngineBytesPerByte;
		// The first comparison keeps the unsigned subtraction from wrapping round when more is
		// mapped than the limit allows.
		return mapped < limit.rlim_cur && limit.rlim_cur - mapped >= need;
	}

	const char* notice_text(PageBudget::Limit limit)
	{
		switch (limit) {
		case PageBudget::kTooDeep:
			return "Only the first part of this page is shown: it is nested too deeply.";
		case PageBudget::kTooManyRules:
			return "Some of this page's styles are left out: its style sheets are too long.";
		case PageBudget::kNoMemory:
			return "This page is too large for the memory available.";
		case PageBudget::kSlowStyles:
			return "Some of this page's styles are left out: they take too long to match.";
		default:
			return "Only the first part of this page is shown: it is too large to lay out.";
		}
	}

} // namespace

PageView::PageView(BRect frame, const char* name)
	: BView(frame, name, B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE),
	  fWords(new PageWords), fMarks(new PageMarks)
{
	SetViewColor(255, 255, 255);
}

PageView::~PageView()
{
	// The document refers to the container: it goes first.
	fDocument.reset();
}

void PageView::SetRememberingCells(bool remember)
{
	page_cells_set_remembering(remember);
}

uint64 PageView::CellLayouts()
{
	return page_cells_layouts();
}

void PageView::SetPage(const char* bytes, size_t length, uint64 maxWork, uint64 maxTreeBytes)
{
	std::string text;
	if (bytes != NULL && length > 0)
		text = PageText::ToUTF8(bytes, length);
	SetText(&text, maxWork, maxTreeBytes);
}

void PageView::SetText(std::string* text, uint64 maxWork, uint64 maxTreeBytes)
{
	fDocument.reset();
	fContainer.reset();
	fMedia.reset();
	// Swapping with a temporary gives the memory back, which clear() need not do.
	std::string().swap(fText);
	// No view has this width, so the next FrameResized lays out again unless Layout sets a real
	// one before.
	fLaidOutWidth = -1;
	fPageHeight = 0;
	fPageWidth = 0;
	fScroll = 0;
	fScrollX = 0;
	fLimit = PageBudget::kWhole;
	*fMarks = PageMarks(); // another page: nothing of it is marked
	if (!text->empty())
		fLimit = PageBudget::Fit(text, maxWork, maxTreeBytes);
	// The text is tested again because Fit gets it by pointer and may have changed it.
	if (!text->empty()) {
		*text = PageStyles::Page(*text);
		fContainer.reset(new PageContainer(this));
		fContainer->SetQuirksMode(page_is_quirks(*text));
		fContainer->SetScale(Scale());
		// fText is empty by now, so the swap moves the page over without a copy and leaves the
		// caller's string empty.
		fText.swap(*text);
		std::string().swap(*text);
		PageBackgrounds::Mend(&fText);
		// This follows Mend because Build later applies the media results to this same fText; both
		// must see one text.
		fMedia.reset(new PageMedia(fText));
		if (fMedia->IsEmpty())
			fMedia.reset();
		// A BRect includes its last pixel: bounds from 0 to 799 are 800 pixels wide, hence the + 1
		// here and below.
		BRect bounds = Bounds();
		Build(CssPixels(bounds.Width() + 1), CssPixels(bounds.Height() + 1));
		// The source is kept only to build again when media results change. Without media queries
		// that never happens, so its memory is released.
		if (fMedia == NULL)
			std::string().swap(fText);
		Layout();
	}
	// Layout returns before LaidOut when there is no document, so an empty page or a failed Build
	// is reported here.
	if (fDocument == NULL)
		LaidOut();
	Invalidate();
}

void PageView::Build(int32 width, int32 height)
{
	// The old tree goes before the new one is made, so that the two never take memory together.
	fDocument.reset();
	std::string decided;
	const std::string* text = &fText;
	if (fMedia != NULL) {
		// The results are kept with the document built from them; Layout and FrameResized compare
		// new ones against them.
		fMediaResults = fMedia->Evaluate(width, height);
		decided = fMedia->Apply(fText, fMediaResults);
		text = &decided;
	}
	if (!engine_fits(text->size())) {
		fLimit = PageBudget::kNoMemory;
		return;
	}
	try {
		fDocument = litehtml::document::createFromUTF8(text->c_str(), fContainer.get(),
			engine_context());
		fMatchSteps = fContainer->Matching()->Steps();
		// A limit found earlier keeps its notice; slow styles are reported only for a page that
		// was whole so far.
		if (fContainer->Matching()->Spent() && fLimit == PageBudget::kWhole)
			fLimit = PageBudget::kSlowStyles;
	} catch (...) {
		// Out of memory in the engine: the page stays empty.
		fDocument.reset();
	}
}

void PageView::Layout()
{
	BRect bounds = Bounds();
	int32 viewWidth = (int32)bounds.Width() + 1;
	// The page's own sizes are in CSS pixels: the view's over the zoom.
	int32 width = CssPixels(bounds.Width() + 1);
	int32 height = CssPixels(bounds.Height() + 1);
	// A new size may change which media rules apply, and those are fixed in the parsed document,
	// so it has to be built again before rendering.
	if (fMedia != NULL && fMedia->Evaluate(width, height) != fMediaResults)
		Build(width, height);
	if (fDocument == NULL)
		return;
	fContainer->SetViewport(viewWidth, (int32)bounds.Height() + 1, BPoint(0, 0));
	page_cells_new_pass();
	try {
		// A very narrow view may come to 0 CSS pixels, and the engine is given at least 1.
		fDocument->render(width > 0 ? width : 1);
		page_set_directions(fDocument->root());
	} catch (...) {
		fDocument.reset();
		fPageHeight = 0;
		fPageWidth = 0;
		LaidOut();
		return;
	}
	// This is kept in view pixels, because FrameResized compares it with the view's new width.
	fLaidOutWidth = viewWidth;
	// The notice is not zoomed: a document 1000 high at a scale of 1.5 gives 1500 + 24 = 1524 with
	// a notice.
	fPageHeight = (int32)(fDocument->height() * Scale() + NoticeHeight());
	fPageWidth = (int32)(fDocument->width() * Scale());
	fLayoutCount++;
	LaidOut();
	// The page may have become shorter or narrower than the old offsets allow.
	if (fScroll > MaxScroll())
		fScroll = MaxScroll();
	if (fScrollX > MaxScrollX())
		fScrollX = MaxScrollX();
}

float PageView::NoticeHeight() const
{
	return fLimit != PageBudget::kWhole ? kNoticeHeight : 0;
}

float PageView::MaxScroll() const
{
	// A page of 1524 in a view 600 high can scroll by 924; one that fits gives 0.
	float max = fPageHeight - (Bounds().Height() + 1);
	return max > 0 ? max : 0;
}

float PageView::MaxScrollX() const
{
	float max = fPageWidth - (Bounds().Width() + 1);
	return max > 0 ? max : 0;
}

void PageView::Draw(BRect updateRect)
{
	// Without a document there is still the memory notice to draw.
	if (fDocument == NULL && fLimit != PageBudget::kNoMemory)
		return;
	BRect bounds = Bounds();
	float scroll = fScroll;
	float left = -(float)fScrollX;
	// The page starts below the notice and moves up with the scroll, so the notice scrolls away
	// with it.
	float top = NoticeHeight() - scroll;
	fContainer->SetViewport((int)bounds.Width() + 1, (int)bounds.Height() + 1, BPoint(left, top));
	// The engine's clip is in CSS pixels: a pixel more each way for the
	// rounding.
	float scale = Scale();
	// With the notice at 24, a scroll of 300 and a scale of 2, top is -276. An update from y = 100
	// then starts at (100 + 276) / 2 - 1 = 187 in the page.
	litehtml::position clip((int)((updateRect.left - left) / scale) - 1,
		(int)((updateRect.top - top) / scale) - 1, (int)((updateRect.Width() + 1) / scale) + 3,
		(int)((updateRect.Height() + 1) / scale) + 3);
	try {
		if (fDocument != NULL)
			fDocument->draw(0, 0, 0, &clip);
	} catch (...) {
	}
	DrawMarks(updateRect);
	// Drawn after the page and the marks so that it lies over them, and skipped once it has
	// scrolled out of view.
	if (NoticeHeight() > 0 && scroll < NoticeHeight()) {
		SetDrawingMode(B_OP_COPY);
		SetHighColor(255, 243, 205);
		FillRect(BRect(0, -scroll, bounds.right, NoticeHeight() - 1 - scroll));
		SetHighColor(133, 100, 4);
		FillRect(BRect(0, NoticeHeight() - 1 - scroll, bounds.right, NoticeHeight() - 1 - scroll));
		SetFont(be_plain_font);
		SetDrawingMode(B_OP_OVER);
		font_height height;
		be_plain_font->GetHeight(&height);
		// Centres the line of text in the notice: an ascent of 11 and a descent of 3 leave 10, so
		// the baseline is at 5 + 11 = 16.
		float baseline = (NoticeHeight() - height.ascent - height.descent) / 2 + height.ascent;
		DrawString(notice_text(fLimit), BPoint(8, baseline - scroll));
	}
}

void PageView::FrameResized(float newWidth, float newHeight)
{
	BView::FrameResized(newWidth, newHeight);
	// A new height matters only to the page's media queries.
	if ((int32)newWidth + 1 != fLaidOutWidth
		|| (fMedia != NULL
			&& fMedia->Evaluate(CssPixels(newWidth + 1), CssPixels(newHeight + 1))
				!= fMediaResults))
		Layout();
	else if (fScroll > MaxScroll())
		fScroll = MaxScroll();
	if (fScrollX > MaxScrollX())
		fScrollX = MaxScrollX();
	Invalidate();
}

void PageView::ScrollToOffset(float offset)
{
	// Callers may pass any offset, such as one step past the end. It is limited here, and an
	// offset that does not change causes no redraw.
	float max = MaxScroll();
	offset = offset < 0 ? 0 : (offset > max ? max : offset);
	if (offset == fScroll)
		return;
	fScroll = offset;
	Invalidate();
}

void PageView::ScrollToLeft(float left)
{
	float max = MaxScrollX();
	left = left < 0 ? 0 : (left > max ? max : left);
	if (left == fScrollX)
		return;
	fScrollX = left;
	Invalidate();
}

void PageView::KeyDown(const char* bytes, int32 numBytes)
{
	// ReadingKey is asked first, and a key it takes does not scroll.
	if (ReadingKey(bytes, numBytes))
		return;
	if (bytes == NULL || numBytes != 1) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	// A page step leaves one line step of the old view in sight: 600 pixels move by 560. Very low
	// views still move by a full line step.
	float page = Bounds().Height() + 1 - kLineStep;
	if (page < kLineStep)
		page = kLineStep;
	switch (bytes[0]) {
	case B_UP_ARROW:
		ScrollToOffset(fScroll - kLineStep);
		break;
	case B_DOWN_ARROW:
		ScrollToOffset(fScroll + kLineStep);
		break;
	case B_LEFT_ARROW:
		ScrollToLeft(fScrollX - kLineStep);
		break;
	case B_RIGHT_ARROW:
		ScrollToLeft(fScrollX + kLineStep);
		break;
	case B_PAGE_UP:
		ScrollToOffset(fScroll - page);
		break;
	case B_PAGE_DOWN:
	case B_SPACE:
		ScrollToOffset(fScroll + page);
		break;
	case B_HOME:
		ScrollToOffset(0);
		break;
	case B_END:
		ScrollToOffset(MaxScroll());
		break;
	default:
		BView::KeyDown(bytes, numBytes);
		break;
	}
}

void PageView::MouseDown(BPoint where)
{
	if (fDocument == NULL)
		return;
	// The engine gets the point twice: in the page's coordinates, then as it lies in the view.
	int x = (int)PagePoint(where).x;
	int y = (int)PagePoint(where).y;
	litehtml::position::vector redraw;
	if (fDocument->on_lbutton_down(x, y, (int)where.x, (int)where.y, redraw))
		Invalidate();
	StartSelecting(where);
}

void PageView::MouseUp(BPoint where)
{
	if (fDocument == NULL)
		return;
	int x = (int)PagePoint(where).x;
	int y = (int)PagePoint(where).y;
	litehtml::position::vector redraw;
	// The release counts for the element under the pointer now.
	bool changed = fDocument->on_mouse_over(x, y, (int)where.x, (int)where.y, redraw);
	// The call stands left of the "||" so that it runs even when changed is already true; the
	// other way round, the release would be skipped.
	changed = fDocument->on_lbutton_up(x, y, (int)where.x, (int)where.y, redraw) || changed;
	if (changed)
		Invalidate();
	std::string link = fContainer->TakeClickedLink();
	// A drag that selected text follows no link.
	if (EndSelecting(where))
		link.clear();
	if (!link.empty() && Window() != NULL) {
		BMessage clicked(KIT_LINK_CLICKED);
		clicked.AddString("be:url", link.c_str());
		Window()->PostMessage(&clicked);
	}
}

void PageView::MessageReceived(BMessage* message)
{
	if (message->what == KIT_PAGE_SCROLL) {
		// x and y are offsets to go to, not steps, and either may be absent.
		float offset;
		if (message->FindFloat("x", &offset) == B_OK)
			ScrollToLeft(offset);
		if (message->FindFloat("y", &offset) == B_OK)
			ScrollToOffset(offset);
		return;
	}
	if (message->what == B_MOUSE_WHEEL_CHANGED) {
		// A field the message lacks leaves its 0, and that direction does not move. A delta of 3
		// scrolls by 120 pixels.
		float x = 0, y = 0;
		int32 modifiers = 0;
		message->FindFloat("be:wheel_delta_x", &x);
		message->FindFloat("be:wheel_delta_y", &y);
		message->FindInt32("modifiers", &modifiers);
		// Shift turns the wheel sideways, as in browsers.
		if ((modifiers & B_SHIFT_KEY) != 0 && x == 0) {
			x = y;
			y = 0;
		}
		if (x != 0)
			ScrollToLeft(fScrollX + x * kLineStep);
		if (y != 0)
			ScrollToOffset(fScroll + y * kLineStep);
		return;
	}
	BView::MessageReceived(message);
}

} // namespace kit
