/*
 * Loads SDL2 at run time and fills the table of its functions by name. sdl_library() does this
 * once for the process, and a caller in another thread waits until the first has finished.
 */
#include "display/SdlLibrary.h"

#include <dlfcn.h>
#include <stdio.h>

#include <mutex>

namespace kit {

namespace {

	const char* kLibrary = "libSDL2-2.0.so.0";

	SdlLibrary* load()
	{
		// Never closed: SDL keeps threads and handlers of its own.
		void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
		if (handle == NULL) {
			fprintf(stderr, "kit: no display: %s\n", dlerror());
			return NULL;
		}
		static SdlLibrary library;
		// One missing function fails the whole load, so callers need no check for each pointer.
		bool complete = true;
#define KIT_SDL_BIND(name) \
	library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
	complete = complete && library.name != NULL;
		KIT_SDL_FUNCTIONS(KIT_SDL_BIND)
#undef KIT_SDL_BIND
		if (!complete) {
			fprintf(stderr, "kit: no display: %s lacks a function the kit needs\n", kLibrary);
			return NULL;
		}
		return &library;
	}

} // namespace

const SdlLibrary* sdl_library()
{
	static std::once_flag once;
	static SdlLibrary* library = NULL;
	// A failure is kept as well: later calls return NULL without another try.
	std::call_once(once, [] { library = load(); });
	return library;
}

} // namespace kit
