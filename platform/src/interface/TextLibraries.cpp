#include "interface/TextLibraries.h"

#include "support/LibraryTables.h"

// The names the libraries of these headers are installed under.
static_assert(HB_VERSION_MAJOR >= 1, "HarfBuzz's library name");
static_assert(FRIBIDI_MAJOR_VERSION == 1, "FriBidi's library name");

namespace kit {

KIT_LIBRARY_TABLE(HarfBuzzLibrary, KIT_HARFBUZZ_FUNCTIONS, "libharfbuzz.so.0", harfbuzz_library)
KIT_LIBRARY_TABLE(FriBidiLibrary, KIT_FRIBIDI_FUNCTIONS, "libfribidi.so.0", fribidi_library)

} // namespace kit
