// Rows of the frame buffer (red, green, blue, alpha in memory) into a
// screen's copy of the window, which holds them in that order or, most often
// (X11 at depth 24), with red and blue swapped; the alpha byte becomes opaque.
#ifndef KIT_DISPLAY_PIXEL_ROWS_H
#define KIT_DISPLAY_PIXEL_ROWS_H

#include <SupportDefs.h>

namespace kit {

void copy_pixel_rows(const uint8* from, int32 fromPitch, uint8* to, int32 toPitch, int32 width,
	int32 height, bool swapRedBlue);

} // namespace kit

#endif
