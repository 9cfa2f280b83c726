// What a screen window shares with the display's thread, and what it waits
// for, the same on both display roads (ScreenWindowState in Display.h and
// XWindowState in XDisplay.h derive from WindowShare, and add the window,
// the screen's copy of it and the areas copied there, not yet shown).
#ifndef KIT_DISPLAY_WINDOW_SHARE_H
#define KIT_DISPLAY_WINDOW_SHARE_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <Messenger.h>

#include "display/DisplayThread.h"
#include "interface/FrameBuffer.h"
#include "interface/Region.h"

namespace kit {

struct WindowShare {
	BMessenger target; // the window

	// Guards what follows and the screen's copy and pending areas of the
	// state that derives from this.
	std::mutex lock;
	std::condition_variable sent; // the pending areas reached the screen
	int32 width = 0; // of the screen's copy
	int32 height = 0;
	bool needsWhole = true; // the screen's copy does not hold a whole frame
	bool updatePosted = false;
	int64 pixelsSent = 0;
	// The window asked the screen for this size and has no answer yet; the
	// answer is not taken for the user's doing.
	bool resizeAsked = false;
	int32 askedWidth = -1;
	int32 askedHeight = -1;

	// Display thread only: the same for the place.
	int32 askedX = -1;
	int32 askedY = -1;
	bool askedPlace = false;
};

// With the state's lock held: what of the frame goes to the screen's copy,
// all of it where the copy holds no whole frame, else what changed; each
// rectangle is then clipped to the limit, the part of the frame the copy
// holds.
inline const Region& area_to_send(WindowShare* state, const FrameBuffer& buffer,
	const Region& changed, IntRect* limit, Region* whole)
{
	*limit = IntRect(0, 0, std::min(buffer.Width(), state->width) - 1,
		std::min(buffer.Height(), state->height) - 1);
	bool all = state->needsWhole;
	state->needsWhole = false;
	if (!all)
		return changed;
	*whole = Region(*limit);
	return *whole;
}

// Until the screen has answered the size the window asked for; true when
// the screen wants a whole frame. State's window is empty once the display
// has ended it.
template <class State> bool settle_window(DisplayThread* display, State* state)
{
	// Everything posted before runs first: a resize asked for is then known.
	display->Run([]() {});
	std::unique_lock<std::mutex> guard(state->lock);
	// A window manager may never answer; the frame then goes at the size
	// the screen has.
	state->sent.wait_for(guard, std::chrono::seconds(2),
		[&]() { return !state->resizeAsked || !state->window; });
	return state->needsWhole;
}

// Until what was presented is on the screen.
template <class State> void flush_window(State* state)
{
	std::unique_lock<std::mutex> guard(state->lock);
	state->sent.wait(guard, [&]() { return state->pending.empty() || !state->window; });
}

inline int64 pixels_sent(WindowShare* state)
{
	std::lock_guard<std::mutex> guard(state->lock);
	return state->pixelsSent;
}

} // namespace kit

#endif
