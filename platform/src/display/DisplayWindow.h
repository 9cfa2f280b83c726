// The screen window on an SDL display (Wayland, or X where the X road is not
// taken): only the sources of this folder know which display library is
// used; the interface kit sees the ScreenWindow it implements alone.
#ifndef KIT_DISPLAY_DISPLAY_WINDOW_H
#define KIT_DISPLAY_DISPLAY_WINDOW_H

#include <memory>

#include "interface/ScreenWindow.h"

namespace kit {

class Display;
struct ScreenWindowState;

class DisplayWindow final : public ScreenWindow {
public:
	// A window of the frame's place and size on the SDL display, shown, or
	// NULL when there is none or the window cannot be made there.
	static ScreenWindow* Open(BWindow* window, const char* title, BRect frame, window_type type,
		uint32 flags);
	// Text for other programs to paste, through SDL's clipboard; false when
	// no SDL display is open.
	static bool CopyText(const char* text, bool primary);
	DisplayWindow(Display* display, const std::shared_ptr<ScreenWindowState>& state);
	~DisplayWindow() override;

	void SetTitle(const char* title) override;
	void SetHidden(bool hidden) override;
	void MoveTo(int32 x, int32 y) override;
	void ResizeTo(int32 width, int32 height) override;
	void Present(const FrameBuffer& buffer, const Region& changed) override;
	bool Settle() override;
	void Flush() override;
	int64 PixelsSent() const override;

private:
	Display* fDisplay;
	std::shared_ptr<ScreenWindowState> fState;
};

} // namespace kit

#endif
