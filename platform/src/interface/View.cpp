/*
 * Keeps the tree of views in a window: their geometry, visibility, focus, archiving, drawing state
 * and the redraws that changes call for. Each BView holds its state in a BViewData, while the
 * window's BWindowData holds what its views share: the attached views, the focus, the pending
 * frame notices and the pixel buffer. AddChild links a view, gives its whole subtree the window
 * and then runs the attached hooks; RemoveChild runs the detached hooks first and takes the window
 * away after. Changes to geometry and visibility become window pixel rectangles, clipped by the
 * ancestors, for the window to redraw. Hooks can change the tree while it is being walked, so the
 * walks copy child lists and check entries again before using them.
 */
#include <View.h>

#include <stdio.h>
#include <algorithm>
#include <string.h>

#include <AppDefs.h>
#include <Message.h>
#include <Window.h>

#include "interface/InterfacePrivate.h"

using kit::IntRect;
using kit::Region;
using kit::WindowLocker;

namespace {

// Serials are never reused, so a pointer and serial together tell a view from a later one created
// at the same address. Atomic, since views can be made in several threads at once.
std::atomic<uint64> sNextSerial{1};
const size_t kMaxRecordedInvalidations = 4096;

// A side of a resizing mode follows a side (or the centre) of the parent.
float follow_horizontal(uint32 rule, float delta)
{
	if (rule == _VIEW_RIGHT_)
		return delta;
	if (rule == _VIEW_CENTER_)
		return delta / 2;
	// Any other rule leaves the side where it is, at a fixed distance from the parent's left edge.
	// When the parent grows by 10, a right rule moves the side by 10 and a centre rule by 5.
	return 0;
}

float follow_vertical(uint32 rule, float delta)
{
	if (rule == _VIEW_BOTTOM_)
		return delta;
	if (rule == _VIEW_CENTER_)
		return delta / 2;
	return 0;
}

// Gives a view and everything below it the window, without running any hook, so the whole subtree
// is in place before the first hook runs. The parent link must be set already, because the next
// handler is taken from it; only a view without a parent passes messages straight to the window.
void attach_tree(BView* view, BWindow* window)
{
	BViewData* data = BViewData::Of(view);
	BWindowData* windowData = BWindowData::Of(window);
	data->window = window;
	windowData->attached[view] = data->serial;
	window->AddHandler(view);
	view->SetNextHandler(data->parent != NULL ? (BHandler*)data->parent : (BHandler*)window);
	for (BView* child : data->children)
		attach_tree(child, window);
}

// Runs AttachedToWindow from the top down, so a parent is set up before its children.
void call_attached_hooks(BWindowData* windowData, BView* view, uint64 serial)
{
	if (!windowData->IsAlive(view, serial))
		return;
	BViewData* data = BViewData::Of(view);
	data->hooksAttached = true;
	view->AttachedToWindow();
	std::vector<std::pair<BView*, uint64>> children;
	// The hook may have removed or deleted the view, so data must not be read until this check
	// passes.
	if (!windowData->IsAlive(view, serial))
		return;
	// Children are copied with their serials because a child's hook may change the list; the
	// recursive call checks each pair before touching the view.
	for (BView* child : data->children)
		children.push_back(std::make_pair(child, BViewData::Of(child)->serial));
	for (auto& child : children)
		call_attached_hooks(windowData, child.first, child.second);
}

// Runs AllAttached from the bottom up, so a view's hook can count on its children having had
// theirs. AddChild calls this after AttachedToWindow has gone through the whole subtree.
void call_all_attached(BWindowData* windowData, BView* view, uint64 serial)
{
	if (!windowData->IsAlive(view, serial))
		return;
	std::vector<std::pair<BView*, uint64>> children;
	for (BView* child : BViewData::Of(view)->children)
		children.push_back(std::make_pair(child, BViewData::Of(child)->serial));
	for (auto& child : children)
		call_all_attached(windowData, child.first, child.second);
	// Checked again, since a child's hook may have removed this view.
	if (windowData->IsAlive(view, serial))
		view->AllAttached();
}

void call_detached_hooks(BView* view)
{
	BViewData* data = BViewData::Of(view);
	if (data->hooksAttached) {
		// Cleared before the hook, so a removal started from inside it does not call
		// DetachedFromWindow a second time.
		data->hooksAttached = false;
		view->DetachedFromWindow();
	}
	std::vector<BView*> children(data->children);
	for (BView* child : children) {
		// The copied pointer is compared with the current list before it is followed, so a child
		// that an earlier hook took out is skipped.
		if (std::find(data->children.begin(), data->children.end(), child) != data->children.end())
			call_detached_hooks(child);
	}
}

// The children come before the view here, the reverse of call_detached_hooks.
void call_all_detached(BView* view)
{
	BViewData* data = BViewData::Of(view);
	std::vector<BView*> children(data->children);
	for (BView* child : children) {
		if (std::find(data->children.begin(), data->children.end(), child) != data->children.end())
			call_all_detached(child);
	}
	view->AllDetached();
}

// Undoes attach_tree from the leaves up and clears what the window still keeps about each view, so
// nothing there points at a view that may soon be deleted.
void detach_tree(BView* view, BWindow* window)
{
	BViewData* data = BViewData::Of(view);
	BWindowData* windowData = BWindowData::Of(window);
	for (BView* child : data->children)
		detach_tree(child, window);
	windowData->attached.erase(view);
	if (windowData->focus == view)
		windowData->focus = NULL;
	// Notices are blanked rather than erased, which leaves the positions of the others unchanged.
	for (kit::FrameNotice& notice : windowData->notices) {
		if (notice.view == view)
			notice.view = NULL;
	}
	window->RemoveHandler(view);
	view->SetNextHandler(NULL);
	data->window = NULL;
	data->drawing = false;
}

} // namespace

// #pragma mark - BViewData

BViewData::BViewData(BView* view)
	: view(view), serial(sNextSerial++), frame(0, 0, -1, -1), resizingMode(B_FOLLOW_NONE), flags(0),
	  viewColor(make_color(255, 255, 255)), highColor(make_color(0, 0, 0)),
	  lowColor(make_color(255, 255, 255))
{
}

// The sum of the frame origins from this view up to, but not including, the root. A view at (10,
// 20) in a parent at (5, 5) below the root has its origin at (15, 25).
BPoint BViewData::WindowOrigin() const
{
	BPoint origin(0, 0);
	for (const BViewData* d = this; d != NULL;
		 d = d->parent != NULL ? BViewData::Of(d->parent) : NULL) {
		if (d->parent == NULL)
			break; // the root view sits at the window's origin
		origin += d->frame.LeftTop();
	}
	return origin;
}

// The rectangle is in this view's own coordinates. A view's frame is in its parent's, so callers
// convert a frame through the parent's data.
IntRect BViewData::ToWindowPixels(const BRect& rect) const
{
	BPoint origin = WindowOrigin();
	return IntRect::FromRect(rect.OffsetByCopy(origin.x, origin.y));
}

// A view is hidden by its own hide level or by that of any ancestor.
bool BViewData::HiddenInTree() const
{
	for (const BViewData* d = this; d != NULL;
		 d = d->parent != NULL ? BViewData::Of(d->parent) : NULL) {
		if (d->hideLevel > 0)
			return true;
	}
	return false;
}

// The part of the frame that lies inside the window's buffer and every ancestor, in window pixels.
// It is empty for a view that is hidden or in no window, so redraw requests made through it vanish
// by themselves.
IntRect BViewData::VisibleFrame() const
{
	if (window == NULL || HiddenInTree())
		return IntRect();
	IntRect visible = BWindowData::Of(window)->buffer.Frame();
	// Each frame is converted by its parent, so the loop stops at the root, whose area is the
	// buffer's frame.
	for (const BViewData* d = this; d != NULL && d->parent != NULL; d = BViewData::Of(d->parent)) {
		visible = visible & BViewData::Of(d->parent)->ToWindowPixels(d->frame);
	}
	return visible;
}

// Where the view itself may draw: its visible frame without the children shown on top of it.
// Overlapping siblings are not taken out.
Region BViewData::ClipRegion() const
{
	IntRect visible = VisibleFrame();
	Region clip(visible);
	// With B_DRAW_ON_CHILDREN the view may paint over its children, so nothing is cut out.
	if (clip.IsEmpty() || (flags & B_DRAW_ON_CHILDREN) != 0)
		return clip;
	for (BView* child : children) {
		// A hidden child covers nothing, and its area stays with this view.
		BViewData* c = BViewData::Of(child);
		if (c->hideLevel > 0)
			continue;
		clip.Exclude(ToWindowPixels(c->frame) & visible);
	}
	return clip;
}

namespace kit {

// Appends the view and all its descendants, parents first, each with its serial so that a caller
// can later tell whether the entry still means the same view.
void collect_views(BView* top, std::vector<std::pair<BView*, uint64>>& out)
{
	BViewData* data = BViewData::Of(top);
	out.push_back(std::make_pair(top, data->serial));
	for (BView* child : data->children)
		collect_views(child, out);
}

} // namespace kit

// #pragma mark - BView

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name), fViewData(new BViewData(this))
{
	fViewData->frame = frame;
	fViewData->resizingMode = resizingMode;
	fViewData->flags = flags;
}

BView::BView(BMessage* archive) : BHandler(archive), fViewData(new BViewData(this))
{
	// Without an archive the view keeps the defaults of BViewData, and so does each field the
	// archive lacks.
	if (archive == NULL)
		return;
	BRect frame;
	if (archive->FindRect("_frame", &frame) == B_OK)
		fViewData->frame = frame;
	int32 value;
	if (archive->FindInt32("_resize_mode", &value) == B_OK)
		fViewData->resizingMode = (uint32)value;
	if (archive->FindInt32("_flags", &value) == B_OK)
		fViewData->flags = (uint32)value;
	const void* color;
	ssize_t size;
	// The size is checked before copying, since an archive can hold data of any length under this
	// name.
	if (archive->FindData("_view_color", B_RGB_COLOR_TYPE, &color, &size) == B_OK
		&& size == sizeof(rgb_color))
		memcpy(&fViewData->viewColor, color, sizeof(rgb_color));
	if (archive->FindData("_high_color", B_RGB_COLOR_TYPE, &color, &size) == B_OK
		&& size == sizeof(rgb_color))
		memcpy(&fViewData->highColor, color, sizeof(rgb_color));
	if (archive->FindData("_low_color", B_RGB_COLOR_TYPE, &color, &size) == B_OK
		&& size == sizeof(rgb_color))
		memcpy(&fViewData->lowColor, color, sizeof(rgb_color));
	bool hidden;
	// Only the fact of being hidden is archived, so one Show is enough to reveal the restored
	// view, however often the original was hidden.
	if (archive->FindBool("_hidden", &hidden) == B_OK && hidden)
		fViewData->hideLevel = 1;

	BMessage childArchive;
	for (int32 i = 0; archive->FindMessage("_views", i, &childArchive) == B_OK; i++) {
		// The archived class may be unavailable or not a view. Such an object is deleted, which
		// does nothing for NULL, and the loop goes on to the next child.
		BArchivable* object = instantiate_object(&childArchive);
		BView* child = dynamic_cast<BView*>(object);
		if (child != NULL)
			AddChild(child);
		else
			delete object;
	}
}

// Deleting a view also deletes the children still in it; a child to be kept must be taken out with
// RemoveChild first.
BView::~BView()
{
	BViewData* data = fViewData;
	// Unlinks the view while its data is still whole. The subclass part is already destroyed here,
	// so the detach hooks called on this view are BView's empty ones; a subclass that needs its
	// own must be removed before it is deleted.
	if (data->parent != NULL)
		RemoveSelf();
	if (data->containerOf != NULL)
		kit::shelf_container_gone(data->containerOf);
	if (data->replicantOf != NULL)
		kit::shelf_replicant_gone(data->replicantOf, this);
	while (!data->children.empty()) {
		BView* child = data->children.back();
		delete child; // unlinks itself from data->children
	}
	// Last, because each child's destructor goes through RemoveChild of this view, which uses this
	// data.
	delete data;
	fViewData = NULL;
}

BArchivable* BView::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BView"))
		return NULL;
	return new BView(archive);
}

// Writes the fields under the names the archive constructor reads, so the two must change
// together. Each step runs only while the status is still B_OK, and the first error is returned.
status_t BView::Archive(BMessage* into, bool deep) const
{
	if (into == NULL)
		return B_BAD_VALUE;
	status_t status = BHandler::Archive(into, deep);
	if (status == B_OK)
		status = kit::archive_add_class(into, "BView");
	if (status != B_OK)
		return status;
	const BViewData* data = fViewData;
	if (status == B_OK)
		status = into->AddRect("_frame", data->frame);
	if (status == B_OK)
		status = into->AddInt32("_resize_mode", (int32)data->resizingMode);
	if (status == B_OK)
		status = into->AddInt32("_flags", (int32)data->flags);
	if (status == B_OK)
		status = into->AddData("_view_color", B_RGB_COLOR_TYPE, &data->viewColor,
			sizeof(rgb_color));
	if (status == B_OK)
		status = into->AddData("_high_color", B_RGB_COLOR_TYPE, &data->highColor,
			sizeof(rgb_color));
	if (status == B_OK)
		status = into->AddData("_low_color", B_RGB_COLOR_TYPE, &data->lowColor, sizeof(rgb_color));
	// Written only for a view hidden itself, not for one hidden by an ancestor; a missing field
	// reads back as shown.
	if (status == B_OK && data->hideLevel > 0)
		status = into->AddBool("_hidden", true);
	// Children go in only for a deep archive, in list order, which the constructor restores by
	// adding them one after another.
	if (status == B_OK && deep) {
		for (BView* child : data->children) {
			BMessage childArchive;
			if (child->Archive(&childArchive, true) == B_OK)
				status = into->AddMessage("_views", &childArchive);
			if (status != B_OK)
				break;
		}
	}
	return status;
}

// #pragma mark - hooks

void BView::AttachedToWindow()
{
}
void BView::AllAttached()
{
}
void BView::DetachedFromWindow()
{
}
void BView::AllDetached()
{
}
void BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}
void BView::Draw(BRect)
{
}
void BView::MouseDown(BPoint)
{
}
void BView::MouseUp(BPoint)
{
}
void BView::MouseMoved(BPoint, uint32, const BMessage*)
{
}
void BView::WindowActivated(bool)
{
}
void BView::KeyDown(const char* bytes, int32 numBytes)
{
	PassKeyOn(B_KEY_DOWN, bytes, numBytes);
}
void BView::KeyUp(const char* bytes, int32 numBytes)
{
	PassKeyOn(B_KEY_UP, bytes, numBytes);
}

// A key the view leaves goes to its parent, and from the window's root view
// to the window, which sees the message itself.
void BView::PassKeyOn(uint32 what, const char* bytes, int32 numBytes)
{
	BViewData* data = fViewData;
	// The parent's hook is virtual, so any ancestor that overrides it can keep the key and end its
	// way up.
	if (data->parent != NULL) {
		if (what == B_KEY_DOWN)
			data->parent->KeyDown(bytes, numBytes);
		else
			data->parent->KeyUp(bytes, numBytes);
		return;
	}
	BWindow* window = data->window;
	BMessage* current = window != NULL ? window->CurrentMessage() : NULL;
	// The window gets its current message only if that is this kind of key event. A KeyDown called
	// directly while another message is handled ends here.
	if (current != NULL && current->what == what)
		window->MessageReceived(current);
}

void BView::MakeFocus(bool focus)
{
	BWindow* window = fViewData->window;
	if (window == NULL)
		return;
	WindowLocker locker(window);
	BWindowData* windowData = BWindowData::Of(window);
	// The window has one focus pointer, so taking the focus replaces the previous view. Giving it
	// up does nothing unless this view holds it.
	if (focus)
		windowData->focus = this;
	else if (windowData->focus == this)
		windowData->focus = NULL;
}

bool BView::IsFocus() const
{
	return fViewData->window != NULL && BWindowData::Of(fViewData->window)->focus == this;
}
void BView::Pulse()
{
}
void BView::FrameMoved(BPoint)
{
}
void BView::FrameResized(float, float)
{
}

void BView::Show()
{
	BViewData* data = fViewData;
	WindowLocker locker(data->window);
	// Hide calls are counted, and a surplus Show is ignored instead of making the level negative.
	if (data->hideLevel == 0)
		return;
	// Only the Show that brings the level to 0 redraws: after two Hides, the first Show leaves 1
	// and changes nothing on screen. The level drops before VisibleFrame is asked, which would
	// otherwise be empty.
	if (--data->hideLevel == 0 && data->window != NULL)
		BWindowData::Of(data->window)->InvalidatePixels(data->VisibleFrame());
}

void BView::Hide()
{
	BViewData* data = fViewData;
	WindowLocker locker(data->window);
	// The level is already raised here, so this view's VisibleFrame is empty; the area to redraw
	// comes from the parent, which now shows through.
	if (data->hideLevel++ == 0 && data->window != NULL && data->parent != NULL) {
		BViewData* parent = BViewData::Of(data->parent);
		BWindowData::Of(data->window)
			->InvalidatePixels(parent->ToWindowPixels(data->frame) & parent->VisibleFrame());
	}
}

// #pragma mark - the tree

void BView::AddChild(BView* child, BView* before)
{
	BViewData* data = fViewData;
	// A view belongs to one parent at a time, and a window's root view, which has a window but no
	// parent, cannot be added either.
	if (child == NULL || child == this || BViewData::Of(child)->parent != NULL
		|| BViewData::Of(child)->window != NULL) {
		fprintf(stderr, "BView::AddChild: the view is already in a tree\n");
		return;
	}
	// A view placed under its own descendant would close a loop, and the recursive walks over the
	// tree would not end.
	for (BView* ancestor = data->parent; ancestor != NULL;
		 ancestor = BViewData::Of(ancestor)->parent) {
		if (ancestor == child) {
			fprintf(stderr, "BView::AddChild: a view cannot hold its own ancestor\n");
			return;
		}
	}

	BWindow* window = data->window;
	WindowLocker locker(window);
	// A before that is not a child of this view gives end() as well, so the new child goes last.
	auto position = std::find(data->children.begin(), data->children.end(), before);
	if (before == NULL)
		position = data->children.end();
	data->children.insert(position, child);
	// Set before attach_tree, which takes the child's next handler from it, and before
	// VisibleFrame, which climbs through it.
	BViewData::Of(child)->parent = this;
	if (window == NULL)
		return;

	BWindowData* windowData = BWindowData::Of(window);
	attach_tree(child, window);
	windowData->InvalidatePixels(BViewData::Of(child)->VisibleFrame());
	// Read before the hooks, because the first of them may delete the child.
	uint64 serial = BViewData::Of(child)->serial;
	call_attached_hooks(windowData, child, serial);
	call_all_attached(windowData, child, serial);
}

// Takes the child out without deleting it, so the caller owns it afterwards. Returns false if it
// is not a child of this view.
bool BView::RemoveChild(BView* child)
{
	BViewData* data = fViewData;
	if (child == NULL || BViewData::Of(child)->parent != this)
		return false;
	BWindow* window = data->window;
	WindowLocker locker(window);
	BViewData* childData = BViewData::Of(child);
	if (window != NULL) {
		// Must come first: once the window or parent link is gone, VisibleFrame can no longer tell
		// which pixels the child covered.
		BWindowData::Of(window)->InvalidatePixels(childData->VisibleFrame());
		// The hooks run while the child still has its window and parent, so they can use both.
		call_detached_hooks(child);
		call_all_detached(child);
		// A hook may have removed the view already.
		if (childData->parent != this)
			return true;
		// The window pointer is read again, since a hook may have detached the child from it.
		if (childData->window != NULL)
			detach_tree(child, window);
	}
	// The position is looked up only now, because the hooks may have changed the list.
	auto position = std::find(data->children.begin(), data->children.end(), child);
	if (position != data->children.end())
		data->children.erase(position);
	childData->parent = NULL;
	return true;
}

bool BView::RemoveSelf()
{
	if (fViewData->parent == NULL)
		return false;
	return fViewData->parent->RemoveChild(this);
}

int32 BView::CountChildren() const
{
	return (int32)fViewData->children.size();
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= (int32)fViewData->children.size())
		return NULL;
	return fViewData->children[index];
}

// The neighbour step places away in the parent's list, or NULL at either end or without a parent.
static BView* sibling(const BView* view, int step)
{
	BView* parent = BViewData::Of(view)->parent;
	if (parent == NULL)
		return NULL;
	std::vector<BView*>& siblings = BViewData::Of(parent)->children;
	auto position = std::find(siblings.begin(), siblings.end(), view);
	if (position == siblings.end())
		return NULL;
	// Signed, so that the step before the first child gives -1 and is caught below.
	ptrdiff_t index = (position - siblings.begin()) + step;
	if (index < 0 || index >= (ptrdiff_t)siblings.size())
		return NULL;
	return siblings[index];
}

BView* BView::NextSibling() const
{
	return sibling(this, 1);
}

BView* BView::PreviousSibling() const
{
	return sibling(this, -1);
}

BView* BView::Parent() const
{
	BView* parent = fViewData->parent;
	// The window's root view is the window's own business.
	if (parent != NULL && fViewData->window != NULL
		&& BWindowData::Of(fViewData->window)->root == parent)
		return NULL;
	return parent;
}

// Searches depth first, starting with this view itself. If names repeat, the view comes before its
// descendants and earlier children with all they contain before later ones.
BView* BView::FindView(const char* name) const
{
	if (name == NULL)
		return NULL;
	if (Name() != NULL && strcmp(Name(), name) == 0)
		return const_cast<BView*>(this);
	for (BView* child : fViewData->children) {
		BView* found = child->FindView(name);
		if (found != NULL)
			return found;
	}
	return NULL;
}

BWindow* BView::Window() const
{
	return fViewData->window;
}

// #pragma mark - geometry

BRect BView::Bounds() const
{
	// The view's own coordinates start at (0, 0), wherever its frame lies in the parent.
	return BRect(0, 0, fViewData->frame.Width(), fViewData->frame.Height());
}

BRect BView::Frame() const
{
	return fViewData->frame;
}

void BView::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}

void BView::MoveTo(float x, float y)
{
	BViewData* data = fViewData;
	// A move to the same place does no redraw and sends no notice.
	if (data->frame.left == x && data->frame.top == y)
		return;
	WindowLocker locker(data->window);
	BRect old = data->frame;
	data->frame.OffsetTo(x, y);
	// A view outside a window, or a root view, only has its frame changed. Children need no
	// change, as their frames are relative to this one.
	if (data->window == NULL || data->parent == NULL)
		return;
	BWindowData* windowData = BWindowData::Of(data->window);
	BViewData* parent = BViewData::Of(data->parent);
	if (!data->HiddenInTree()) {
		// Both places are redrawn: the old one to show what was behind the view, the new one to
		// show the view. The parent's visible area clips them, so parts outside it cost nothing.
		IntRect parentVisible = parent->VisibleFrame();
		windowData->InvalidatePixels(parent->ToWindowPixels(old) & parentVisible);
		windowData->InvalidatePixels(parent->ToWindowPixels(data->frame) & parentVisible);
	}
	if ((data->flags & B_FRAME_EVENTS) != 0) {
		// The serial goes with the notice, so the receiver can tell whether the pointer still
		// means this view.
		windowData->Notify(
			kit::FrameNotice{kit::FrameNotice::kViewMoved, this, data->serial, x, y});
	}
}

void BView::MoveBy(float dx, float dy)
{
	MoveTo(fViewData->frame.left + dx, fViewData->frame.top + dy);
}

void BView::ResizeTo(float width, float height)
{
	BViewData* data = fViewData;
	float oldWidth = data->frame.Width();
	float oldHeight = data->frame.Height();
	if (oldWidth == width && oldHeight == height)
		return;
	WindowLocker locker(data->window);
	BRect old = data->frame;
	// The top left corner stays fixed; width and height are differences between the sides, as in
	// BRect.
	data->frame.right = data->frame.left + width;
	data->frame.bottom = data->frame.top + height;

	BWindowData* windowData = data->window != NULL ? BWindowData::Of(data->window) : NULL;
	if (windowData != NULL && data->parent != NULL && !data->HiddenInTree()) {
		BViewData* parent = BViewData::Of(data->parent);
		IntRect parentVisible = parent->VisibleFrame();
		IntRect before = parent->ToWindowPixels(old) & parentVisible;
		IntRect after = parent->ToWindowPixels(data->frame) & parentVisible;
		if ((data->flags & B_FULL_UPDATE_ON_RESIZE) != 0) {
			// With this flag the whole view is redrawn, as a view needs whose content depends on
			// its size, such as centred text.
			windowData->InvalidatePixels(before);
			windowData->InvalidatePixels(after);
		} else {
			// What the view keeps stays on screen; only uncovered and newly
			// covered pixels are redrawn.
			Region exposed(after);
			exposed.Exclude(before);
			Region uncovered(before);
			uncovered.Exclude(after);
			for (const IntRect& r : exposed.Rects())
				windowData->InvalidatePixels(r);
			for (const IntRect& r : uncovered.Rects())
				windowData->InvalidatePixels(r);
		}
	}

	// Notices go out in order: the view before the children it resizes.
	if (windowData != NULL && (data->flags & B_FRAME_EVENTS) != 0) {
		windowData->Notify(
			kit::FrameNotice{kit::FrameNotice::kViewResized, this, data->serial, width, height});
	}

	float dw = width - oldWidth;
	float dh = height - oldHeight;
	// The children are copied first, and each is looked up in the current list before use, so one
	// that has left in the meantime is skipped without being followed.
	std::vector<std::pair<BView*, uint64>> children;
	for (BView* child : data->children)
		children.push_back(std::make_pair(child, BViewData::Of(child)->serial));
	for (auto& entry : children) {
		BView* child = entry.first;
		if (std::find(data->children.begin(), data->children.end(), child) == data->children.end())
			continue;
		BViewData* c = BViewData::Of(child);
		uint32 mode = c->resizingMode;
		BRect f = c->frame;
		// The mode holds one rule for each side in four bits: from the top, the rules for the top,
		// left, bottom and right sides. If the parent widens by 20, a child from 10 to 50 whose
		// sides follow left and right spans 10 to 70; with both following right it spans 30 to 70
		// and keeps its width.
		float left = f.left + follow_horizontal((mode >> 8) & 0xf, dw);
		float right = f.right + follow_horizontal(mode & 0xf, dw);
		float top = f.top + follow_vertical((mode >> 12) & 0xf, dh);
		float bottom = f.bottom + follow_vertical((mode >> 4) & 0xf, dh);
		// The move comes first, because ResizeTo measures from the current left and top. Each call
		// is made only when something changed, and ResizeTo carries the change down to the
		// grandchildren.
		if (left != f.left || top != f.top)
			child->MoveTo(left, top);
		if (right - left != f.Width() || bottom - top != f.Height())
			child->ResizeTo(right - left, bottom - top);
	}
}

void BView::ResizeBy(float dWidth, float dHeight)
{
	ResizeTo(fViewData->frame.Width() + dWidth, fViewData->frame.Height() + dHeight);
}

void BView::ConvertToParent(BPoint* point) const
{
	// One step up the tree only; reaching the window takes the offsets of all ancestors, as
	// WindowOrigin adds them.
	if (point != NULL)
		*point += fViewData->frame.LeftTop();
}

BPoint BView::ConvertToParent(BPoint point) const
{
	return point + fViewData->frame.LeftTop();
}

void BView::ConvertFromParent(BPoint* point) const
{
	if (point != NULL)
		*point -= fViewData->frame.LeftTop();
}

BPoint BView::ConvertFromParent(BPoint point) const
{
	return point - fViewData->frame.LeftTop();
}

BRect BView::ConvertToParent(BRect rect) const
{
	return rect.OffsetByCopy(fViewData->frame.left, fViewData->frame.top);
}

BRect BView::ConvertFromParent(BRect rect) const
{
	return rect.OffsetByCopy(-fViewData->frame.left, -fViewData->frame.top);
}

uint32 BView::Flags() const
{
	return fViewData->flags;
}

void BView::SetFlags(uint32 flags)
{
	// Only stored: nothing is redrawn, and the new flags count from the next resize, move or clip
	// that reads them.
	fViewData->flags = flags;
}

uint32 BView::ResizingMode() const
{
	return fViewData->resizingMode;
}

void BView::SetResizingMode(uint32 mode)
{
	// Takes effect when the parent is next resized; the current frame stays as it is.
	fViewData->resizingMode = mode;
}

bool BView::IsHidden() const
{
	// True as well for a view that was never hidden itself but has a hidden ancestor.
	return fViewData->HiddenInTree();
}

// #pragma mark - updates

void BView::Invalidate(BRect invalRect)
{
	BViewData* data = fViewData;
	{
		// The rectangle is recorded even for a view in no window, in view coordinates and
		// unclipped. The list has its own mutex, apart from the window's lock.
		std::lock_guard<std::mutex> guard(data->invalidationLock);
		// Nobody may ever take them: only the latest are kept.
		if (data->invalidations.size() >= kMaxRecordedInvalidations)
			data->invalidations.erase(data->invalidations.begin(),
				data->invalidations.begin() + kMaxRecordedInvalidations / 2);
		data->invalidations.push_back(invalRect);
	}
	if (data->window == NULL)
		return;
	WindowLocker locker(data->window);
	// Checked again under the lock, since the view may have left the window while this thread
	// waited for it.
	if (data->window != NULL) {
		// Clipping to the visible frame makes this empty for a hidden view, and keeps a large
		// rectangle from reaching pixels outside the view.
		BWindowData::Of(data->window)
			->InvalidatePixels(data->ToWindowPixels(invalRect) & data->VisibleFrame());
	}
}

void BView::Invalidate()
{
	Invalidate(Bounds());
}

// #pragma mark - colours and drawing state

void BView::SetViewColor(rgb_color color)
{
	// Nothing is redrawn here; a caller who wants the new colour on screen at once must also call
	// Invalidate.
	fViewData->viewColor = color;
}

void BView::SetViewColor(uchar red, uchar green, uchar blue, uchar alpha)
{
	SetViewColor(make_color(red, green, blue, alpha));
}

rgb_color BView::ViewColor() const
{
	return fViewData->viewColor;
}

void BView::SetHighColor(rgb_color color)
{
	// Changes the drawing state alone, so what is already on screen keeps its colour.
	fViewData->highColor = color;
}

void BView::SetHighColor(uchar red, uchar green, uchar blue, uchar alpha)
{
	SetHighColor(make_color(red, green, blue, alpha));
}

rgb_color BView::HighColor() const
{
	return fViewData->highColor;
}

void BView::SetLowColor(rgb_color color)
{
	fViewData->lowColor = color;
}

void BView::SetLowColor(uchar red, uchar green, uchar blue, uchar alpha)
{
	SetLowColor(make_color(red, green, blue, alpha));
}

rgb_color BView::LowColor() const
{
	return fViewData->lowColor;
}

void BView::SetPenSize(float size)
{
	fViewData->penSize = size;
}

float BView::PenSize() const
{
	return fViewData->penSize;
}

void BView::SetDrawingMode(drawing_mode mode)
{
	fViewData->drawingMode = mode;
}

drawing_mode BView::DrawingMode() const
{
	return fViewData->drawingMode;
}

void BView::MovePenTo(BPoint point)
{
	// The point is stored as given, in the view's own coordinates, without clipping to the bounds.
	fViewData->penLocation = point;
}

void BView::MovePenTo(float x, float y)
{
	fViewData->penLocation = BPoint(x, y);
}

BPoint BView::PenLocation() const
{
	return fViewData->penLocation;
}
