/*
 * Loads Xlib and its extension library at run time into one table of function pointers, which
 * x_library() shares among all threads. A missing Xlib or Xlib function gives NULL, while a
 * failure with the extension only leaves shm false.
 */
#include "display/XLibrary.h"

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <mutex>

#include "support/PrivateFiles.h"

namespace kit {

namespace {

	// Never closed: Xlib keeps handlers and the locale's tables of its own.
	XLibrary* load()
	{
		static XLibrary library;
		void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
		if (x11 == NULL) {
			fprintf(stderr, "kit: no X display: %s\n", dlerror());
			return NULL;
		}
		bool complete = true;
#define KIT_X_BIND(name) \
	library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
	complete = complete && library.name != NULL;
		// KIT_X_BIND reads whatever is called handle here, so the same macro serves both
		// libraries.
		void* handle = x11;
		KIT_X_FUNCTIONS(KIT_X_BIND)
		if (!complete) {
			fprintf(stderr, "kit: no X display: libX11.so.6 lacks a function the kit needs\n");
			return NULL;
		}
		handle = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL);
		if (handle != NULL) {
			KIT_XEXT_FUNCTIONS(KIT_X_BIND)
			library.shm = complete;
		}
#undef KIT_X_BIND
		return &library;
	}

} // namespace

int x_connection_lost(::Display*)
{
	private_files_remove_all();
	fprintf(stderr, "kit: the connection to the display is lost; the program ends\n");
	// _exit() does not flush stdio, so pending output would be lost without this.
	fflush(stdout);
	_exit(1);
}

const XLibrary* x_library()
{
	static std::once_flag once;
	static XLibrary* library = NULL;
	// A failed load is remembered as well: later calls get NULL without another try.
	std::call_once(once, [] { library = load(); });
	return library;
}

} // namespace kit
