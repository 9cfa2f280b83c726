// One drawing call's view of the window: the painter set up with the view's
// drawing state and clip (the update area too, during Draw), and the move
// from view to window pixels. The window stays locked while it lives; a view
// outside a window has no painter.
#ifndef KIT_INTERFACE_DRAW_CONTEXT_H
#define KIT_INTERFACE_DRAW_CONTEXT_H

#include "interface/InterfacePrivate.h"

namespace kit {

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
		PaintState state;
		state.high = fData->highColor;
		state.low = fData->lowColor;
		state.mode = fData->drawingMode;
		state.pat = p;
		state.penSize = fData->penSize;
		fOrigin = fData->WindowOrigin();
		fClip = clip;
		fPainter = new kit::Painter(BWindowData::Of(fData->window)->buffer, clip, state);
	}
	~DrawContext()
	{
		// What Draw paints goes to the screen with the update pass; other
		// drawing has to be sent on its own.
		if (fPainter != NULL && !fData->drawing && fData->window != NULL)
			BWindowData::Of(fData->window)->DrewOutsideUpdate(fClip);
		delete fPainter;
	}

	kit::Painter* Painter() const { return fPainter; }
	BPoint Origin() const { return fOrigin; }
	int32 X(float x) const { return round_coordinate(x + fOrigin.x); }
	int32 Y(float y) const { return round_coordinate(y + fOrigin.y); }
	IntRect Pixels(const BRect& rect) const
	{
		return IntRect(X(rect.left), Y(rect.top), X(rect.right), Y(rect.bottom));
	}

private:
	DrawContext(const DrawContext&) = delete;
	DrawContext& operator=(const DrawContext&) = delete;

	BViewData* fData;
	WindowLocker fLocker;
	kit::Painter* fPainter;
	BPoint fOrigin;
	Region fClip;
};

} // namespace kit

#endif
