// The clipboard and the primary selection through SDL's, for windows of the
// SDL road (its display's thread serves them with SDL's events).
#include "display/Display.h"
#include "display/SdlLibrary.h"
#include "display/DisplayWindow.h"

namespace kit {

bool DisplayWindow::CopyText(const char* text, bool primary)
{
	// Only a display that a window opened: copying opens none.
	Display* display = Display::AcquireOpen();
	if (display == NULL || text == NULL) {
		if (display != NULL)
			display->Release();
		return false;
	}
	bool done = false;
	display->Run([&]() {
		done = (primary ? sdl().SDL_SetPrimarySelectionText(text)
						: sdl().SDL_SetClipboardText(text))
			== 0;
	});
	display->Release();
	return done;
}

} // namespace kit
