// The screen window on an SDL display: only the sources of this folder know
// which display library is used; the interface kit sees the ScreenWindow
// it implements alone.
#ifndef KIT_DISPLAY_DISPLAY_WINDOW_H
#define KIT_DISPLAY_DISPLAY_WINDOW_H

#include <memory>

#include "interface/ScreenWindow.h"

namespace kit {

class Display;
struct ScreenWindowState;

class DisplayWindow final : public ScreenWindow {
public:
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
