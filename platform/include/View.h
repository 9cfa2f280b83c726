// Views: a rectangle of a window, a node of the window's view tree, and the
// target of the window's drawing and update hooks.
#ifndef _VIEW_H
#define _VIEW_H

#include <Font.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BWindow;
class BViewData;

// Mouse buttons held, as the "buttons" field of mouse messages has them.
enum {
	B_PRIMARY_MOUSE_BUTTON = 0x01,
	B_SECONDARY_MOUSE_BUTTON = 0x02,
	B_TERTIARY_MOUSE_BUTTON = 0x04,
};

// Where the pointer went, for MouseMoved.
enum {
	B_ENTERED_VIEW = 0,
	B_INSIDE_VIEW,
	B_EXITED_VIEW,
	B_OUTSIDE_VIEW,
};

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	BView(BMessage* archive);
	// Deleting a view that is in a window requires the window to be locked
	// and the view removed first or deleted as a child of a deleted view.
	virtual ~BView();

	static BArchivable* Instantiate(BMessage* archive);
	virtual status_t Archive(BMessage* into, bool deep = true) const;

	// Hooks, in their slot order.
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	virtual void MessageReceived(BMessage* message);
	virtual void Draw(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void WindowActivated(bool active);
	// Keys reach the window's focus view; what a view leaves to these
	// defaults goes on to its parent, and from the top to the window.
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void Pulse();
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void Show();
	virtual void Hide();

	// The tree.
	void AddChild(BView* child, BView* before = NULL);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const; // NULL past the last child
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	BView* Parent() const;
	BView* FindView(const char* name) const;
	BWindow* Window() const;

	// Geometry. The frame is in the parent's coordinates, the bounds in the
	// view's own (left, top at 0, 0 unless scrolled).
	BRect Bounds() const;
	BRect Frame() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dWidth, float dHeight);
	void ConvertToParent(BPoint* point) const;
	BPoint ConvertToParent(BPoint point) const;
	void ConvertFromParent(BPoint* point) const;
	BPoint ConvertFromParent(BPoint point) const;
	BRect ConvertToParent(BRect rect) const;
	BRect ConvertFromParent(BRect rect) const;

	uint32 Flags() const;
	virtual void SetFlags(uint32 flags);
	uint32 ResizingMode() const;
	virtual void SetResizingMode(uint32 mode);
	bool IsHidden() const;

	// The view that gets the window's keys; one per window at most.
	virtual void MakeFocus(bool focus = true);
	bool IsFocus() const;

	// Updates: the rectangle is collected and redrawn by the window's update
	// cycle, filled with the view colour first.
	void Invalidate(BRect invalRect);
	void Invalidate();

	// Colours and drawing state.
	virtual void SetViewColor(rgb_color color);
	void SetViewColor(uchar red, uchar green, uchar blue, uchar alpha = 255);
	rgb_color ViewColor() const;
	virtual void SetHighColor(rgb_color color);
	void SetHighColor(uchar red, uchar green, uchar blue, uchar alpha = 255);
	rgb_color HighColor() const;
	virtual void SetLowColor(rgb_color color);
	void SetLowColor(uchar red, uchar green, uchar blue, uchar alpha = 255);
	rgb_color LowColor() const;
	virtual void SetPenSize(float size);
	float PenSize() const;
	virtual void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const;
	void MovePenTo(BPoint point);
	void MovePenTo(float x, float y);
	BPoint PenLocation() const;

	// Drawing, in the view's coordinates, clipped to the view. Lines include
	// both end points.
	void StrokeLine(BPoint toPoint, ::pattern p = B_SOLID_HIGH);
	void StrokeLine(BPoint start, BPoint end, ::pattern p = B_SOLID_HIGH);
	void StrokeRect(BRect rect, ::pattern p = B_SOLID_HIGH);
	void FillRect(BRect rect, ::pattern p = B_SOLID_HIGH);

	// Text, in the view's font (be_plain_font until set). The mask says
	// which of the font's settings the view takes.
	virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	void GetFontHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetStringWidths(const char* stringArray[], const int32 lengthArray[], int32 numStrings,
		float widthArray[]) const;
	// Draws UTF-8 text with its baseline's start at the point (at the pen
	// when none is given), anti-aliased in the high colour, and moves the
	// pen past it. B_OP_COPY blends the glyphs' edges into the low colour
	// (set it to the background), B_OP_OVER into the pixels there,
	// B_OP_ALPHA into the pixels by the high colour's alpha too. The delta
	// adds room after each character; the advance is the StringWidth of
	// the text when there is none. The length counts bytes (up to the
	// first NUL).
	void DrawString(const char* string, escapement_delta* delta = NULL);
	void DrawString(const char* string, BPoint location, escapement_delta* delta = NULL);
	void DrawString(const char* string, int32 length, escapement_delta* delta = NULL);
	void DrawString(const char* string, int32 length, BPoint location,
		escapement_delta* delta = NULL);

private:
	friend class BWindow;
	friend class BViewData;
	void PassKeyOn(uint32 what, const char* bytes, int32 numBytes);
	BViewData* fViewData;
};

#endif
