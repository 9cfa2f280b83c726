// A window that is never shown, with one view over all of it: the test
// thread holds the window's lock from its construction on, so drawing goes
// straight into the frame buffer.
#ifndef TEST_CANVAS_H
#define TEST_CANVAS_H

#include <View.h>
#include <Window.h>

namespace testenv {

class Canvas {
public:
	// Right and bottom edges: the window has one pixel more each way.
	Canvas(float width = 199, float height = 99)
	{
		fWindow = new BWindow(BRect(0, 0, width, height), "canvas", B_TITLED_WINDOW, 0);
		fView = new BView(BRect(0, 0, width, height), "canvas", B_FOLLOW_ALL, B_WILL_DRAW);
		fWindow->AddChild(fView);
	}
	~Canvas() { fWindow->Quit(); }

	BWindow* Window() const { return fWindow; }
	BView* View() const { return fView; }

private:
	Canvas(const Canvas&) = delete;
	Canvas& operator=(const Canvas&) = delete;

	BWindow* fWindow;
	BView* fView;
};

} // namespace testenv

#endif
