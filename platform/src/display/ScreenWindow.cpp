// The road a window takes to the screen. Where DISPLAY names an X server,
// Xlib with shared-memory images (a handful of libraries, its connection
// open in a few milliseconds); SDL2 where there is Wayland only, where the
// X server's pixels are of a kind the X road does not copy, or where
// KIT_DISPLAY_LIBRARY=sdl asks for it.
#include "interface/ScreenWindow.h"

#include <stdlib.h>
#include <string.h>

#include "display/Display.h"
#include "display/DisplayWindow.h"
#include "display/XDisplay.h"
#include "display/XDisplayWindow.h"

namespace kit {

namespace {

	bool x_road()
	{
		const char* display = getenv("DISPLAY");
		const char* library = getenv("KIT_DISPLAY_LIBRARY");
		return display != NULL && display[0] != '\0'
			&& (library == NULL || strcmp(library, "sdl") != 0);
	}

} // namespace

void ScreenWindow::Prepare()
{
	// SDL's opening does not hide behind the page so (it waits on the
	// libraries the program loads meanwhile): it is left to the window.
	if (x_road())
		XDisplay::Prepare();
}

ScreenWindow* ScreenWindow::Open(BWindow* window, const char* title, BRect frame, window_type type,
	uint32 flags)
{
	if (x_road()) {
		if (ScreenWindow* opened = XDisplayWindow::Open(window, title, frame, type, flags))
			return opened;
	}
	return DisplayWindow::Open(window, title, frame, type, flags);
}

bool ScreenWindow::CopyText(const char* text, bool primary)
{
	if (text == NULL)
		return false;
	bool xOpen;
	bool done = XDisplayWindow::CopyText(text, primary, &xOpen);
	return xOpen ? done : DisplayWindow::CopyText(text, primary);
}

} // namespace kit
