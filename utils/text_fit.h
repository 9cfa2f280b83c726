// One line of text fitted into a rectangle of a view, and the line height of
// the view's font. Both use the view's current font and drawing state and
// change none of it.
#ifndef ORVET_UTILS_TEXT_FIT_H
#define ORVET_UTILS_TEXT_FIT_H

#include <Rect.h>

class BView;

// Draws the text centred vertically on the font inside the rectangle:
// alignment 1 centres it, 2 aligns it right, anything else left. Text
// wider than the rectangle is shortened to a prefix and "..." (or a bare
// prefix when that does not fit either); the caller's text is not changed.
void utils_TextRect(BView* view, BRect rect, const char* text, signed char alignment);
// Ascent + descent + leading of the view's font.
float utils_FontHeight(BView* view);

#endif
