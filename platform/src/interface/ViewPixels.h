// Pictures into a view, for the kit's own views (the browser stand-in's
// page): RGBA pixels scaled to a rectangle of the view, over what is there
// by their alpha, clipped as every drawing of the view is.
#ifndef KIT_INTERFACE_VIEW_PIXELS_H
#define KIT_INTERFACE_VIEW_PIXELS_H

#include <Rect.h>
#include <SupportDefs.h>

class BView;

namespace kit {

// rgba: width × height pixels, row by row, bytes red, green, blue, alpha.
// Each pixel of the destination takes its nearest source pixel.
void view_draw_pixels(BView* view, BRect destination, const uint8* rgba, int32 width, int32 height);

} // namespace kit

#endif
