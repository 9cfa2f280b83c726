// Xlib and its shared-memory extension are loaded when a window first goes
// to an X server, not with the kit, as SDL is (SdlLibrary.h): most programs
// of the kit never show a window. The X road's sources call them through
// this table only.
#ifndef KIT_DISPLAY_X_LIBRARY_H
#define KIT_DISPLAY_X_LIBRARY_H

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace kit {

#define KIT_X_FUNCTIONS(X) \
	X(XChangeProperty) \
	X(XCloseDisplay) \
	X(XCloseIM) \
	X(XCreateGC) \
	X(XCreateIC) \
	X(XCreateImage) \
	X(XCreateWindow) \
	X(XDestroyIC) \
	X(XDestroyWindow) \
	X(XFilterEvent) \
	X(XFlush) \
	X(XFree) \
	X(XFreeGC) \
	X(XGetSelectionOwner) \
	X(XInternAtoms) \
	X(XkbSetDetectableAutoRepeat) \
	X(XLookupKeysym) \
	X(XLookupString) \
	X(XMapWindow) \
	X(XMoveWindow) \
	X(XNextEvent) \
	X(XOpenDisplay) \
	X(XOpenIM) \
	X(XPending) \
	X(XPutImage) \
	X(XResizeWindow) \
	X(XSendEvent) \
	X(XSetErrorHandler) \
	X(XSetICFocus) \
	X(XSetIOErrorHandler) \
	X(XSetLocaleModifiers) \
	X(XSetSelectionOwner) \
	X(XSetWMNormalHints) \
	X(XSetWMProtocols) \
	X(XStoreName) \
	X(XSync) \
	X(XTranslateCoordinates) \
	X(XUnmapWindow) \
	X(XUnsetICFocus) \
	X(Xutf8LookupString)

#define KIT_XEXT_FUNCTIONS(X) \
	X(XShmAttach) \
	X(XShmCreateImage) \
	X(XShmDetach) \
	X(XShmPutImage) \
	X(XShmQueryExtension)

struct XLibrary {
#define KIT_X_POINTER(name) decltype(&::name) name = NULL;
	KIT_X_FUNCTIONS(KIT_X_POINTER)
	KIT_XEXT_FUNCTIONS(KIT_X_POINTER)
#undef KIT_X_POINTER
	bool shm = false; // the extension's library is there
};

// The libraries, loaded on the first call; NULL when Xlib cannot be (the
// reason goes to standard error once). Without the extension's library the
// frames go through the connection.
const XLibrary* x_library();

// Xlib calls this when the server's connection breaks (the server ended,
// the socket closed) and ends the program if it returns: the program's
// private files go first, and it ends without running the destructors of
// objects its other threads still use. For either road on X.
int x_connection_lost(::Display* display);

// In the X road's sources, once x_library() has given the library.
inline const XLibrary& xlib()
{
	return *x_library();
}

} // namespace kit

#endif
