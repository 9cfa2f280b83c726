// Text as drawn and measured, in one walk for both so that a measured width
// is the drawn advance: the primary face's own walk for text it covers
// alone; else the text cut into runs by face (a fallback face for each
// character the primary lacks, found through fontconfig), by script and by
// bidi level (fribidi, the paragraph's direction taken from its first strong
// letter), each run shaped (HarfBuzz) where its script needs it, and the runs
// put in visual order from the left.
#ifndef KIT_INTERFACE_TEXT_LAYOUT_H
#define KIT_INTERFACE_TEXT_LAYOUT_H

#include <vector>

#include "interface/FontFace.h"

namespace kit {

// Returns the advance; with glyphs, appends the glyphs to draw (pens from the
// text's origin, left to right).
float layout_text(FontFace* primary, float size, const char* text, size_t length,
	const escapement_delta* delta, std::vector<PlacedGlyph>* glyphs);

// Widths of many texts; a negative length is up to the NUL, a NULL text is 0.
void text_widths(FontFace* primary, float size, const char* const texts[], const int32 lengths[],
	int32 count, float widths[]);

} // namespace kit

#endif
