#include "browser/PageLibraries.h"

// The names the libraries of these headers are installed under: a header
// of another major version may go with another name, and then the build
// stops here rather than a page losing its pictures.
static_assert(PNG_LIBPNG_VER_SONUM == 16, "libpng's library name");
static_assert(JPEG_LIB_VERSION == 62, "libjpeg's library name");
static_assert(GIFLIB_MAJOR == 5, "giflib's library name");
static_assert(PSL_VERSION_MAJOR == 0, "libpsl's library name");

namespace kit {

KIT_LIBRARY_TABLE(PngLibrary, KIT_PNG_FUNCTIONS, "libpng16.so.16", png_library)
KIT_LIBRARY_TABLE(JpegLibrary, KIT_JPEG_FUNCTIONS, "libjpeg.so.62", jpeg_library)
KIT_LIBRARY_TABLE(GifLibrary, KIT_GIF_FUNCTIONS, "libgif.so.7", gif_library)
KIT_LIBRARY_TABLE(PslLibrary, KIT_PSL_FUNCTIONS, "libpsl.so.5", psl_library)

} // namespace kit
