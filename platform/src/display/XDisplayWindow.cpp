/*
 * Lets a window's thread use a window on the X server without making Xlib calls itself. Each
 * object has one hold on the display and shares its state with the display's thread. Requests
 * whose outcome is needed at once go through Run(), the others through Post(). Present() is the
 * exception that touches the image directly: it copies the pixels under the state's lock and posts
 * only the showing of them.
 */
#include "display/XDisplayWindow.h"

#include <algorithm>

#include <Window.h>

#include "display/PixelRows.h"
#include "display/WindowShare.h"
#include "display/XDisplay.h"

namespace kit {

XDisplayWindow::XDisplayWindow(XDisplay* display, const std::shared_ptr<XWindowState>& state)
	: fDisplay(display), fState(state)
{
}

ScreenWindow* XDisplayWindow::Open(BWindow* window, const char* title, BRect frame,
	window_type type, uint32 flags)
{
	XDisplay* display = XDisplay::Acquire();
	if (display == NULL)
		return NULL;
	auto state = std::make_shared<XWindowState>();
	// Set before MakeWindow(), which already sends the target its first request for a frame.
	state->target = BMessenger(window);
	bool made = false;
	display->Run([&]() { made = display->MakeWindow(state, title, frame, type, flags); });
	if (!made) {
		display->Release();
		return NULL;
	}
	return new XDisplayWindow(display, state);
}

bool XDisplayWindow::CopyText(const char* text, bool primary, bool* open)
{
	// Does not open a connection for the sake of a copy. Through open the caller can tell a
	// display that is not there from a selection that could not be taken.
	XDisplay* display = XDisplay::AcquireOpen();
	*open = display != NULL;
	if (display == NULL)
		return false;
	bool done = false;
	std::string copied = text;
	display->Run([&]() { done = display->OwnSelection(copied, primary); });
	display->Release();
	return done;
}

XDisplayWindow::~XDisplayWindow()
{
	XWindowState* state = fState.get();
	// Waits for the window's end, and only then gives up the hold: Release() may delete the
	// display.
	fDisplay->Run([&]() { fDisplay->EndWindow(state); });
	fDisplay->Release();
}

void XDisplayWindow::SetTitle(const char* title)
{
	// The posted work may run after this object is gone, so it takes its own reference to the
	// state and a copy of the display's pointer, never this.
	std::shared_ptr<XWindowState> state = fState;
	std::string text = title != NULL ? title : "";
	XDisplay* display = fDisplay;
	fDisplay->Post([display, state, text]() { display->SetTitle(state.get(), text); });
}

void XDisplayWindow::SetHidden(bool hidden)
{
	std::shared_ptr<XWindowState> state = fState;
	XDisplay* display = fDisplay;
	fDisplay->Post([display, state, hidden]() { display->SetHidden(state.get(), hidden); });
}

void XDisplayWindow::MoveTo(int32 x, int32 y)
{
	std::shared_ptr<XWindowState> state = fState;
	XDisplay* display = fDisplay;
	fDisplay->Post([display, state, x, y]() { display->MoveTo(state.get(), x, y); });
}

void XDisplayWindow::ResizeTo(int32 width, int32 height)
{
	std::shared_ptr<XWindowState> state = fState;
	XDisplay* display = fDisplay;
	// X refuses a window without width or height.
	width = std::max(1, width);
	height = std::max(1, height);
	fDisplay->Post(
		[display, state, width, height]() { display->ResizeTo(state.get(), width, height); });
}

bool XDisplayWindow::Settle()
{
	return settle_window(fDisplay, fState.get());
}

void XDisplayWindow::Present(const FrameBuffer& buffer, const Region& changed)
{
	XWindowState* state = fState.get();
	std::lock_guard<std::mutex> guard(state->lock);
	if (state->image == NULL || buffer.Bits() == NULL)
		return; // the display asks for a whole frame once it has an image
	IntRect limit;
	Region whole;
	const Region& send = area_to_send(state, buffer, changed, &limit, &whole);
	XImage* image = state->image;
	for (const IntRect& rect : send.Rects()) {
		IntRect r = rect & limit;
		if (!r.IsValid())
			continue;
		// Both edges belong to the rectangle: from 10 to 19 is 10 pixels.
		int32 width = r.right - r.left + 1;
		int32 height = r.bottom - r.top + 1;
		const uint8* from = buffer.Bits() + (size_t)r.top * buffer.BytesPerRow()
			+ (size_t)r.left * 4;
		uint8* to = (uint8*)image->data + (size_t)r.top * image->bytes_per_line
			+ (size_t)r.left * 4;
		copy_pixel_rows(from, buffer.BytesPerRow(), to, image->bytes_per_line, width, height,
			state->swapRedBlue);
		state->pending.push_back(XWindowState::Area{r.left, r.top, width, height});
		state->pixelsSent += (int64)width * height;
	}
	// One posted update shows all areas noted until it runs, so several frames in quick succession
	// do not queue up.
	if (state->pending.empty() || state->updatePosted)
		return;
	state->updatePosted = true;
	std::shared_ptr<XWindowState> shared = fState;
	XDisplay* display = fDisplay;
	fDisplay->Post([display, shared]() { display->ShowPending(shared.get()); });
}

void XDisplayWindow::Flush()
{
	flush_window(fState.get());
}

int64 XDisplayWindow::PixelsSent() const
{
	return pixels_sent(fState.get());
}

} // namespace kit
