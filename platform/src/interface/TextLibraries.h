// HarfBuzz (with what it links: graphite2, GLib and PCRE2) and FriBidi are
// loaded at the first text that needs them, not with the kit: text of one
// direction in faces that have all its characters is laid out from the
// face's own tables (FontFace::LayoutSimple), and loading the five
// libraries cost every program with a window at start. FontFace and
// TextLayout call them through these tables only.
#ifndef KIT_INTERFACE_TEXT_LIBRARIES_H
#define KIT_INTERFACE_TEXT_LIBRARIES_H

#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include "support/LibraryTables.h"

namespace kit {

#define KIT_HARFBUZZ_FUNCTIONS(X) \
	X(hb_buffer_add_utf32) \
	X(hb_buffer_create) \
	X(hb_buffer_destroy) \
	X(hb_buffer_get_glyph_infos) \
	X(hb_buffer_get_glyph_positions) \
	X(hb_buffer_guess_segment_properties) \
	X(hb_buffer_reset) \
	X(hb_buffer_set_direction) \
	X(hb_face_destroy) \
	X(hb_font_create) \
	X(hb_font_destroy) \
	X(hb_font_set_scale) \
	X(hb_ft_face_create_referenced) \
	X(hb_shape) \
	X(hb_unicode_funcs_get_default) \
	X(hb_unicode_general_category) \
	X(hb_unicode_script)

// Also the direction of a page's word not in ASCII (PageDirection).
#define KIT_FRIBIDI_FUNCTIONS(X) \
	X(fribidi_charset_to_unicode) \
	X(fribidi_get_bidi_type) \
	X(fribidi_get_bidi_types) \
	X(fribidi_get_bracket_types) \
	X(fribidi_get_par_embedding_levels_ex)

struct HarfBuzzLibrary {
	KIT_HARFBUZZ_FUNCTIONS(KIT_LIBRARY_POINTER)
};

struct FriBidiLibrary {
	KIT_FRIBIDI_FUNCTIONS(KIT_LIBRARY_POINTER)
};

// Each library, loaded on the first call (from any thread); NULL when it
// cannot be, the reason on standard error once: then text that needs
// shaping is not drawn, or all text runs left to right.
const HarfBuzzLibrary* harfbuzz_library();
const FriBidiLibrary* fribidi_library();

} // namespace kit

#endif
