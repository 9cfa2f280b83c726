// What a window needs of the desktop's display: a top-level window there
// that shows the window's frame buffer and sends its input back as the
// platform's messages. The interface kit owns this class and knows nothing
// else of the display; the display backend (display/) implements it, so
// the display library in use stays behind this one seam.
#ifndef KIT_INTERFACE_SCREEN_WINDOW_H
#define KIT_INTERFACE_SCREEN_WINDOW_H

#include <InterfaceDefs.h>
#include <Rect.h>

#include "interface/FrameBuffer.h"
#include "interface/Region.h"

class BWindow;

// Sent by the screen to the window when it wants a whole frame (its copy
// was lost or resized).
enum { KIT_MSG_SCREEN_REFRESH = 0x6b5f7372 }; // 'k_sr'

namespace kit {

class ScreenWindow {
public:
	// A window of the frame's place and size on the display, shown, or NULL
	// when there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set,
	// or it cannot be opened) or the window cannot be made there. Defined
	// by the display backend.
	static ScreenWindow* Open(BWindow* window, const char* title, BRect frame, window_type type,
		uint32 flags);
	// The program will show a window soon: the display is opened in the
	// background meanwhile, for the first Open() to take. Defined by the
	// display backend.
	static void Prepare();
	// Text for other programs to paste: the desktop's clipboard or, with
	// primary, X11's primary selection (the middle button), held while the
	// program runs. False when no display is open (a window in memory): no
	// display is opened for it. Defined by the display backend.
	static bool CopyText(const char* text, bool primary);
	// The window leaves the screen; no message of it reaches the window after.
	virtual ~ScreenWindow() = default;

	virtual void SetTitle(const char* title) = 0;
	virtual void SetHidden(bool hidden) = 0;
	// Asks the screen for a new place or size (in pixels). Not for changes
	// the user made there: those come as messages and are the screen's already.
	virtual void MoveTo(int32 x, int32 y) = 0;
	virtual void ResizeTo(int32 width, int32 height) = 0;

	// In the window's thread, with the window locked: copies the changed
	// pixels to the screen's copy of the window and has them shown. When the
	// screen has lost its copy (a new size, a first frame) the whole buffer
	// goes instead.
	virtual void Present(const FrameBuffer& buffer, const Region& changed) = 0;
	// Waits until the screen has answered the sizes asked of it; whether it
	// now wants a whole frame.
	virtual bool Settle() = 0;
	// Waits until everything presented is on the screen.
	virtual void Flush() = 0;
	// Pixels presented since the window was made.
	virtual int64 PixelsSent() const = 0;

protected:
	ScreenWindow() = default;

private:
	ScreenWindow(const ScreenWindow&) = delete;
	ScreenWindow& operator=(const ScreenWindow&) = delete;
};

} // namespace kit

#endif
