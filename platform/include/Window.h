// Windows: a looper that owns a view tree, pulses its views, resizes them by
// their resizing modes and redraws invalidated areas into an RGBA32 frame
// buffer of the window's size. Where the desktop has a display, a shown
// window is also a window on the screen, and the user's input comes back to
// it as messages.
#ifndef _WINDOW_H
#define _WINDOW_H

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

class BView;
class BWindowData;

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	// Windows are ended with Quit(): their views are detached and deleted in
	// the window's thread, and no hook runs after that.
	virtual ~BWindow();

	virtual void Quit();
	virtual bool QuitRequested();
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void FrameMoved(BPoint newPosition);
	virtual void WindowActivated(bool active);
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;

	// Calls AttachedToWindow on the new views, with the window locked.
	void AddChild(BView* child, BView* before = NULL);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;

	// Pulses go to every view with B_PULSE_NEEDED at this rate; 0 stops them.
	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const;

	BRect Bounds() const;
	BRect Frame() const;
	void MoveTo(BPoint point);
	void MoveTo(float x, float y);
	void ResizeTo(float width, float height);
	void ResizeBy(float dWidth, float dHeight);

	// The view that gets the keys, or NULL: keys then go to the window's
	// MessageReceived.
	BView* CurrentFocus() const;
	// Whether the window has the keyboard of the desktop.
	bool IsActive() const;

	const char* Title() const;
	void SetTitle(const char* title);
	window_type Type() const;

	// Draws every pending invalidated area now.
	void UpdateIfNeeded();

protected:
	// The views of a window that quit from its own thread go here, once the
	// hook that called Quit has returned.
	virtual void _LoopEnded();

private:
	friend class BView;
	friend class BViewData;
	friend class BWindowData;
	BWindowData* fWindowData;
};

#endif
