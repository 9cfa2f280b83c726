// The picture decoders (libpng, libjpeg, giflib) and the public suffix
// list (libpsl, with libidn2 and libunistring behind it) are loaded at
// their first use, not with the kit: most mail has no picture the page
// decodes and no link whose site is checked, and loading the six libraries
// costs every page at start. PageImage and PageLink call them through these
// tables only (PageDirection asks FriBidi through interface/TextLibraries.h).
#ifndef KIT_BROWSER_PAGE_LIBRARIES_H
#define KIT_BROWSER_PAGE_LIBRARIES_H

// jpeglib.h takes FILE from here.
#include <stdio.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libpsl.h>
#include <png.h>

#include "support/LibraryTables.h"

namespace kit {

#define KIT_PNG_FUNCTIONS(X) \
	X(png_image_begin_read_from_memory) \
	X(png_image_finish_read) \
	X(png_image_free)

#define KIT_JPEG_FUNCTIONS(X) \
	X(jpeg_CreateDecompress) \
	X(jpeg_destroy_decompress) \
	X(jpeg_finish_decompress) \
	X(jpeg_mem_src) \
	X(jpeg_read_header) \
	X(jpeg_read_scanlines) \
	X(jpeg_start_decompress) \
	X(jpeg_std_error)

#define KIT_GIF_FUNCTIONS(X) \
	X(DGifCloseFile) \
	X(DGifExtensionToGCB) \
	X(DGifGetExtension) \
	X(DGifGetExtensionNext) \
	X(DGifGetImageDesc) \
	X(DGifGetLine) \
	X(DGifGetRecordType) \
	X(DGifOpen)

#define KIT_PSL_FUNCTIONS(X) \
	X(psl_builtin) \
	X(psl_is_public_suffix2) \
	X(psl_latest) \
	X(psl_registrable_domain)

struct PngLibrary {
	KIT_PNG_FUNCTIONS(KIT_LIBRARY_POINTER)
};

struct JpegLibrary {
	KIT_JPEG_FUNCTIONS(KIT_LIBRARY_POINTER)
};

struct GifLibrary {
	KIT_GIF_FUNCTIONS(KIT_LIBRARY_POINTER)
};

struct PslLibrary {
	KIT_PSL_FUNCTIONS(KIT_LIBRARY_POINTER)
};

// Each library, loaded on the first call (from any thread); NULL when it
// cannot be, the reason on standard error once: then no picture of that
// kind is decoded, or no site is told apart.
const PngLibrary* png_library();
const JpegLibrary* jpeg_library();
const GifLibrary* gif_library();
const PslLibrary* psl_library();

} // namespace kit

#endif
