// The add-on image as a host holds it: found, opened with dlopen, its entry
// points bound by name with the types of the project's own headers
// (addon/image_symbols.h). The host and the tests that load the image use
// this one loader.
#ifndef ORVET_HOST_IMAGE_LOADER_H
#define ORVET_HOST_IMAGE_LOADER_H

#include <string>

#include "addon/image_symbols.h"

namespace imageloader {

// The image beside the program (the build tree), else in the kit's add-ons
// folder of the tree the program is installed in.
std::string default_image_path(const char* argv0);

// The image, loaded and bound; the language layer it initialised is freed
// and the image closed on every way out.
class Image {
public:
	Image() = default;
	Image(const Image&) = delete;
	Image& operator=(const Image&) = delete;
	~Image();

	// Opens the image and binds nothing: false, and why in error, when it
	// cannot be opened.
	bool Open(const std::string& path, std::string* error);
	// Opens the image, binds every entry point a host binds and initialises
	// the add-on: false, and why in error, at the first step that fails.
	bool Load(const std::string& path, std::string* error);

	// Any symbol of the open image by its name in the image, NULL for none.
	void* Symbol(const char* name) const;
	const OrvetImageFunctions& Functions() const { return fFunctions; }

private:
	template <typename Function>
	bool Bind(const char* symbol, Function* function, std::string* error);

	void* fHandle = nullptr;
	bool fInitialized = false;
	OrvetImageFunctions fFunctions;
};

} // namespace imageloader

#endif
