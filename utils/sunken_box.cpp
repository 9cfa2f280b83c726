// A two-pixel frame that makes a rectangle look pressed in.
#include "utils/sunken_box.h"

#include <View.h>

void utils_DrawSunkenBox(BView* view, BRect rect)
{
	rgb_color saved = view->HighColor();

	view->SetHighColor(make_color(190, 190, 190, 255));
	view->StrokeLine(BPoint(rect.left, rect.top), BPoint(rect.right, rect.top), B_SOLID_HIGH);
	view->StrokeLine(BPoint(rect.left, rect.top), BPoint(rect.left, rect.bottom), B_SOLID_HIGH);

	// Drawn after the gray lines, so the shared top-right and bottom-left corner pixels end up
	// light.
	view->SetHighColor(make_color(250, 250, 250, 255));
	view->StrokeLine(BPoint(rect.left, rect.bottom), BPoint(rect.right, rect.bottom), B_SOLID_HIGH);
	view->StrokeLine(BPoint(rect.right, rect.top), BPoint(rect.right, rect.bottom), B_SOLID_HIGH);

	// Insets the by-value copy, so a 0 to 10 span becomes 1 to 9 and the caller's rectangle stays
	// unchanged.
	rect.InsetBy(1, 1);
	view->SetHighColor(make_color(150, 150, 150, 255));
	view->StrokeRect(rect, B_SOLID_HIGH);

	view->SetHighColor(saved);
}
