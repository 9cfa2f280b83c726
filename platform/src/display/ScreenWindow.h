// A window's counterpart on the desktop's display: a top-level window that
// shows the window's frame buffer, and whose input comes back to the window
// as the platform's messages. Only the sources of this folder know which
// display library is used; the interface kit sees this class alone.
#ifndef KIT_DISPLAY_SCREEN_WINDOW_H
#define KIT_DISPLAY_SCREEN_WINDOW_H

#include <memory>

#include <InterfaceDefs.h>
#include <Rect.h>

#include "interface/FrameBuffer.h"
#include "interface/Region.h"

class BWindow;

namespace kit {

class Display;
struct ScreenWindowState;

class ScreenWindow {
public:
	// A window of the frame's place and size on the display, shown, or NULL
	// when there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set,
	// or it cannot be opened) or the window cannot be made there.
	static ScreenWindow* Open(BWindow* window, const char* title, BRect frame, window_type type,
		uint32 flags);
	// The window leaves the screen; no message of it reaches the window after.
	~ScreenWindow();

	void SetTitle(const char* title);
	void SetHidden(bool hidden);
	// Asks the screen for a new place or size (in pixels). Not for changes
	// the user made there: those come as messages and are the screen's already.
	void MoveTo(int32 x, int32 y);
	void ResizeTo(int32 width, int32 height);

	// In the window's thread, with the window locked: copies the changed
	// pixels to the screen's copy of the window and has them shown. When the
	// screen has lost its copy (a new size, a first frame) the whole buffer
	// goes instead.
	void Present(const FrameBuffer& buffer, const Region& changed);
	// Waits until the screen has answered the sizes asked of it; whether it
	// now wants a whole frame.
	bool Settle();
	// Waits until everything presented is on the screen.
	void Flush();
	// Pixels presented since the window was made.
	int64 PixelsSent() const;

private:
	ScreenWindow(Display* display, const std::shared_ptr<ScreenWindowState>& state);
	ScreenWindow(const ScreenWindow&) = delete;
	ScreenWindow& operator=(const ScreenWindow&) = delete;

	Display* fDisplay;
	std::shared_ptr<ScreenWindowState> fState;
};

} // namespace kit

#endif
