// Drawing into the window's frame buffer. Coordinates are the view's,
// moved to the window's and rounded to the nearest pixel (floor(v + 0.5)).
// Drawing lands only on the view's visible pixels, and during Draw only on
// the part being updated; a view outside a window draws nothing.
#include <View.h>

#include <Window.h>

#include "interface/DrawContext.h"

using kit::IntRect;
using kit::Region;

using kit::DrawContext;

void BView::StrokeLine(BPoint toPoint, ::pattern p)
{
	StrokeLine(fViewData->penLocation, toPoint, p);
}

void BView::StrokeLine(BPoint start, BPoint end, ::pattern p)
{
	fViewData->penLocation = end;
	DrawContext context(this, p);
	if (context.Painter() != NULL)
		context.Painter()->StrokeLine(context.X(start.x), context.Y(start.y), context.X(end.x),
			context.Y(end.y));
}

void BView::StrokeRect(BRect rect, ::pattern p)
{
	if (!rect.IsValid())
		return;
	DrawContext context(this, p);
	if (context.Painter() != NULL)
		context.Painter()->StrokeRect(context.Pixels(rect));
}

void BView::FillRect(BRect rect, ::pattern p)
{
	if (!rect.IsValid())
		return;
	DrawContext context(this, p);
	if (context.Painter() != NULL)
		context.Painter()->FillRect(context.Pixels(rect));
}
