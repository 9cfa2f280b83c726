/*
 * Runs one X connection on a thread of its own, shared by count among the callers of Acquire() and
 * closed by the last Release(). The thread alternates between work handed over by other threads
 * and the server's events, which it turns into messages for the target of the window concerned.
 * Frames go the other way: a window's thread writes into the state's image under the state's lock,
 * and ShowPending() puts the noted areas on the screen from here. A window's state stays in
 * fWindows from MakeWindow() until EndWindow(), and events are matched to it by window id.
 */
#include "display/XDisplay.h"

#include <errno.h>
#include <locale.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>

#include "display/InputMessages.h"
#include "display/XInput.h"
#include "interface/ScreenWindow.h"

namespace kit {

// Guards the statics below. Acquire() keeps it while it waits for the connection, so other callers
// wait for the same outcome.
std::mutex XDisplay::sLock;
XDisplay* XDisplay::sDisplay = NULL;
int XDisplay::sUsers = 0;
bool XDisplay::sPrepared = false;
std::string XDisplay::sFailedFor;

namespace {

	// An empty DISPLAY counts as unset. The pointer leads into the environment, so a name that
	// must last is copied, as into sFailedFor.
	const char* display_name()
	{
		const char* value = getenv("DISPLAY");
		return value != NULL && value[0] != '\0' ? value : NULL;
	}

	// Xlib's default handler ends the program at any error, and a request
	// about a window another program ended is no reason to. The last error
	// is kept for the shared memory's attachment, which a remote server
	// refuses.
	int sLastError = 0;
	// Xlib calls this when it reads the error, which can be long after the request. Whoever wants
	// a request's error must XSync() before looking at sLastError.
	int note_error(::Display*, XErrorEvent* error)
	{
		sLastError = error->error_code;
		return 0;
	}

	// StructureNotifyMask brings the ConfigureNotify events. ClientMessage and the selection
	// events need no mask and come regardless.
	const long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask
		| ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask
		| LeaveWindowMask | FocusChangeMask;

	// A press within this time and distance of the last adds a click.
	const Time kClickTime = 500;
	const int kClickDistance = 4;

} // namespace

// The future is shared because it is asked again at every Acquire() and AcquireOpen(); a plain
// future gives its value once.
XDisplay::XDisplay() : fOpened(fOpenedPromise.get_future().share())
{
}

XDisplay::~XDisplay() = default;

void XDisplay::Prepare()
{
	std::lock_guard<std::mutex> guard(sLock);
	const char* name = display_name();
	if (sDisplay != NULL || name == NULL || sFailedFor == name)
		return;
	sDisplay = new XDisplay;
	sDisplay->Start();
	// The preparation counts as a user, so the count is 1 before anyone has called Acquire(). The
	// first caller takes that hold over and it stays 1; the second makes it 2.
	sUsers = 1;
	sPrepared = true;
}

XDisplay* XDisplay::Acquire()
{
	std::lock_guard<std::mutex> guard(sLock);
	if (sDisplay == NULL) {
		const char* name = display_name();
		if (name == NULL || sFailedFor == name)
			return NULL;
		sDisplay = new XDisplay;
		sDisplay->Start();
		sUsers = 0;
	}
	XDisplay* display = sDisplay;
	// Waits until the display's thread has tried the server. Open() does not take sLock, so
	// waiting with it held cannot lock the two up.
	if (!display->fOpened.get()) {
		display->fThread.join();
		const char* name = display_name();
		// Later calls under the same name return at once instead of trying the server again; a
		// changed DISPLAY gets a new attempt.
		sFailedFor = name != NULL ? name : "";
		sDisplay = NULL;
		sUsers = 0;
		sPrepared = false;
		delete display;
		return NULL;
	}
	if (sPrepared)
		sPrepared = false; // the preparation's hold is this caller's now
	else
		sUsers++;
	return display;
}

XDisplay* XDisplay::AcquireOpen()
{
	std::lock_guard<std::mutex> guard(sLock);
	// The wait of zero seconds only asks whether the outcome is known, so a connection still being
	// opened gives NULL. One that is merely prepared, with no Acquire() yet, counts as not open.
	if (sDisplay == NULL || sPrepared
		|| sDisplay->fOpened.wait_for(std::chrono::seconds(0)) != std::future_status::ready
		|| !sDisplay->fOpened.get())
		return NULL;
	sUsers++;
	return sDisplay;
}

void XDisplay::Release()
{
	{
		std::lock_guard<std::mutex> guard(sLock);
		if (--sUsers > 0)
			return;
		// Cleared under the lock, before the thread is stopped: an Acquire() from now on starts a
		// new display instead of taking one that is ending. The stop itself happens outside the
		// lock, and the caller must not touch the object afterwards.
		sDisplay = NULL;
	}
	Stop();
	delete this;
}

void XDisplay::Start()
{
	if (fWakeFd < 0) {
		fOpenedPromise.set_value(false);
		return;
	}
	fThread = std::thread(&XDisplay::ThreadMain, this);
}

// Runs in the display's thread. Where it fails it closes what it opened, as ThreadMain() then
// returns without reaching its own teardown.
bool XDisplay::Open()
{
	if (x_library() == NULL)
		return false;
	fX = xlib().XOpenDisplay(NULL);
	if (fX == NULL)
		return false;
	// Both handlers are the whole process's, not this connection's.
	xlib().XSetIOErrorHandler(x_connection_lost);
	xlib().XSetErrorHandler(note_error);
	int screen = DefaultScreen(fX);
	fVisual = DefaultVisual(fX, screen);
	fDepth = DefaultDepth(fX, screen);
	fRoot = RootWindow(fX, screen);
	// Frames are copied as they are or with red and blue swapped; a server
	// of other pixels is left to SDL, which converts.
	bool bgr = fVisual->red_mask == 0xff0000 && fVisual->green_mask == 0xff00
		&& fVisual->blue_mask == 0xff;
	bool rgb = fVisual->red_mask == 0xff && fVisual->green_mask == 0xff00
		&& fVisual->blue_mask == 0xff0000;
	if (fVisual->c_class != TrueColor || (fDepth != 24 && fDepth != 32) || (!bgr && !rgb)
		|| ImageByteOrder(fX) != LSBFirst) {
		xlib().XCloseDisplay(fX);
		fX = NULL;
		return false;
	}
	// With the least significant byte first, a red mask of 0xff0000 means that a pixel lies in
	// memory as blue, green, red; a red mask of 0xff means red comes first. The byte order check
	// above is what lets the masks tell this.
	fSwapRedBlue = bgr;
	// In the order of the header's enum, which indexes fAtoms: a name added here needs its
	// constant at the same place there. All are fetched in one call, and the server creates those
	// it does not know.
	const char* names[kAtomCount] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME",
		"UTF8_STRING", "CLIPBOARD", "TARGETS", "TEXT", "_NET_WM_WINDOW_TYPE",
		"_NET_WM_WINDOW_TYPE_UTILITY", "_MOTIF_WM_HINTS", "_NET_WM_PID"};
	xlib().XInternAtoms(fX, const_cast<char**>(names), kAtomCount, False, fAtoms);
	// Says only that the server has the extension. Whether it can reach this machine's memory
	// shows at the first attachment in MakeImage(), which may clear this again.
	fShm = xlib().shm && xlib().XShmQueryExtension(fX);
	// A key held down repeats its presses alone, without releases between.
	xlib().XkbSetDetectableAutoRepeat(fX, True, NULL);
	fGc = xlib().XCreateGC(fX, fRoot, 0, NULL);
	return true;
}

void XDisplay::ThreadMain()
{
	bool opened = Open();
	// Acquire() goes on from here, so all that Open() sets must be in place before.
	fOpenedPromise.set_value(opened);
	if (!opened)
		return;
	int server = ConnectionNumber(fX);
	for (;;) {
		if (!RunWork())
			break;
		// Needed before each poll(): Xlib may already have read events into its own queue, and the
		// socket would not report those. XPending() also sends the requests still buffered, which
		// is how those of SetTitle() or MoveTo() leave without a flush of their own.
		while (xlib().XPending(fX) > 0) {
			XEvent event;
			xlib().XNextEvent(fX, &event);
			Handle(event);
		}
		struct pollfd wait[2] = {{fWakeFd, POLLIN, 0}, {server, POLLIN, 0}};
		if (poll(wait, 2, 500) > 0 && (wait[0].revents & POLLIN) != 0) {
			uint64_t count;
			// Takes the wake-up off the descriptor, or poll() would return at once every time.
			// Only a read interrupted by a signal is repeated.
			while (read(fWakeFd, &count, sizeof(count)) < 0 && errno == EINTR) {}
		}
	}
	// EndWindow() takes the entry out of the map, so begin() is another window each time. The
	// windows go first, as their contexts and images need the input method and the connection.
	while (!fWindows.empty())
		EndWindow(fWindows.begin()->second.get());
	if (fSelectionWindow != 0)
		xlib().XDestroyWindow(fX, fSelectionWindow);
	if (fInputMethod != NULL)
		xlib().XCloseIM(fInputMethod);
	xlib().XFreeGC(fX, fGc);
	xlib().XCloseDisplay(fX);
	fX = NULL;
}

bool XDisplay::MakeWindow(const std::shared_ptr<XWindowState>& state, const char* title,
	BRect frame, window_type type, uint32 flags)
{
	int x = (int)frame.left;
	int y = (int)frame.top;
	// A BRect's width is right minus left, one less than its pixels: a frame from 0 to 99 makes a
	// window of 100. HandleConfigure() takes the 1 off again when it reports a size.
	int width = std::max(1, (int)frame.Width() + 1);
	int height = std::max(1, (int)frame.Height() + 1);
	XSetWindowAttributes attributes;
	memset(&attributes, 0, sizeof(attributes));
	// No background of the server's own: the frame is the window's only look.
	attributes.background_pixmap = None;
	// On a resize the server keeps the old pixels at the top left instead of dropping them, which
	// covers the time until the new frame comes.
	attributes.bit_gravity = NorthWestGravity;
	attributes.event_mask = kEventMask;
	::Window window = xlib().XCreateWindow(fX, fRoot, x, y, width, height, 0, CopyFromParent,
		InputOutput, CopyFromParent, CWBackPixmap | CWBitGravity | CWEventMask, &attributes);
	if (window == 0)
		return false;
	state->window = window;
	state->swapRedBlue = fSwapRedBlue;
	// What was asked for counts as shown, so a first ConfigureNotify that confirms it reports
	// neither a move nor a resize.
	state->shownX = x;
	state->shownY = y;
	state->shownWidth = width;
	state->shownHeight = height;
	xlib().XSetWMProtocols(fX, window, &fAtoms[kDeleteWindow], 1);
	// Xlib takes the items of a 32-bit property as longs, even where a long has 64 bits; an int
	// here would be read past its end. The same holds for the Motif hints below.
	long pid = (long)getpid();
	xlib().XChangeProperty(fX, window, fAtoms[kPid], XA_CARDINAL, 32, PropModeReplace,
		(unsigned char*)&pid, 1);
	XSizeHints hints;
	memset(&hints, 0, sizeof(hints));
	hints.flags = PPosition | USPosition;
	hints.x = x;
	hints.y = y;
	if ((flags & B_NOT_RESIZABLE) != 0) {
		// Equal smallest and largest sizes tell the window manager that the window cannot be
		// resized.
		hints.flags |= PMinSize | PMaxSize;
		hints.min_width = hints.max_width = width;
		hints.min_height = hints.max_height = height;
	}
	xlib().XSetWMNormalHints(fX, window, &hints);
	if (type == B_BORDERED_WINDOW || type == B_UNTYPED_WINDOW) {
		// The window manager's hints of Motif: decorations only, none.
		long motif[5] = {2, 0, 0, 0, 0};
		xlib().XChangeProperty(fX, window, fAtoms[kMotifHints], fAtoms[kMotifHints], 32,
			PropModeReplace, (unsigned char*)motif, 5);
	}
	if (type == B_FLOATING_WINDOW) {
		xlib().XChangeProperty(fX, window, fAtoms[kWindowType], XA_ATOM, 32, PropModeReplace,
			(unsigned char*)&fAtoms[kUtilityType], 1);
	}
	SetTitle(state.get(), title != NULL ? title : "");
	// Entered before the image is made, so that a failure there can be undone by EndWindow() like
	// any other window's end.
	fWindows[window] = state;
	if (!MakeImage(state.get(), width, height)) {
		EndWindow(state.get());
		return false;
	}
	// Does nothing until the first key has opened the input method; OpenInputMethod() then makes
	// up for the windows that exist.
	MakeInputContext(state.get());
	state->target.SendMessage(KIT_MSG_SCREEN_REFRESH);
	xlib().XMapWindow(fX, window);
	xlib().XFlush(fX);
	return true;
}

// May come twice for a state, from the thread's teardown and from the window's destructor: the
// second call finds no window, image or context left.
void XDisplay::EndWindow(XWindowState* state)
{
	auto found = fWindows.find(state->window);
	// The map's reference may be the last one, and the state is used to the end of this method.
	// Declared before the guard, it is also let go after the lock is released.
	std::shared_ptr<XWindowState> keep = found != fWindows.end() ? found->second : NULL;
	if (found != fWindows.end())
		fWindows.erase(found);
	if (state->input != NULL)
		xlib().XDestroyIC(state->input);
	state->input = NULL;
	// The window's thread may be copying into the image right now; it must not lose the memory
	// halfway.
	std::lock_guard<std::mutex> guard(state->lock);
	FreeImage(state);
	if (state->window != 0)
		xlib().XDestroyWindow(fX, state->window);
	xlib().XFlush(fX);
	state->window = 0;
	// These areas will not be shown any more, so whoever waits on sent has to be woken to see
	// that.
	state->pending.clear();
	state->sent.notify_all();
}

void XDisplay::SetTitle(XWindowState* state, const std::string& title)
{
	// Posted work holds the state, not the X window, and can run after EndWindow(). The other
	// setters check for the same reason.
	if (state->window == 0)
		return;
	xlib().XStoreName(fX, state->window, title.c_str());
	xlib().XChangeProperty(fX, state->window, fAtoms[kName], fAtoms[kUtf8], 8, PropModeReplace,
		(const unsigned char*)title.data(), (int)title.size());
}

void XDisplay::SetHidden(XWindowState* state, bool hidden)
{
	if (state->window == 0)
		return;
	if (hidden)
		xlib().XUnmapWindow(fX, state->window);
	else
		xlib().XMapWindow(fX, state->window);
}

void XDisplay::MoveTo(XWindowState* state, int32 x, int32 y)
{
	if (state->window == 0)
		return;
	// HandleConfigure() compares with this, so that the program's own move is not reported back to
	// it as the user's.
	state->askedX = x;
	state->askedY = y;
	state->askedPlace = true;
	xlib().XMoveWindow(fX, state->window, x, y);
}

void XDisplay::ResizeTo(XWindowState* state, int32 width, int32 height)
{
	// RenewImage(), which clears resizeAsked, runs only when the size changes. A request for the
	// size already shown must therefore not set it.
	if (state->window == 0 || (width == state->shownWidth && height == state->shownHeight))
		return;
	{
		std::lock_guard<std::mutex> guard(state->lock);
		state->askedWidth = width;
		state->askedHeight = height;
		state->resizeAsked = true;
	}
	xlib().XResizeWindow(fX, state->window, width, height);
}

// Tries memory shared with the server first, then ordinary memory whose pixels travel through the
// connection. The state is changed only on success, apart from the segment, and an old image must
// have been freed before. Both ways insist on 32 bits per pixel, as Present() copies four bytes
// for each.
bool XDisplay::MakeImage(XWindowState* state, int32 width, int32 height)
{
	if (fShm) {
		XShmSegmentInfo& segment = state->segment;
		memset(&segment, 0, sizeof(segment));
		XImage* image = xlib().XShmCreateImage(fX, fVisual, fDepth, ZPixmap, NULL, &segment, width,
			height);
		if (image != NULL) {
			segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height,
				IPC_CREAT | 0600);
			if (segment.shmid >= 0) {
				segment.shmaddr = (char*)shmat(segment.shmid, NULL, 0);
				segment.readOnly = False;
				bool attached = false;
				if (segment.shmaddr != (char*)-1) {
					sLastError = 0;
					xlib().XShmAttach(fX, &segment);
					// XShmAttach() only queues the request, and a refusal comes back later as an
					// error. The round trip makes sure note_error() has run before sLastError is
					// read.
					xlib().XSync(fX, False);
					attached = sLastError == 0;
				}
				// Gone once both sides let go of it, however the program ends.
				shmctl(segment.shmid, IPC_RMID, NULL);
				if (attached && image->bits_per_pixel == 32) {
					image->data = segment.shmaddr;
					state->image = image;
					state->shared = true;
					state->width = width;
					state->height = height;
					return true;
				}
				if (attached)
					xlib().XShmDetach(fX, &segment);
				if (segment.shmaddr != (char*)-1)
					shmdt(segment.shmaddr);
			}
			image->data = NULL;
			XDestroyImage(image);
		}
		// A server that does not share memory (another machine's) gets the
		// frames through the connection.
		fShm = false;
	}
	// Widened before the multiplication, so that a large window does not overflow an int. 800 by
	// 600 pixels take 1,920,000 bytes.
	char* pixels = (char*)malloc((size_t)width * height * 4);
	if (pixels == NULL)
		return false;
	XImage* image = xlib().XCreateImage(fX, fVisual, fDepth, ZPixmap, 0, pixels, width, height, 32,
		width * 4);
	if (image == NULL || image->bits_per_pixel != 32) {
		if (image != NULL)
			XDestroyImage(image); // and the pixels with it
		else
			free(pixels);
		return false;
	}
	state->image = image;
	state->shared = false;
	state->width = width;
	state->height = height;
	return true;
}

void XDisplay::FreeImage(XWindowState* state)
{
	if (state->image == NULL)
		return;
	if (state->shared) {
		// The server works through requests in order, so a put queued earlier is done before it
		// lets go of the segment. Unmapping it on this side does not take it from the server.
		xlib().XShmDetach(fX, &state->segment);
		shmdt(state->segment.shmaddr);
		// The memory is no longer mapped here, so the image must not point to it when it is
		// destroyed.
		state->image->data = NULL;
	}
	XDestroyImage(state->image);
	state->image = NULL;
	state->shared = false;
	state->width = state->height = 0;
}

void XDisplay::RenewImage(XWindowState* state)
{
	{
		std::lock_guard<std::mutex> guard(state->lock);
		// The areas noted so far belong to the old image and may lie outside the new one, so they
		// are dropped and those waiting for them are woken. The new image holds no frame yet;
		// needsWhole keeps Expose from showing it. If none can be made, image stays NULL and
		// Present() copies nothing.
		FreeImage(state);
		MakeImage(state, state->shownWidth, state->shownHeight);
		state->needsWhole = true;
		state->resizeAsked = false;
		state->pending.clear();
		state->sent.notify_all();
	}
	state->target.SendMessage(KIT_MSG_SCREEN_REFRESH);
}

// Under the state's lock.
void XDisplay::PutArea(XWindowState* state, int32 x, int32 y, int32 width, int32 height)
{
	if (state->shared)
		xlib().XShmPutImage(fX, state->window, fGc, state->image, x, y, x, y, width, height, False);
	else
		xlib().XPutImage(fX, state->window, fGc, state->image, x, y, x, y, width, height);
}

void XDisplay::ShowPending(XWindowState* state)
{
	{
		std::lock_guard<std::mutex> guard(state->lock);
		// Reset under the same lock that empties the list: an area added after this finds the flag
		// clear and posts a new update, so none is left behind.
		state->updatePosted = false;
		if (state->window != 0 && state->image != NULL && !state->pending.empty()) {
			for (const XWindowState::Area& area : state->pending)
				PutArea(state, area.x, area.y, area.width, area.height);
			// The server has read the image before the window's thread
			// changes it again.
			xlib().XSync(fX, False);
		}
		state->pending.clear();
		state->sent.notify_all();
	}
}

void XDisplay::OpenInputMethod()
{
	if (fInputMethodTried)
		return;
	// Set before the attempt, so that a failed opening is not repeated at every key.
	fInputMethodTried = true;
	// The input method follows the user's locale (its compose sequences and
	// dead keys), which the program itself may not have taken; it is taken
	// for the opening only, as the input method keeps what it read.
	const char* current = setlocale(LC_CTYPE, NULL);
	// Copied, as the next setlocale() may overwrite the string it returned.
	std::string saved = current != NULL ? current : "C";
	setlocale(LC_CTYPE, "");
	xlib().XSetLocaleModifiers("");
	fInputMethod = xlib().XOpenIM(fX, NULL, NULL, NULL);
	setlocale(LC_CTYPE, saved.c_str());
	if (fInputMethod == NULL)
		return;
	// Windows made before the first key have no context yet.
	for (auto& entry : fWindows)
		MakeInputContext(entry.second.get());
}

void XDisplay::MakeInputContext(XWindowState* state)
{
	if (fInputMethod == NULL || state->input != NULL || state->window == 0)
		return;
	state->input = xlib().XCreateIC(fInputMethod, XNInputStyle,
		XIMPreeditNothing | XIMStatusNothing, XNClientWindow, state->window, XNFocusWindow,
		state->window, NULL);
	// The window may have got the focus before it had a context, and HandleFocus() will not tell
	// the new one.
	if (state->input != NULL && state->active)
		xlib().XSetICFocus(state->input);
}

XWindowState* XDisplay::Find(::Window window) const
{
	auto found = fWindows.find(window);
	return found != fWindows.end() ? found->second.get() : NULL;
}

void XDisplay::Handle(XEvent& event)
{
	// The input method takes the keys of a sequence it composes.
	if (xlib().XFilterEvent(&event, None))
		return;
	// Selections belong to fSelectionWindow, which is not in fWindows, so they are dealt with
	// before the window is looked up.
	switch (event.type) {
	case SelectionRequest:
		HandleSelectionRequest(event.xselectionrequest);
		return;
	case SelectionClear:
		if (event.xselectionclear.selection == XA_PRIMARY)
			fPrimaryText.clear();
		else if (event.xselectionclear.selection == fAtoms[kClipboard])
			fClipboardText.clear();
		return;
	}
	// Events still queued for a window that has ended find no state and are dropped.
	XWindowState* state = Find(event.xany.window);
	if (state == NULL)
		return;
	switch (event.type) {
	case ClientMessage:
		// The window is not closed here: its target is asked to quit, and the window goes when its
		// XDisplayWindow is destroyed.
		if (event.xclient.message_type == fAtoms[kProtocols] && event.xclient.format == 32
			&& (Atom)event.xclient.data.l[0] == fAtoms[kDeleteWindow])
			state->target.SendMessage(B_QUIT_REQUESTED);
		break;
	case ConfigureNotify:
		HandleConfigure(state, event.xconfigure);
		break;
	case Expose: {
		std::lock_guard<std::mutex> guard(state->lock);
		// The image still holds the last frame, so an uncovered part is put back without asking
		// the window's thread.
		if (state->image == NULL || state->needsWhole)
			break;
		int32 x = std::max(0, event.xexpose.x);
		int32 y = std::max(0, event.xexpose.y);
		// The exposed area may reach past the image after a resize. With an image 100 wide, an
		// area at 80 with a width of 40 is cut to the 20 columns from 80 to 99.
		int32 right = std::min(state->width, event.xexpose.x + event.xexpose.width);
		int32 bottom = std::min(state->height, event.xexpose.y + event.xexpose.height);
		if (right > x && bottom > y)
			PutArea(state, x, y, right - x, bottom - y);
		break;
	}
	case FocusIn:
	case FocusOut:
		// The pointer's focus and the grabs of menus are no change of the
		// window's own.
		if (event.xfocus.detail != NotifyPointer && event.xfocus.mode != NotifyGrab
			&& event.xfocus.mode != NotifyUngrab)
			HandleFocus(state, event.type == FocusIn);
		break;
	case EnterNotify:
	case MotionNotify: {
		bool enter = event.type == EnterNotify;
		int x = enter ? event.xcrossing.x : event.xmotion.x;
		int y = enter ? event.xcrossing.y : event.xmotion.y;
		unsigned int keys = enter ? event.xcrossing.state : event.xmotion.state;
		BMessage message = input_mouse_message(B_MOUSE_MOVED, x, y, fButtons,
			x_input_modifiers(keys), 0);
		state->target.SendMessage(&message);
		break;
	}
	case LeaveNotify: {
		if (event.xcrossing.mode == NotifyGrab)
			break;
		// Outside every view: the last view under the pointer hears that it left.
		BMessage message = input_mouse_message(B_MOUSE_MOVED, -1, -1, fButtons,
			x_input_modifiers(event.xcrossing.state), 0);
		state->target.SendMessage(&message);
		break;
	}
	case ButtonPress:
	case ButtonRelease:
		HandleButton(state, event.xbutton);
		break;
	case KeyPress:
	case KeyRelease:
		HandleKey(state, event.xkey);
		break;
	}
}

void XDisplay::HandleConfigure(XWindowState* state, const XConfigureEvent& event)
{
	int x = event.x;
	int y = event.y;
	// A window manager's frame around the window: its own place is the
	// screen's only in the window manager's synthetic events.
	if (!event.send_event) {
		::Window child;
		// With a frame at 100, 100 and the window 4, 24 inside it, a real event may say 4, 24.
		// Translating the window's own 0, 0 to the root gives 104, 124.
		xlib().XTranslateCoordinates(fX, state->window, fRoot, 0, 0, &x, &y, &child);
	}
	if (event.width != state->shownWidth || event.height != state->shownHeight) {
		state->shownWidth = event.width;
		state->shownHeight = event.height;
		bool asked;
		{
			std::lock_guard<std::mutex> guard(state->lock);
			// A size that matches the program's request is not reported back. The request is used
			// up either way: no window is -1 wide, so a later change to the same size by the user
			// is reported.
			asked = event.width == state->askedWidth && event.height == state->askedHeight;
			state->askedWidth = state->askedHeight = -1;
		}
		RenewImage(state);
		if (!asked) {
			BMessage message(B_WINDOW_RESIZED);
			message.AddInt64("when", system_time());
			message.AddInt32("width", event.width - 1);
			message.AddInt32("height", event.height - 1);
			state->target.SendMessage(&message);
		}
	}
	if (x != state->shownX || y != state->shownY) {
		state->shownX = x;
		state->shownY = y;
		// A place other than the one asked for, such as one the window manager adjusted, is
		// reported as a move.
		if (state->askedPlace && x == state->askedX && y == state->askedY) {
			state->askedPlace = false;
			return;
		}
		BMessage message(B_WINDOW_MOVED);
		message.AddInt64("when", system_time());
		message.AddPoint("where", BPoint(x, y));
		state->target.SendMessage(&message);
	}
}

void XDisplay::HandleButton(XWindowState* state, const XButtonEvent& event)
{
	uint32 modifiers = x_input_modifiers(event.state);
	if (event.button >= 4 && event.button <= 7) {
		// The wheel: a press of a button of its own for each notch.
		if (event.type != ButtonPress)
			return;
		float dx = event.button == 6 ? -1 : event.button == 7 ? 1 : 0;
		float dy = event.button == 4 ? -1 : event.button == 5 ? 1 : 0;
		BMessage message = input_wheel_message(BPoint(event.x, event.y), dx, dy, modifiers);
		state->target.SendMessage(&message);
		return;
	}
	uint32 button = x_input_button(event.button);
	bool pressed = event.type == ButtonPress;
	if (pressed) {
		fButtons |= button;
		// Each press is measured from the one before, not from the first: presses in one spot at
		// 1000, 1300 and 1700 ms count 1, 2 and 3, and one at 2300 starts again at 1. No button is
		// numbered 0, so the very first press starts at 1.
		bool again = event.button == fClickButton && event.time - fClickTime <= kClickTime
			&& abs(event.x - fClickX) <= kClickDistance && abs(event.y - fClickY) <= kClickDistance;
		fClicks = again ? fClicks + 1 : 1;
		fClickButton = event.button;
		fClickTime = event.time;
		fClickX = event.x;
		fClickY = event.y;
	} else
		fButtons &= ~button;
	// fButtons already includes a button just pressed and lacks one just released. A release
	// carries the click count of the last press.
	BMessage message = input_mouse_message(pressed ? B_MOUSE_DOWN : B_MOUSE_UP, event.x, event.y,
		fButtons, modifiers, fClicks);
	state->target.SendMessage(&message);
}

// A press works out the key's bytes and keeps them by key code; the release sends the same bytes.
// An A typed with Shift is thus released as A, even when Shift was let go first.
void XDisplay::HandleKey(XWindowState* state, XKeyEvent& event)
{
	if (!fInputMethodTried && event.type == KeyPress) {
		OpenInputMethod();
		// The key is the input method's first: a dead key starts a sequence.
		if (state->input != NULL && xlib().XFilterEvent((XEvent*)&event, None))
			return;
	}
	if (event.type == KeyRelease) {
		auto found = fKeyBytes.find(event.keycode);
		if (found == fKeyBytes.end())
			return; // a key that typed nothing (a modifier) is not reported
		// The key's character without modifiers, where it is printable ASCII: Shift and the A key
		// give the bytes "A" but raw 0x61. Other keys give their first byte, which exists because
		// empty bytes are never stored.
		unsigned long unshifted = xlib().XLookupKeysym(&event, 0);
		uint32 raw = unshifted >= 0x20 && unshifted <= 0x7e ? (uint32)unshifted
															: (uint8)found->second[0];
		BMessage message = input_key_message(B_KEY_UP, (int32)event.keycode,
			x_input_modifiers(event.state), (int32)raw, found->second, false);
		fKeyBytes.erase(found);
		state->target.SendMessage(&message);
		return;
	}
	char text[64];
	KeySym keysym = NoSymbol;
	std::string typed;
	if (state->input != NULL) {
		Status status;
		int length = xlib().Xutf8LookupString(state->input, &event, text, sizeof(text), &keysym,
			&status);
		// Text too long for the buffer gives another status and counts as nothing typed.
		if (status == XLookupChars || status == XLookupBoth)
			typed.assign(text, (size_t)std::max(0, length));
		// Only text came, as at the end of a composed sequence, so there is no key symbol to go
		// by.
		if (status == XLookupChars)
			keysym = NoSymbol;
	} else {
		// Before the input method is open: the key's own character, and
		// Control's characters as Xlib makes them.
		int length = xlib().XLookupString(&event, text, sizeof(text), &keysym, NULL);
		// Control and C give the single byte 0x03, which is kept. Other characters go through the
		// key symbol, as XLookupString() does not give UTF-8.
		if (length == 1 && (uint8)text[0] < 0x20)
			typed.assign(text, 1);
		else
			typed = x_input_utf8(x_input_keysym_character(keysym));
	}
	std::string bytes = x_input_key_bytes(keysym);
	if (bytes.empty())
		bytes = typed;
	if (bytes.empty())
		return;
	// A key still in the map has not been released, so this press is a repeat. That relies on the
	// detectable auto-repeat set in Open(): with releases in between, every repeat would look like
	// a new press.
	bool repeat = fKeyBytes.count(event.keycode) != 0;
	fKeyBytes[event.keycode] = bytes;
	unsigned long unshifted = xlib().XLookupKeysym(&event, 0);
	uint32 raw = unshifted >= 0x20 && unshifted <= 0x7e ? (uint32)unshifted : (uint8)bytes[0];
	BMessage message = input_key_message(B_KEY_DOWN, (int32)event.keycode,
		x_input_modifiers(event.state), (int32)raw, bytes, repeat);
	state->target.SendMessage(&message);
}

void XDisplay::HandleFocus(XWindowState* state, bool active)
{
	// The server may send several focus events for one change; only a real change is reported.
	if (state->active == active)
		return;
	state->active = active;
	if (state->input != NULL) {
		if (active)
			xlib().XSetICFocus(state->input);
		else
			xlib().XUnsetICFocus(state->input);
	}
	BMessage message(B_WINDOW_ACTIVATED);
	message.AddBool("active", active);
	state->target.SendMessage(&message);
}

bool XDisplay::OwnSelection(const std::string& text, bool primary)
{
	if (fSelectionWindow == 0) {
		XSetWindowAttributes attributes;
		memset(&attributes, 0, sizeof(attributes));
		// A window of its own, never mapped, so that the selection outlives the window the text
		// was copied from.
		fSelectionWindow = xlib().XCreateWindow(fX, fRoot, -10, -10, 1, 1, 0, 0, InputOnly,
			CopyFromParent, 0, &attributes);
		if (fSelectionWindow == 0)
			return false;
	}
	Atom selection = primary ? XA_PRIMARY : fAtoms[kClipboard];
	xlib().XSetSelectionOwner(fX, selection, fSelectionWindow, CurrentTime);
	// XSetSelectionOwner() returns no outcome, so the server is asked who owns the selection now.
	// The text is replaced only if it is this program.
	if (xlib().XGetSelectionOwner(fX, selection) != fSelectionWindow)
		return false;
	(primary ? fPrimaryText : fClipboardText) = text;
	return true;
}

// A reply goes out in every case, as the other program waits for one; a property of None tells it
// that the request is refused.
void XDisplay::HandleSelectionRequest(const XSelectionRequestEvent& request)
{
	XEvent reply;
	memset(&reply, 0, sizeof(reply));
	reply.xselection.type = SelectionNotify;
	reply.xselection.display = request.display;
	reply.xselection.requestor = request.requestor;
	reply.xselection.selection = request.selection;
	reply.xselection.target = request.target;
	reply.xselection.time = request.time;
	reply.xselection.property = None; // refused, unless answered below
	const std::string* text = request.selection == XA_PRIMARY ? &fPrimaryText
		: request.selection == fAtoms[kClipboard]             ? &fClipboardText
															  : NULL;
	// Old clients name no property: the target is then the property.
	Atom property = request.property != None ? request.property : request.target;
	if (text != NULL && request.owner == fSelectionWindow) {
		if (request.target == fAtoms[kTargets]) {
			Atom targets[4] = {fAtoms[kTargets], fAtoms[kUtf8], fAtoms[kText], XA_STRING};
			xlib().XChangeProperty(fX, request.requestor, property, XA_ATOM, 32, PropModeReplace,
				(unsigned char*)targets, 4);
			reply.xselection.property = property;
		} else if (request.target == fAtoms[kUtf8] || request.target == fAtoms[kText]
			|| request.target == XA_STRING) {
			// The text is UTF-8; a client asking for Latin-1 gets its ASCII
			// as it is and the rest as UTF-8, which is what it most often means.
			Atom type = request.target == XA_STRING ? XA_STRING : fAtoms[kUtf8];
			xlib().XChangeProperty(fX, request.requestor, property, type, 8, PropModeReplace,
				(const unsigned char*)text->data(), (int)text->size());
			reply.xselection.property = property;
		}
	}
	// Sent after the property is written, as the other program reads it on this event. If its
	// window is gone by now, the error ends in note_error().
	xlib().XSendEvent(fX, request.requestor, False, NoEventMask, &reply);
	xlib().XFlush(fX);
}

} // namespace kit
