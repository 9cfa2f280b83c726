// The connection to an X server through Xlib and its shared-memory images:
// the road a window takes where DISPLAY names a server, as it costs a few
// libraries where SDL (Display.h) costs some forty. One thread per process
// owns the connection, makes and ends the windows there, puts frames on the
// screen, serves the selections and turns the user's input into messages
// for the windows. It may be opened before the first window, in the
// background, and is closed when the last window leaves.
#ifndef KIT_DISPLAY_X_DISPLAY_H
#define KIT_DISPLAY_X_DISPLAY_H

#include "display/DisplayThread.h"
#include "display/WindowShare.h"
#include "display/XLibrary.h"

#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <InterfaceDefs.h>
#include <Messenger.h>
#include <Rect.h>

namespace kit {

// What a window on the X server shares between its window's thread and the
// display's thread.
struct XWindowState : WindowShare {
	struct Area {
		int32 x, y, width, height;
	};

	::Window window = 0; // set and cleared in the display's thread

	// Guarded by the lock.
	XImage* image = NULL; // the screen's copy of the window
	XShmSegmentInfo segment = {}; // the image's memory, shared with the server
	bool shared = false;
	bool swapRedBlue = true; // the image holds blue, green, red
	std::vector<Area> pending; // copied into the image, not yet shown

	// Display thread only.
	int32 shownX = 0; // the place and size the server last told
	int32 shownY = 0;
	int32 shownWidth = 0;
	int32 shownHeight = 0;
	bool active = false;
	XIC input = NULL; // the input method's context, once it is open
};

class XDisplay : public DisplayThread {
public:
	// The program will show a window: the connection is opened in the
	// background, and the first Acquire() takes it.
	static void Prepare();
	// The process's X display, opened when needed; NULL when there is none.
	// Every successful call is matched by Release().
	static XDisplay* Acquire();
	// The same when the display is open already, else NULL.
	static XDisplay* AcquireOpen();
	void Release();

	// In the display's thread.
	bool MakeWindow(const std::shared_ptr<XWindowState>& state, const char* title, BRect frame,
		window_type type, uint32 flags);
	void EndWindow(XWindowState* state);
	void SetTitle(XWindowState* state, const std::string& title);
	void SetHidden(XWindowState* state, bool hidden);
	void MoveTo(XWindowState* state, int32 x, int32 y);
	void ResizeTo(XWindowState* state, int32 width, int32 height);
	void ShowPending(XWindowState* state);
	// The text is the selection's (CLIPBOARD or PRIMARY) while the program
	// runs or until another program takes it.
	bool OwnSelection(const std::string& text, bool primary);

private:
	XDisplay();
	~XDisplay();

	void Start();
	bool Open();
	void ThreadMain();

	// Takes an image of the window's current size and asks the window for a
	// whole frame.
	void RenewImage(XWindowState* state);
	bool MakeImage(XWindowState* state, int32 width, int32 height);
	void FreeImage(XWindowState* state);
	void PutArea(XWindowState* state, int32 x, int32 y, int32 width, int32 height);
	// At the first key: the input method reads the locale's compose tables
	// (some 10 ms), which no frame need wait for.
	void OpenInputMethod();
	void MakeInputContext(XWindowState* state);

	void Handle(XEvent& event);
	void HandleConfigure(XWindowState* state, const XConfigureEvent& event);
	void HandleButton(XWindowState* state, const XButtonEvent& event);
	void HandleKey(XWindowState* state, XKeyEvent& event);
	void HandleFocus(XWindowState* state, bool active);
	void HandleSelectionRequest(const XSelectionRequestEvent& request);
	XWindowState* Find(::Window window) const;

	enum {
		kProtocols,
		kDeleteWindow,
		kName,
		kUtf8,
		kClipboard,
		kTargets,
		kText,
		kWindowType,
		kUtilityType,
		kMotifHints,
		kPid,
		kAtomCount
	};

	std::promise<bool> fOpenedPromise;
	std::shared_future<bool> fOpened;

	// Display thread only.
	::Display* fX = NULL;
	Visual* fVisual = NULL;
	int fDepth = 0;
	::Window fRoot = 0;
	GC fGc = NULL;
	bool fShm = false;
	bool fSwapRedBlue = true;
	Atom fAtoms[kAtomCount] = {};
	std::map<::Window, std::shared_ptr<XWindowState>> fWindows;
	uint32 fButtons = 0;
	// A press of the same button soon after the last, near it, counts on.
	unsigned int fClickButton = 0;
	Time fClickTime = 0;
	int fClickX = 0;
	int fClickY = 0;
	int32 fClicks = 0;
	std::map<unsigned int, std::string> fKeyBytes; // by key code, for the key's B_KEY_UP
	XIM fInputMethod = NULL;
	bool fInputMethodTried = false;
	::Window fSelectionWindow = 0;
	std::string fClipboardText;
	std::string fPrimaryText;

	static std::mutex sLock;
	static XDisplay* sDisplay;
	static int sUsers;
	static bool sPrepared; // sDisplay is held for the first Acquire()
	static std::string sFailedFor; // the display name that could not be opened
};

} // namespace kit

#endif
