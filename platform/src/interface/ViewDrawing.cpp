// Drawing into the window's frame buffer. Coordinates are the view's,
// moved to the window's and rounded to the nearest pixel (floor(v + 0.5)).
// Drawing lands only on the view's visible pixels, and during Draw only on
// the part being updated; a view outside a window draws nothing.
#include <View.h>

#include <Window.h>

#include "InterfacePrivate.h"

using kit::IntRect;
using kit::Region;

namespace {

class DrawContext {
public:
	DrawContext(BView* view, const pattern& p)
		: fData(BViewData::Of(view)), fLocker(fData->window), fPainter(NULL)
	{
		if (fData->window == NULL)
			return;
		Region clip = fData->ClipRegion();
		if (fData->drawing)
			clip.IntersectWith(fData->drawClip);
		kit::PaintState state;
		state.high = fData->highColor;
		state.low = fData->lowColor;
		state.mode = fData->drawingMode;
		state.pat = p;
		state.penSize = fData->penSize;
		fOrigin = fData->WindowOrigin();
		fPainter = new kit::Painter(BWindowData::Of(fData->window)->buffer, clip, state);
	}
	~DrawContext() { delete fPainter; }

	kit::Painter* Painter() const { return fPainter; }
	int32 X(float x) const { return kit::round_coordinate(x + fOrigin.x); }
	int32 Y(float y) const { return kit::round_coordinate(y + fOrigin.y); }
	IntRect Pixels(const BRect& rect) const
	{
		return IntRect(X(rect.left), Y(rect.top), X(rect.right), Y(rect.bottom));
	}

private:
	BViewData* fData;
	kit::WindowLocker fLocker;
	kit::Painter* fPainter;
	BPoint fOrigin;
};

} // namespace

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
