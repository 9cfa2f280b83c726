/*
 * Finds the add-on image, opens it and fills a table of its functions. Load runs Open, binds each
 * symbol and then initialises the add-on; the destructor undoes only the steps that were reached.
 */
#include "host/image_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imageloader {

std::string default_image_path(const char* argv0)
{
	char self[4096];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	// readlink adds no terminating zero, so its length bounds the string; when it fails, argv0
	// stands in.
	std::string path = length > 0 ? std::string(self, length) : std::string(argv0);
	size_t slash = path.rfind('/');
	std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
	std::string beside = folder + "/HTMLView";
	if (access(beside.c_str(), F_OK) == 0)
		return beside;
	return folder + "/" KIT_ADDONS_FROM_BIN "/HTMLView";
}

Image::~Image()
{
	// Must precede dlclose, which may unmap the function's code.
	if (fInitialized)
		fFunctions.addon_DeInitialize();
	if (fHandle != nullptr)
		dlclose(fHandle);
}

bool Image::Open(const std::string& path, std::string* error)
{
	// dlopen would wait at a FIFO for a writer.
	struct stat st;
	// A failed stat is passed over here, so that dlopen gives the reason.
	if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
		*error = "cannot load " + path + ": not a regular file";
		return false;
	}
	fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (fHandle == nullptr) {
		*error = "cannot load " + path + ": " + dlerror();
		return false;
	}
	return true;
}

template <typename Function>
bool Image::Bind(const char* symbol, Function* function, std::string* error)
{
	*function = reinterpret_cast<Function>(Symbol(symbol));
	if (*function == nullptr) {
		*error = std::string("the image has no entry point ") + symbol;
		return false;
	}
	return true;
}

bool Image::Load(const std::string& path, std::string* error)
{
	if (!Open(path, error))
		return false;
// Returns from Load at the first missing symbol; the handle stays open for the destructor.
#define BIND(function, symbol) \
	if (!Bind(symbol, &fFunctions.function, error)) \
		return false;
	ORVET_IMAGE_SYMBOLS(BIND)
#undef BIND
	fFunctions.addon_Initialize();
	fInitialized = true;
	return true;
}

void* Image::Symbol(const char* name) const
{
	// In glibc a null handle is RTLD_DEFAULT, and dlsym would search the whole program.
	return fHandle != nullptr ? dlsym(fHandle, name) : nullptr;
}

} // namespace imageloader
