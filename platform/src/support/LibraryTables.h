// Tables of a library's functions, filled when the library is first needed:
// a library that most runs never use is then not mapped and relocated at
// every program's start. A library is never closed, as what it made (fonts,
// decoders' state) may live until the process ends.
#ifndef KIT_SUPPORT_LIBRARY_TABLES_H
#define KIT_SUPPORT_LIBRARY_TABLES_H

#include <dlfcn.h>
#include <stdio.h>

#include <mutex>

namespace kit {

inline void* library_open(const char* soname)
{
	void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
	if (handle == NULL)
		fprintf(stderr, "kit: %s\n", dlerror());
	return handle;
}

inline bool library_found(void* function, const char* soname, const char* name)
{
	if (function == NULL)
		fprintf(stderr, "kit: %s lacks %s\n", soname, name);
	return function != NULL;
}

} // namespace kit

// A member of a table: the function's pointer, of the function's own type.
#define KIT_LIBRARY_POINTER(name) decltype(&::name) name = NULL;

#define KIT_LIBRARY_BIND(name) \
	table.name = reinterpret_cast<decltype(table.name)>(dlsym(handle, #name)); \
	complete = ::kit::library_found(reinterpret_cast<void*>(table.name), soname, #name) && complete;

// Defines `const Type* getter()`: the table of the functions that
// `functions(X)` lists, from the library `file`, loaded on the first call
// from any thread; NULL, the reason on standard error once, when the library
// or one of the functions is missing.
#define KIT_LIBRARY_TABLE(Type, functions, file, getter) \
	const Type* getter() \
	{ \
		static std::once_flag once; \
		static const Type* loaded = NULL; \
		std::call_once(once, [] { \
			const char* const soname = file; \
			void* handle = ::kit::library_open(soname); \
			if (handle == NULL) \
				return; \
			static Type table; \
			bool complete = true; \
			functions(KIT_LIBRARY_BIND) if (complete) loaded = &table; \
		}); \
		return loaded; \
	}

#endif
