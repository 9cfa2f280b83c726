// Kit-private state of views and windows, shared by the interface kit's
// sources only (what the kits above need has headers of its own:
// ArchiveClass.h, ScreenWindow.h).
#ifndef KIT_INTERFACE_PRIVATE_H
#define KIT_INTERFACE_PRIVATE_H

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <Shelf.h>
#include <View.h>
#include <Window.h>

#include "interface/ArchiveClass.h"
#include "interface/FrameBuffer.h"
#include "interface/Region.h"
#include "interface/ScreenWindow.h"

// Message codes the window uses for its own work; nobody else sends them
// (the screen's own is in ScreenWindow.h).
enum {
	KIT_MSG_SYNC = 0x6b5f7379, // 'k_sy': wake a waiter
	KIT_MSG_PULSE_SYNC = 0x6b5f7073, // 'k_ps': one pulse, then a sync
	KIT_MSG_NOTIFY = 0x6b5f6e74, // 'k_nt': deliver frame notifications
	KIT_MSG_DELETE_VIEWS = 0x6b5f6476, // 'k_dv': delete the views, then wake
	KIT_MSG_SCREEN_FLUSH = 0x6b5f7366, // 'k_sf': put the frame on the screen, then wake
};
#define KIT_WHOLE_FRAME_FIELD "_kit_whole_"
#define KIT_WAITER_FIELD "_kit_waiter_"

class BViewData {
public:
	explicit BViewData(BView* view);

	static BViewData* Of(const BView* view) { return view->fViewData; }

	BView* view;
	uint64 serial; // tells a live view from a later one at the same address
	BRect frame;
	uint32 resizingMode;
	uint32 flags;
	int32 hideLevel = 0;
	rgb_color viewColor;
	rgb_color highColor;
	rgb_color lowColor;
	float penSize = 1;
	drawing_mode drawingMode = B_OP_COPY;
	BPoint penLocation;
	BFont font;

	// What tests observe of the view's text (kit/Observe.h).
	std::atomic<int64> widthCount{0};
	std::mutex textRecordLock;
	std::atomic<bool> recordText{false};
	std::vector<std::pair<std::string, BPoint>> drawnText;

	BView* parent = NULL; // for views at the top of a window: its root view
	std::vector<BView*> children;
	BWindow* window = NULL;
	bool hooksAttached = false; // AttachedToWindow ran, DetachedFromWindow not yet

	std::atomic<int32> pulseCount{0};
	std::mutex invalidationLock;
	std::vector<BRect> invalidations;

	// Set while the window runs this view's Draw: drawing is clipped to it.
	bool drawing = false;
	kit::Region drawClip;

	BShelf* containerOf = NULL; // the shelf whose container this view is
	BShelf* replicantOf = NULL; // the shelf that holds this view as a replicant

	// Window coordinates of the view's (0, 0).
	BPoint WindowOrigin() const;
	// Pixels of the window the view may cover: its frame within its
	// ancestors', nothing when it or an ancestor is hidden.
	kit::IntRect VisibleFrame() const;
	// Where its drawing lands: the visible frame less its visible children.
	kit::Region ClipRegion() const;
	bool HiddenInTree() const;
	// Window pixels of a rectangle in the view's coordinates.
	kit::IntRect ToWindowPixels(const BRect& rect) const;
};

namespace kit {

struct Waiter {
	std::mutex lock;
	std::condition_variable done;
	bool finished = false;
	status_t status = B_OK;
};

struct FrameNotice {
	enum Kind { kViewMoved, kViewResized, kWindowMoved, kWindowResized };
	Kind kind;
	BView* view;
	uint64 serial;
	float a;
	float b;
};

} // namespace kit

class BWindowData {
public:
	explicit BWindowData(BWindow* window);

	static BWindowData* Of(const BWindow* window) { return window->fWindowData; }

	BWindow* window;
	BView* root = NULL;
	std::string title;
	window_type type;
	uint32 flags;
	BRect frame; // on the screen
	bool hidden = true;
	bool started = false;
	bool quitting = false;
	bool viewsDeleted = false;

	kit::FrameBuffer buffer;
	kit::Region invalid; // window pixels waiting for the update pass

	std::vector<kit::FrameNotice> notices;
	bool noticePosted = false;

	std::map<const BView*, uint64> attached; // every view in the window, root included

	// The window on the display, when there is one, and what changed in the
	// frame buffer since it was last sent there.
	kit::ScreenWindow* screen = NULL;
	bool keepInMemory = false;
	bool changeFromScreen = false;
	kit::Region screenDirty;

	bool active = false;
	BView* focus = NULL;
	// The view the pointer is over, and the one that got the last press.
	BView* mouseView = NULL;
	uint64 mouseViewSerial = 0;
	BView* pressedView = NULL;
	uint64 pressedViewSerial = 0;

	std::mutex pulseLock;
	std::condition_variable pulseChanged;
	bigtime_t pulseRate = 500000;
	bool pulseStop = false;
	// Shown: the pulses may start, once the rate is above zero.
	bool pulseShown = false;
	std::thread pulseThread;
	std::atomic<bool> pulsePending{false};

	std::mutex waiterLock;
	std::map<int64, std::shared_ptr<kit::Waiter>> waiters;
	int64 nextWaiter = 1;

	bool InWindowThread() const;
	bool IsAlive(const BView* view, uint64 serial) const;
	void InvalidatePixels(const kit::IntRect& rect);
	// Pixels drawn outside the update pass, for the screen.
	void DrewOutsideUpdate(const kit::Region& clip);
	// Sends what changed to the screen (the whole frame with `whole`).
	void PresentToScreen(bool whole = false);
	// Input from the screen (WindowInput.cpp): true when the message was one.
	bool DispatchInput(BMessage* message);
	// The deepest visible view at the window pixel, or NULL.
	BView* ViewAt(int32 x, int32 y) const;
	void Notify(const kit::FrameNotice& notice);
	// Has the window's thread run its update pass soon.
	void PostNotice();
	void DeliverNotices();
	void UpdatePass();
	void PulseViews();
	void DeleteViews();
	void StartPulses();
	void StopPulses();

	// Waiters: one posts a message carrying the id and blocks on it.
	std::shared_ptr<kit::Waiter> NewWaiter(int64* id);
	void Wake(int64 id, status_t status);
	void WakeAll(status_t status);
	static status_t Wait(const std::shared_ptr<kit::Waiter>& waiter);
};

namespace kit {

// Holds the window's lock for changes made to views in a window; the lock
// is recursive, so hooks and callers that hold it already are served too.
class WindowLocker {
public:
	explicit WindowLocker(BWindow* window) : fWindow(window), fLocked(false)
	{
		if (fWindow != NULL)
			fLocked = fWindow->Lock();
	}
	~WindowLocker()
	{
		if (fLocked && fWindow != NULL)
			fWindow->Unlock();
	}

private:
	WindowLocker(const WindowLocker&) = delete;
	WindowLocker& operator=(const WindowLocker&) = delete;

	BWindow* fWindow;
	bool fLocked;
};

// Pre-order walk of a subtree, with each view's serial for alive checks.
void collect_views(BView* top, std::vector<std::pair<BView*, uint64>>& out);

// Posts one of the window's own messages and waits until its thread has
// handled it; B_NO_INIT before the window runs, B_WOULD_BLOCK from the
// window's own thread.
status_t window_post_and_wait(BWindow* window, uint32 what);
// The same with a message of the caller's, which gets the waiter's field.
status_t window_post_and_wait(BWindow* window, BMessage* message);

// The shelf's side of what happens to its views.
void shelf_container_gone(BShelf* shelf);
void shelf_replicant_gone(BShelf* shelf, BView* replicant);
// Takes a dropped message aimed at the container when it carries a
// replicant; false to let the container handle it.
bool shelf_take_drop(BShelf* shelf, BMessage* message);

} // namespace kit

#endif
