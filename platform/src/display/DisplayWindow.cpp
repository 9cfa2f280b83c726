/*
 * Puts a window on the screen through SDL and carries its frames there. Open() and the destructor
 * run their work in the display's thread and wait for it, while title, visibility, place and size
 * are posted and take effect later. Present() copies pixels into the surface in the caller's own
 * thread, under the state's lock, and posts one update to show them. The state is shared by
 * pointer with the posted work, which checks that the window still exists before touching it.
 */
#include "display/DisplayWindow.h"
#include "display/SdlLibrary.h"

#include <algorithm>

#include <Window.h>

#include "display/Display.h"
#include "display/PixelRows.h"
#include "display/WindowShare.h"

namespace kit {

namespace {

	uint32 window_flags(window_type type, uint32 flags)
	{
		// Made hidden, so that Open() can register the window and take its surface before it
		// shows.
		uint32 sdl = SDL_WINDOW_HIDDEN;
		if ((flags & B_NOT_RESIZABLE) == 0)
			sdl |= SDL_WINDOW_RESIZABLE;
		if (type == B_BORDERED_WINDOW || type == B_UNTYPED_WINDOW)
			sdl |= SDL_WINDOW_BORDERLESS;
		if (type == B_FLOATING_WINDOW)
			sdl |= SDL_WINDOW_UTILITY;
		return sdl;
	}

	// The frame buffer's bytes are red, green, blue, alpha in memory; the
	// screen's surface is most often blue, green, red, unused (X11 at depth 24).
	void copy_rows(const uint8* from, int32 fromPitch, uint8* to, int32 toPitch, int32 width,
		int32 height, uint32 format)
	{
		// These formats have four bytes a pixel with red, green and blue in the buffer's order or
		// with red and blue exchanged, so rows can be copied directly; SDL converts to any other
		// format.
		bool sameOrder = format == SDL_PIXELFORMAT_RGBA32 || format == SDL_PIXELFORMAT_XBGR8888;
		bool swapped = format == SDL_PIXELFORMAT_BGRA32 || format == SDL_PIXELFORMAT_XRGB8888;
		if (!sameOrder && !swapped) {
			sdl().SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGBA32, from, fromPitch, format,
				to, toPitch);
			return;
		}
		copy_pixel_rows(from, fromPitch, to, toPitch, width, height, swapped);
	}

} // namespace

DisplayWindow::DisplayWindow(Display* display, const std::shared_ptr<ScreenWindowState>& state)
	: fDisplay(display), fState(state)
{
}

ScreenWindow* DisplayWindow::Open(BWindow* window, const char* title, BRect frame, window_type type,
	uint32 flags)
{
	Display* display = Display::Acquire();
	if (display == NULL)
		return NULL;
	auto state = std::make_shared<ScreenWindowState>();
	state->target = BMessenger(window);
	// Run() returns after the work is done, so capturing the locals by reference holds.
	display->Run([&]() {
		int x = (int)frame.left;
		int y = (int)frame.top;
		// A BRect's edges are both inside it: left 0 and right 99 give Width() 99 and 100 pixels.
		// An empty or inverted frame still gets one pixel.
		int width = std::max(1, (int)frame.Width() + 1);
		int height = std::max(1, (int)frame.Height() + 1);
		state->window = sdl().SDL_CreateWindow(title, x, y, width, height,
			window_flags(type, flags));
		if (state->window == NULL)
			return;
		state->id = sdl().SDL_GetWindowID(state->window);
		// The state is added before the window shows, so that its first events find it.
		display->Add(state);
		Display::RenewSurface(state.get());
		sdl().SDL_ShowWindow(state->window);
	});
	if (state->window == NULL) {
		// Gives back what Acquire() took, since no DisplayWindow will exist to do so.
		display->Release();
		return NULL;
	}
	return new DisplayWindow(display, state);
}

DisplayWindow::~DisplayWindow()
{
	ScreenWindowState* state = fState.get();
	// Work posted earlier runs before this. The surface belongs to the SDL window and goes with
	// it, so its pointer is cleared under the same lock that Present() takes. The notification
	// lets waits in Settle() and Flush() end, as both also stop once the window is NULL.
	fDisplay->Run([&]() {
		fDisplay->Remove(state->id);
		std::lock_guard<std::mutex> guard(state->lock);
		sdl().SDL_DestroyWindow(state->window);
		state->window = NULL;
		state->surface = NULL;
		state->pending.clear();
		state->sent.notify_all();
	});
	fDisplay->Release();
}

void DisplayWindow::SetTitle(const char* title)
{
	std::shared_ptr<ScreenWindowState> state = fState;
	// The text is copied because the caller's string may be gone when the work runs.
	std::string text = title != NULL ? title : "";
	fDisplay->Post([state, text]() {
		if (state->window != NULL)
			sdl().SDL_SetWindowTitle(state->window, text.c_str());
	});
}

void DisplayWindow::SetHidden(bool hidden)
{
	std::shared_ptr<ScreenWindowState> state = fState;
	fDisplay->Post([state, hidden]() {
		if (state->window == NULL)
			return;
		if (hidden)
			sdl().SDL_HideWindow(state->window);
		else
			sdl().SDL_ShowWindow(state->window);
	});
}

void DisplayWindow::MoveTo(int32 x, int32 y)
{
	std::shared_ptr<ScreenWindowState> state = fState;
	fDisplay->Post([state, x, y]() {
		if (state->window == NULL)
			return;
		// The asked place is noted before SDL is called, so that it is known when the answer
		// comes. It needs no lock, being used in the display's thread only.
		state->askedX = x;
		state->askedY = y;
		state->askedPlace = true;
		sdl().SDL_SetWindowPosition(state->window, x, y);
	});
}

void DisplayWindow::ResizeTo(int32 width, int32 height)
{
	std::shared_ptr<ScreenWindowState> state = fState;
	width = std::max(1, width);
	height = std::max(1, height);
	fDisplay->Post([state, width, height]() {
		if (state->window == NULL)
			return;
		int w, h;
		sdl().SDL_GetWindowSize(state->window, &w, &h);
		// An unchanged size brings no answer from the screen; marking it as asked would make
		// Settle() wait out its two seconds.
		if (w == width && h == height)
			return;
		{
			// Settle() reads resizeAsked from another thread, hence the lock here but not in
			// MoveTo().
			std::lock_guard<std::mutex> guard(state->lock);
			state->askedWidth = width;
			state->askedHeight = height;
			state->resizeAsked = true;
		}
		sdl().SDL_SetWindowSize(state->window, width, height);
	});
}

bool DisplayWindow::Settle()
{
	return settle_window(fDisplay, fState.get());
}

void DisplayWindow::Present(const FrameBuffer& buffer, const Region& changed)
{
	ScreenWindowState* state = fState.get();
	std::lock_guard<std::mutex> guard(state->lock);
	if (state->surface == NULL || buffer.Bits() == NULL)
		return; // the display asks for a whole frame once it has a surface
	IntRect limit;
	Region whole;
	// May be the whole frame instead of the changed area; the limit is the part that both buffer
	// and surface hold, which matters while a resize is under way.
	const Region& send = area_to_send(state, buffer, changed, &limit, &whole);
	SDL_Surface* surface = state->surface;
	bool locked = SDL_MUSTLOCK(surface) && sdl().SDL_LockSurface(surface) == 0;
	for (const IntRect& rect : send.Rects()) {
		IntRect r = rect & limit;
		if (!r.IsValid())
			continue;
		// Edges are inclusive: left 10, top 20, right 19, bottom 24 is 10 by 5 pixels, begins 20
		// rows and 40 bytes into the buffer, and adds 50 to pixelsSent.
		int32 width = r.right - r.left + 1;
		int32 height = r.bottom - r.top + 1;
		const uint8* from = buffer.Bits() + (size_t)r.top * buffer.BytesPerRow()
			+ (size_t)r.left * 4;
		uint8* to = (uint8*)surface->pixels + (size_t)r.top * surface->pitch
			+ (size_t)r.left * surface->format->BytesPerPixel;
		copy_rows(from, buffer.BytesPerRow(), to, surface->pitch, width, height,
			surface->format->format);
		state->pending.push_back(SDL_Rect{r.left, r.top, width, height});
		state->pixelsSent += (int64)width * height;
	}
	if (locked)
		sdl().SDL_UnlockSurface(surface);
	// While an update is posted, further frames just add their rectangles to the pending ones, so
	// the queue does not grow with each Present().
	if (state->pending.empty() || state->updatePosted)
		return;
	state->updatePosted = true;
	std::shared_ptr<ScreenWindowState> shared = fState;
	fDisplay->Post([shared]() { Display::ShowPending(shared.get()); });
}

void DisplayWindow::Flush()
{
	flush_window(fState.get());
}

int64 DisplayWindow::PixelsSent() const
{
	return pixels_sent(fState.get());
}

} // namespace kit
