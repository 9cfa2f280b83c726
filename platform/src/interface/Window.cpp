#include <Window.h>

#include <stdio.h>
#include <string.h>

#include <chrono>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>
#include <View.h>

#include "interface/InterfacePrivate.h"
#include "app/ApplicationPrivate.h"
#include "interface/ScreenWindow.h"

using kit::IntRect;
using kit::Region;
using kit::WindowLocker;

static int32 pixel_count(float extent)
{
	int32 count = kit::round_coordinate(extent) + 1;
	return count < 0 ? 0 : count;
}

// Many small pieces cost more to keep disjoint than to redraw or send a
// little more: past a bound the region becomes its bounding rectangle.
static void include_bounded(Region& region, const IntRect& rect)
{
	region.Include(rect);
	if (region.Rects().size() > 64) {
		IntRect frame = region.Frame();
		region.MakeEmpty();
		region.Include(frame);
	}
}

// #pragma mark - BWindowData

BWindowData::BWindowData(BWindow* window) : window(window), type(B_TITLED_WINDOW), flags(0)
{
}

bool BWindowData::InWindowThread() const
{
	return started && window->Thread() == find_thread(NULL);
}

bool BWindowData::IsAlive(const BView* view, uint64 serial) const
{
	auto found = attached.find(view);
	return found != attached.end() && found->second == serial;
}

void BWindowData::InvalidatePixels(const IntRect& rect)
{
	IntRect inside = rect & buffer.Frame();
	if (!inside.IsValid())
		return;
	include_bounded(invalid, inside);
	PostNotice();
}

void BWindowData::DrewOutsideUpdate(const Region& clip)
{
	if (screen == NULL || clip.IsEmpty())
		return;
	include_bounded(screenDirty, clip.Frame());
	PostNotice();
}

void BWindowData::Notify(const kit::FrameNotice& notice)
{
	notices.push_back(notice);
	PostNotice();
}

void BWindowData::PostNotice()
{
	// The update pass runs after each message; another thread's change
	// needs a message to get there.
	if (!InWindowThread() && !noticePosted && !quitting) {
		noticePosted = true;
		if (window->PostMessage(KIT_MSG_NOTIFY) != B_OK)
			noticePosted = false;
	}
}

void BWindowData::PresentToScreen(bool whole)
{
	if (screen == NULL) {
		screenDirty.MakeEmpty();
		return;
	}
	if (whole) {
		screenDirty.MakeEmpty();
		screenDirty.Include(buffer.Frame());
	}
	if (screenDirty.IsEmpty())
		return;
	screen->Present(buffer, screenDirty);
	screenDirty.MakeEmpty();
}

void BWindowData::DeliverNotices()
{
	// Hooks may change frames again; those notices are delivered in the next
	// round. The bound keeps two views that resize each other from hanging
	// the window.
	for (int round = 0; round < 64 && !notices.empty() && !viewsDeleted && !quitting; round++) {
		std::vector<kit::FrameNotice> pending;
		pending.swap(notices);
		for (const kit::FrameNotice& notice : pending) {
			switch (notice.kind) {
			case kit::FrameNotice::kViewMoved:
				if (notice.view != NULL && IsAlive(notice.view, notice.serial))
					notice.view->FrameMoved(BPoint(notice.a, notice.b));
				break;
			case kit::FrameNotice::kViewResized:
				if (notice.view != NULL && IsAlive(notice.view, notice.serial))
					notice.view->FrameResized(notice.a, notice.b);
				break;
			case kit::FrameNotice::kWindowMoved:
				window->FrameMoved(BPoint(notice.a, notice.b));
				break;
			case kit::FrameNotice::kWindowResized:
				window->FrameResized(notice.a, notice.b);
				break;
			}
			if (viewsDeleted || quitting)
				break;
		}
	}
}

void BWindowData::UpdatePass()
{
	if (invalid.IsEmpty() || root == NULL)
		return;
	Region dirty = invalid;
	invalid.MakeEmpty();
	if (screen != NULL) {
		for (const IntRect& r : dirty.Rects())
			include_bounded(screenDirty, r);
	}

	std::vector<std::pair<BView*, uint64>> views;
	kit::collect_views(root, views);
	for (auto& entry : views) {
		BView* view = entry.first;
		if (!IsAlive(view, entry.second))
			continue;
		BViewData* data = BViewData::Of(view);
		if ((data->flags & B_WILL_DRAW) == 0 || data->HiddenInTree())
			continue;
		Region clip = data->ClipRegion();
		clip.IntersectWith(dirty);
		if (clip.IsEmpty())
			continue;
		if (data->viewColor != B_TRANSPARENT_COLOR) {
			kit::PaintState state;
			state.high = data->viewColor;
			state.low = data->viewColor;
			state.mode = B_OP_COPY;
			state.pat = B_SOLID_HIGH;
			state.penSize = 1;
			kit::Painter(buffer, clip, state).FillRegion(clip);
		}
		BPoint origin = data->WindowOrigin();
		IntRect area = clip.Frame();
		BRect updateRect(area.left - origin.x, area.top - origin.y, area.right - origin.x,
			area.bottom - origin.y);
		data->drawing = true;
		data->drawClip = clip;
		view->Draw(updateRect);
		if (IsAlive(view, entry.second)) {
			data->drawing = false;
			data->drawClip.MakeEmpty();
		}
		if (viewsDeleted || quitting)
			return;
	}
}

void BWindowData::PulseViews()
{
	if (root == NULL)
		return;
	std::vector<std::pair<BView*, uint64>> views;
	kit::collect_views(root, views);
	for (auto& entry : views) {
		if (viewsDeleted || quitting)
			return;
		if (!IsAlive(entry.first, entry.second))
			continue;
		BViewData* data = BViewData::Of(entry.first);
		if ((data->flags & B_PULSE_NEEDED) == 0)
			continue;
		data->pulseCount++;
		entry.first->Pulse();
	}
}

void BWindowData::DeleteViews()
{
	if (viewsDeleted || root == NULL)
		return;
	BViewData* rootData = BViewData::Of(root);
	while (!rootData->children.empty()) {
		// Removed first, so that the view's own DetachedFromWindow runs:
		// once its destructor has begun, only BView's would.
		BView* child = rootData->children.back();
		root->RemoveChild(child);
		delete child;
	}
	viewsDeleted = true;
	attached.erase(root);
	window->RemoveHandler(root);
	rootData->window = NULL;
	delete root;
	root = NULL;
	notices.clear();
	invalid.MakeEmpty();
}

// The pulses' thread starts with the first rate above zero once the window
// is shown: a window that never pulses (a picture written out) has none.
void BWindowData::StartPulses()
{
	std::lock_guard<std::mutex> started(pulseLock);
	if (pulseThread.joinable() || !pulseShown || pulseStop || pulseRate <= 0)
		return;
	pulseThread = std::thread([this]() {
		std::unique_lock<std::mutex> guard(pulseLock);
		while (!pulseStop) {
			bigtime_t rate = pulseRate;
			if (rate <= 0) {
				pulseChanged.wait(guard);
				continue;
			}
			if (pulseChanged.wait_for(guard, std::chrono::microseconds(rate))
				== std::cv_status::no_timeout)
				continue; // the rate changed or the window ends
			if (pulseStop)
				break;
			// One pulse waits in the queue at most: a busy window skips
			// beats instead of piling them up.
			if (!pulsePending.exchange(true)) {
				guard.unlock();
				if (window->PostMessage(B_PULSE) != B_OK)
					pulsePending = false;
				guard.lock();
			}
		}
	});
}

void BWindowData::StopPulses()
{
	// Taken under the lock: a rate set from another thread may be starting it.
	std::thread stopped;
	{
		std::lock_guard<std::mutex> guard(pulseLock);
		pulseStop = true;
		if (pulseThread.joinable() && pulseThread.get_id() != std::this_thread::get_id())
			stopped.swap(pulseThread);
	}
	pulseChanged.notify_all();
	if (stopped.joinable())
		stopped.join();
}

std::shared_ptr<kit::Waiter> BWindowData::NewWaiter(int64* id)
{
	std::lock_guard<std::mutex> guard(waiterLock);
	auto waiter = std::make_shared<kit::Waiter>();
	*id = nextWaiter++;
	waiters[*id] = waiter;
	return waiter;
}

void BWindowData::Wake(int64 id, status_t status)
{
	std::shared_ptr<kit::Waiter> waiter;
	{
		std::lock_guard<std::mutex> guard(waiterLock);
		auto found = waiters.find(id);
		if (found == waiters.end())
			return;
		waiter = found->second;
		waiters.erase(found);
	}
	std::lock_guard<std::mutex> guard(waiter->lock);
	waiter->finished = true;
	waiter->status = status;
	waiter->done.notify_all();
}

void BWindowData::WakeAll(status_t status)
{
	std::map<int64, std::shared_ptr<kit::Waiter>> all;
	{
		std::lock_guard<std::mutex> guard(waiterLock);
		all.swap(waiters);
	}
	for (auto& entry : all) {
		std::lock_guard<std::mutex> guard(entry.second->lock);
		entry.second->finished = true;
		entry.second->status = status;
		entry.second->done.notify_all();
	}
}

status_t BWindowData::Wait(const std::shared_ptr<kit::Waiter>& waiter)
{
	std::unique_lock<std::mutex> guard(waiter->lock);
	waiter->done.wait(guard, [&]() { return waiter->finished; });
	return waiter->status;
}

namespace kit {

// Posts a message of the window's own to it and waits until the window's
// thread has handled it. The caller's hold on the window's lock is let go
// meanwhile, or the window's thread could never get to the message.
status_t window_post_and_wait(BWindow* window, uint32 what)
{
	BMessage message(what);
	return window_post_and_wait(window, &message);
}

status_t window_post_and_wait(BWindow* window, BMessage* message)
{
	BWindowData* data = BWindowData::Of(window);
	if (!data->started)
		return B_NO_INIT;
	if (data->InWindowThread())
		return B_WOULD_BLOCK;
	// Asked before the message goes: a window that quits while it handles
	// the message is deleted by its own thread, unless this one holds it.
	int32 held = window->LockingThread() == find_thread(NULL) ? window->CountLocks() : 0;
	int64 id;
	std::shared_ptr<kit::Waiter> waiter = data->NewWaiter(&id);
	message->AddInt64(KIT_WAITER_FIELD, id);
	status_t status = window->PostMessage(message);
	if (status != B_OK) {
		data->Wake(id, status);
		return status;
	}
	for (int32 i = 0; i < held; i++)
		window->Unlock();
	status = BWindowData::Wait(waiter);
	for (int32 i = 0; i < held; i++)
		window->Lock();
	return status;
}

} // namespace kit

// #pragma mark - BWindow

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	uint32 /*workspace*/)
	: BLooper(title, B_DISPLAY_PRIORITY), fWindowData(new BWindowData(this))
{
	BWindowData* data = fWindowData;
	data->title = title != NULL ? title : "";
	data->type = type;
	data->flags = flags;
	data->frame = frame;
	data->buffer.Resize(pixel_count(frame.Width()), pixel_count(frame.Height()));

	// The root view is the window's: it clears what no view covers, and
	// views added to the window are its children.
	data->root = new BView(Bounds(), "_top_", B_FOLLOW_ALL, B_WILL_DRAW);
	BViewData* rootData = BViewData::Of(data->root);
	rootData->window = this;
	data->attached[data->root] = rootData->serial;
	AddHandler(data->root);
	data->root->SetNextHandler(this);
	kit::app_add_window(this, this);
}

BWindow::~BWindow()
{
	BWindowData* data = fWindowData;
	data->StopPulses();
	// No input comes from the screen once its window is gone.
	delete data->screen;
	data->screen = NULL;
	data->DeleteViews();
	data->WakeAll(B_CANCELED);
	kit::app_remove_window(this);
	delete data;
	fWindowData = NULL;
}

void BWindow::Quit()
{
	BWindowData* data = fWindowData;
	if (data->InWindowThread()) {
		// Called from a hook, most likely: the view that runs it must live
		// until it returns. No hook runs after this one; the loop ends after
		// the current message and the views are deleted then.
		data->quitting = true;
		data->StopPulses();
		BLooper::Quit();
		return;
	}
	if (data->started && !data->quitting) {
		// The views are deleted in the window's thread, where their hooks run.
		kit::window_post_and_wait(this, KIT_MSG_DELETE_VIEWS);
	} else {
		data->DeleteViews();
	}
	data->StopPulses();
	data->quitting = true;
	BLooper::Quit();
}

void BWindow::_LoopEnded()
{
	fWindowData->DeleteViews();
	BLooper::_LoopEnded();
}

bool BWindow::QuitRequested()
{
	return true;
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	BWindowData* data = fWindowData;
	int64 waiter = 0;
	switch (message->what) {
	case B_PULSE:
		data->pulsePending = false;
		data->PulseViews();
		break;
	case KIT_MSG_PULSE_SYNC:
		data->PulseViews();
		if (message->FindInt64(KIT_WAITER_FIELD, &waiter) == B_OK) {
			// Handled after whatever the pulse queued.
			BMessage sync(KIT_MSG_SYNC);
			sync.AddInt64(KIT_WAITER_FIELD, waiter);
			if (PostMessage(&sync) != B_OK)
				data->Wake(waiter, B_ERROR);
		}
		break;
	case KIT_MSG_SYNC:
		if (message->FindInt64(KIT_WAITER_FIELD, &waiter) == B_OK)
			data->Wake(waiter, B_OK);
		break;
	case KIT_MSG_NOTIFY:
		data->noticePosted = false;
		break;
	case KIT_MSG_DELETE_VIEWS:
		data->DeleteViews();
		if (message->FindInt64(KIT_WAITER_FIELD, &waiter) == B_OK)
			data->Wake(waiter, B_OK);
		break;
	case KIT_MSG_SCREEN_REFRESH:
		data->PresentToScreen(true);
		break;
	case KIT_MSG_SCREEN_FLUSH: {
		if (!data->viewsDeleted) {
			data->DeliverNotices();
			data->UpdatePass();
		}
		bool whole = false;
		message->FindBool(KIT_WHOLE_FRAME_FIELD, &whole);
		if (data->screen != NULL && data->screen->Settle())
			whole = true;
		data->PresentToScreen(whole);
		if (data->screen != NULL)
			data->screen->Flush();
		if (message->FindInt64(KIT_WAITER_FIELD, &waiter) == B_OK)
			data->Wake(waiter, data->screen != NULL ? B_OK : B_NO_INIT);
		break;
	}
	default: {
		if (handler == this && data->DispatchInput(message))
			break;
		BView* view = dynamic_cast<BView*>(handler);
		if (view != NULL && message->WasDropped()
			&& data->IsAlive(view, BViewData::Of(view)->serial)) {
			BShelf* shelf = BViewData::Of(view)->containerOf;
			if (shelf != NULL && kit::shelf_take_drop(shelf, message))
				break;
		}
		BLooper::DispatchMessage(message, handler);
		if (data->quitting)
			return;
		break;
	}
	}
	if (data->quitting || data->viewsDeleted)
		return;
	data->DeliverNotices();
	data->UpdatePass();
	data->PresentToScreen();
	// What Draw hooks changed in turn waits for another pass.
	if (!data->viewsDeleted && (!data->invalid.IsEmpty() || !data->notices.empty())
		&& !data->noticePosted) {
		data->noticePosted = true;
		if (PostMessage(KIT_MSG_NOTIFY) != B_OK)
			data->noticePosted = false;
	}
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::FrameResized(float, float)
{
}
void BWindow::FrameMoved(BPoint)
{
}
void BWindow::WindowActivated(bool)
{
}

void BWindow::Show()
{
	BWindowData* data = fWindowData;
	if (!data->started) {
		// Run() takes over the lock the window was created with.
		data->started = true;
		data->hidden = false;
		if (!data->keepInMemory)
			data->screen = kit::ScreenWindow::Open(this, data->title.c_str(), data->frame,
				data->type, data->flags);
		data->InvalidatePixels(data->buffer.Frame());
		{
			std::lock_guard<std::mutex> guard(data->pulseLock);
			data->pulseShown = true;
		}
		data->StartPulses();
		Run();
		return;
	}
	WindowLocker locker(this);
	if (data->hidden) {
		data->hidden = false;
		data->InvalidatePixels(data->buffer.Frame());
		if (data->screen != NULL)
			data->screen->SetHidden(false);
	}
}

void BWindow::Hide()
{
	WindowLocker locker(this);
	BWindowData* data = fWindowData;
	if (!data->hidden && data->screen != NULL)
		data->screen->SetHidden(true);
	data->hidden = true;
}

bool BWindow::IsHidden() const
{
	return fWindowData->hidden;
}

void BWindow::AddChild(BView* child, BView* before)
{
	WindowLocker locker(this);
	if (fWindowData->root != NULL)
		fWindowData->root->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	WindowLocker locker(this);
	return fWindowData->root != NULL && fWindowData->root->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fWindowData->root != NULL ? fWindowData->root->CountChildren() : 0;
}

BView* BWindow::ChildAt(int32 index) const
{
	return fWindowData->root != NULL ? fWindowData->root->ChildAt(index) : NULL;
}

BView* BWindow::FindView(const char* name) const
{
	if (fWindowData->root == NULL)
		return NULL;
	for (int32 i = 0; BView* child = fWindowData->root->ChildAt(i); i++) {
		BView* found = child->FindView(name);
		if (found != NULL)
			return found;
	}
	return NULL;
}

void BWindow::SetPulseRate(bigtime_t rate)
{
	BWindowData* data = fWindowData;
	{
		std::lock_guard<std::mutex> guard(data->pulseLock);
		data->pulseRate = rate < 0 ? 0 : rate;
	}
	data->pulseChanged.notify_all();
	data->StartPulses();
}

bigtime_t BWindow::PulseRate() const
{
	std::lock_guard<std::mutex> guard(fWindowData->pulseLock);
	return fWindowData->pulseRate;
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, fWindowData->frame.Width(), fWindowData->frame.Height());
}

BRect BWindow::Frame() const
{
	return fWindowData->frame;
}

void BWindow::MoveTo(BPoint point)
{
	MoveTo(point.x, point.y);
}

void BWindow::MoveTo(float x, float y)
{
	WindowLocker locker(this);
	BWindowData* data = fWindowData;
	if (data->frame.left == x && data->frame.top == y)
		return;
	data->frame.OffsetTo(x, y);
	if (data->screen != NULL && !data->changeFromScreen)
		data->screen->MoveTo(kit::round_coordinate(x), kit::round_coordinate(y));
	data->Notify(kit::FrameNotice{kit::FrameNotice::kWindowMoved, NULL, 0, x, y});
}

void BWindow::ResizeTo(float width, float height)
{
	WindowLocker locker(this);
	BWindowData* data = fWindowData;
	if (width < 0)
		width = 0;
	if (height < 0)
		height = 0;
	if (data->frame.Width() == width && data->frame.Height() == height)
		return;
	IntRect before = data->buffer.Frame();
	data->frame.right = data->frame.left + width;
	data->frame.bottom = data->frame.top + height;
	data->buffer.Resize(pixel_count(width), pixel_count(height));
	if (data->screen != NULL && !data->changeFromScreen)
		data->screen->ResizeTo(pixel_count(width), pixel_count(height));
	if (data->root != NULL)
		data->root->ResizeTo(width, height);
	Region exposed(data->buffer.Frame());
	exposed.Exclude(before);
	for (const IntRect& r : exposed.Rects())
		data->InvalidatePixels(r);
	data->Notify(kit::FrameNotice{kit::FrameNotice::kWindowResized, NULL, 0, width, height});
}

void BWindow::ResizeBy(float dWidth, float dHeight)
{
	ResizeTo(fWindowData->frame.Width() + dWidth, fWindowData->frame.Height() + dHeight);
}

const char* BWindow::Title() const
{
	return fWindowData->title.c_str();
}

void BWindow::SetTitle(const char* title)
{
	WindowLocker locker(this);
	fWindowData->title = title != NULL ? title : "";
	SetName(fWindowData->title.c_str());
	if (fWindowData->screen != NULL)
		fWindowData->screen->SetTitle(fWindowData->title.c_str());
}

BView* BWindow::CurrentFocus() const
{
	return fWindowData->focus;
}

bool BWindow::IsActive() const
{
	return fWindowData->active;
}

window_type BWindow::Type() const
{
	return fWindowData->type;
}

void BWindow::UpdateIfNeeded()
{
	WindowLocker locker(this);
	BWindowData* data = fWindowData;
	if (data->quitting || data->viewsDeleted)
		return;
	// Frame hooks belong to the window's thread; drawing may happen in the
	// thread that holds the lock.
	if (data->InWindowThread())
		data->DeliverNotices();
	data->UpdatePass();
	data->PresentToScreen();
}
