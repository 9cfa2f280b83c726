// The screen window on an X server through Xlib (XDisplay.h); the SDL one
// (DisplayWindow.h) serves where there is Wayland only.
#ifndef KIT_DISPLAY_X_DISPLAY_WINDOW_H
#define KIT_DISPLAY_X_DISPLAY_WINDOW_H

#include <memory>

#include "interface/ScreenWindow.h"

namespace kit {

class XDisplay;
struct XWindowState;

class XDisplayWindow final : public ScreenWindow {
public:
	// A window of the frame's place and size on the X display, shown, or
	// NULL when there is no X display or the window cannot be made there.
	static ScreenWindow* Open(BWindow* window, const char* title, BRect frame, window_type type,
		uint32 flags);
	// The text as the selection, when the X display is open; false else.
	static bool CopyText(const char* text, bool primary, bool* open);
	~XDisplayWindow() override;

	void SetTitle(const char* title) override;
	void SetHidden(bool hidden) override;
	void MoveTo(int32 x, int32 y) override;
	void ResizeTo(int32 width, int32 height) override;
	void Present(const FrameBuffer& buffer, const Region& changed) override;
	bool Settle() override;
	void Flush() override;
	int64 PixelsSent() const override;

private:
	XDisplayWindow(XDisplay* display, const std::shared_ptr<XWindowState>& state);

	XDisplay* fDisplay;
	std::shared_ptr<XWindowState> fState;
};

} // namespace kit

#endif
