// SDL2 is loaded when a window first goes to a display, not with the kit:
// most programs of the kit never show a window, and SDL with what it links
// (sound, X11, Wayland, the session bus) costs each of them milliseconds at
// start. The display's sources call SDL through this table only.
#ifndef KIT_DISPLAY_SDL_LIBRARY_H
#define KIT_DISPLAY_SDL_LIBRARY_H

#include <SDL.h>
#include <SDL_syswm.h>

namespace kit {

#define KIT_SDL_FUNCTIONS(X) \
	X(SDL_ConvertPixels) \
	X(SDL_CreateWindow) \
	X(SDL_DestroyWindow) \
	X(SDL_GetModState) \
	X(SDL_GetWindowID) \
	X(SDL_GetWindowSize) \
	X(SDL_GetWindowSurface) \
	X(SDL_GetWindowWMInfo) \
	X(SDL_HideWindow) \
	X(SDL_InitSubSystem) \
	X(SDL_LockSurface) \
	X(SDL_PollEvent) \
	X(SDL_Quit) \
	X(SDL_SetClipboardText) \
	X(SDL_SetHint) \
	X(SDL_SetHintWithPriority) \
	X(SDL_SetPrimarySelectionText) \
	X(SDL_SetWindowPosition) \
	X(SDL_SetWindowSize) \
	X(SDL_SetWindowTitle) \
	X(SDL_ShowWindow) \
	X(SDL_UnlockSurface) \
	X(SDL_UpdateWindowSurface) \
	X(SDL_UpdateWindowSurfaceRects)

struct SdlLibrary {
#define KIT_SDL_POINTER(name) decltype(&::name) name = NULL;
	KIT_SDL_FUNCTIONS(KIT_SDL_POINTER)
#undef KIT_SDL_POINTER
};

// The library, loaded on the first call; NULL when it cannot be (the reason
// goes to standard error once), and then there is no display.
const SdlLibrary* sdl_library();

// In the display's sources, once sdl_library() has given the library.
inline const SdlLibrary& sdl()
{
	return *sdl_library();
}

} // namespace kit

#endif
