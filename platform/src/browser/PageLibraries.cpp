#include "browser/PageLibraries.h"

#include <dlfcn.h>
#include <stdio.h>

#include <mutex>

// The names the libraries of these headers are installed under: a header
// of another major version may go with another name, and then the build
// stops here rather than a page losing its pictures.
static_assert(PNG_LIBPNG_VER_SONUM == 16, "libpng's library name");
static_assert(JPEG_LIB_VERSION == 62, "libjpeg's library name");
static_assert(GIFLIB_MAJOR == 5, "giflib's library name");
static_assert(PSL_VERSION_MAJOR == 0, "libpsl's library name");
static_assert(FRIBIDI_MAJOR_VERSION == 1, "FriBidi's library name");

namespace kit {

namespace {

	// Never closed: a library stays until the process ends.
	void* open_library(const char* name)
	{
		void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
		if (handle == NULL)
			fprintf(stderr, "kit: %s\n", dlerror());
		return handle;
	}

	bool found(void* function, const char* library, const char* name)
	{
		if (function == NULL)
			fprintf(stderr, "kit: %s lacks %s\n", library, name);
		return function != NULL;
	}

#define KIT_LIBRARY_BIND(name) \
	library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
	complete = found(reinterpret_cast<void*>(library.name), soname, #name) && complete;

#define KIT_LIBRARY_LOADER(Type, functions, file) \
	const Type* load_##Type() \
	{ \
		static const char* const soname = file; \
		void* handle = open_library(soname); \
		if (handle == NULL) \
			return NULL; \
		static Type library; \
		bool complete = true; \
		functions(KIT_LIBRARY_BIND) return complete ? &library : NULL; \
	}

	KIT_LIBRARY_LOADER(PngLibrary, KIT_PNG_FUNCTIONS, "libpng16.so.16")
	KIT_LIBRARY_LOADER(JpegLibrary, KIT_JPEG_FUNCTIONS, "libjpeg.so.62")
	KIT_LIBRARY_LOADER(GifLibrary, KIT_GIF_FUNCTIONS, "libgif.so.7")
	KIT_LIBRARY_LOADER(PslLibrary, KIT_PSL_FUNCTIONS, "libpsl.so.5")
	KIT_LIBRARY_LOADER(FriBidiWordLibrary, KIT_FRIBIDI_WORD_FUNCTIONS, "libfribidi.so.0")

#undef KIT_LIBRARY_LOADER
#undef KIT_LIBRARY_BIND

} // namespace

#define KIT_LIBRARY_GETTER(Type, getter) \
	const Type* getter() \
	{ \
		static std::once_flag once; \
		static const Type* library = NULL; \
		std::call_once(once, [] { library = load_##Type(); }); \
		return library; \
	}

KIT_LIBRARY_GETTER(PngLibrary, png_library)
KIT_LIBRARY_GETTER(JpegLibrary, jpeg_library)
KIT_LIBRARY_GETTER(GifLibrary, gif_library)
KIT_LIBRARY_GETTER(PslLibrary, psl_library)
KIT_LIBRARY_GETTER(FriBidiWordLibrary, fribidi_word_library)

#undef KIT_LIBRARY_GETTER

} // namespace kit
