/*
 * Strokes a frame inside a rectangle, then restores the high color.
 */
#ifndef ORVET_UTILS_SUNKEN_BOX_H
#define ORVET_UTILS_SUNKEN_BOX_H

#include <Rect.h>

class BView;

void utils_DrawSunkenBox(BView* view, BRect rect);

#endif
