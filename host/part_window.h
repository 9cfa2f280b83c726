// The window that shows the part, and the protocol the host speaks with it:
// the add-on's view is added, its browser replicant asked about and the view
// deleted in the window's own thread, so that every hook of the view runs
// there, as in the mail client.
#ifndef ORVET_HOST_PART_WINDOW_H
#define ORVET_HOST_PART_WINDOW_H

#include <string>

#include <Rect.h>
#include <SupportDefs.h>

class BMessage;
class BView;
class BWindow;
class OrvetAddOnView;

namespace partwindow {

class HostWindow;

// What the browser replicant in the view last opened.
struct ReplicantState {
	bool present = false;
	std::string url;
	status_t status = B_ERROR;
	int64 size = 0;
	int32 pageHeight = 0;
	float pageViewHeight = 0;
	bool notice = false; // the view shows that it cannot show the part
	bool tooLarge = false; // the page is too large for the memory available
};

// The window that shows the part, and the view in it. However showing ends,
// the view is deleted (and with it its content file) and the window closed.
// What goes wrong is said on standard error after the program's name.
class PartWindow {
public:
	// inMemory: a picture is made in memory, not on the screen.
	PartWindow(const char* program, OrvetAddOnView* view, BView* strip, BRect frame, bool inMemory);
	~PartWindow();
	PartWindow(const PartWindow&) = delete;
	PartWindow& operator=(const PartWindow&) = delete;

	// The view (below the strip, if any) into the window; dropped: whether a
	// browser replicant was dropped into its empty shelf.
	bool AddView(bool* dropped);
	bool GetReplicantState(ReplicantState* state);

	void Pulse();
	bool OnScreen() const;
	// The user reads the part: the page gets the keys, the window pulses
	// as a mail client's does, until the user closes it.
	void Read(const std::string& title);

	BWindow* Window() const;
	BRect Bounds() const;
	void Resize(float width, float height);
	// pictureOutput: where "-" writes, when standard output is set aside
	// (-1: standard output itself).
	status_t WritePng(const char* path, int pictureOutput);
	// In the window's thread once the view is in it; should the window not
	// answer, under its lock, which is what the view's hooks run under.
	bool DeleteView();

private:
	bool Ask(uint32 what, BMessage* reply);

	const char* fProgram;
	OrvetAddOnView* fView;
	BView* fStrip;
	HostWindow* fWindow;
	bool fAdded = false;
};

} // namespace partwindow

#endif
