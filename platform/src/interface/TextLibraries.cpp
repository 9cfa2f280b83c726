#include "interface/TextLibraries.h"

#include <dlfcn.h>
#include <stdio.h>

#include <mutex>

// The names the libraries of these headers are installed under.
static_assert(HB_VERSION_MAJOR >= 1, "HarfBuzz's library name");
static_assert(FRIBIDI_MAJOR_VERSION == 1, "FriBidi's library name");

namespace kit {

namespace {

	// Never closed: the faces keep HarfBuzz's fonts until the process ends.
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

#define KIT_TEXT_BIND(name) \
	library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
	complete = found(reinterpret_cast<void*>(library.name), soname, #name) && complete;

#define KIT_TEXT_LOADER(Type, functions, file) \
	const Type* load_##Type() \
	{ \
		static const char* const soname = file; \
		void* handle = open_library(soname); \
		if (handle == NULL) \
			return NULL; \
		static Type library; \
		bool complete = true; \
		functions(KIT_TEXT_BIND) return complete ? &library : NULL; \
	}

	KIT_TEXT_LOADER(HarfBuzzLibrary, KIT_HARFBUZZ_FUNCTIONS, "libharfbuzz.so.0")
	KIT_TEXT_LOADER(FriBidiLibrary, KIT_FRIBIDI_FUNCTIONS, "libfribidi.so.0")

#undef KIT_TEXT_LOADER
#undef KIT_TEXT_BIND

} // namespace

const HarfBuzzLibrary* harfbuzz_library()
{
	static std::once_flag once;
	static const HarfBuzzLibrary* library = NULL;
	std::call_once(once, [] { library = load_HarfBuzzLibrary(); });
	return library;
}

const FriBidiLibrary* fribidi_library()
{
	static std::once_flag once;
	static const FriBidiLibrary* library = NULL;
	std::call_once(once, [] { library = load_FriBidiLibrary(); });
	return library;
}

} // namespace kit
