// A window's side of the user's input: the messages its window on the
// screen sends become the hooks of the view under the pointer, of the focus
// view, and of the window itself. Posting such a message to a window in
// memory has the same effect.
#include <Window.h>

#include <string.h>

#include <AppDefs.h>
#include <Message.h>
#include <View.h>

#include "interface/InterfacePrivate.h"

namespace {

// Gives the hook the point in the view's coordinates, in the message too,
// where the view finds it through Window()->CurrentMessage().
BPoint to_view(BView* view, BMessage* message, BPoint where)
{
	BPoint local = where - BViewData::Of(view)->WindowOrigin();
	if (message->ReplacePoint("where", local) != B_OK)
		message->AddPoint("where", local);
	if (message->ReplacePoint("be:view_where", local) != B_OK)
		message->AddPoint("be:view_where", local);
	return local;
}

} // namespace

BView* BWindowData::ViewAt(int32 x, int32 y) const
{
	if (root == NULL || !buffer.Frame().Contains(x, y))
		return NULL;
	BView* view = root;
	for (;;) {
		BView* inside = NULL;
		const std::vector<BView*>& children = BViewData::Of(view)->children;
		// Later children are drawn over earlier ones.
		for (auto it = children.rbegin(); it != children.rend() && inside == NULL; ++it) {
			if (BViewData::Of(*it)->VisibleFrame().Contains(x, y))
				inside = *it;
		}
		if (inside == NULL)
			return view;
		view = inside;
	}
}

bool BWindowData::DispatchInput(BMessage* message)
{
	BPoint where;
	bool hasWhere = message->FindPoint("where", &where) == B_OK;
	BView* under = hasWhere ? ViewAt(kit::round_coordinate(where.x), kit::round_coordinate(where.y))
							: NULL;
	uint64 underSerial = under != NULL ? BViewData::Of(under)->serial : 0;

	switch (message->what) {
	case B_MOUSE_DOWN:
		if (under != NULL) {
			pressedView = under;
			pressedViewSerial = underSerial;
			under->MouseDown(to_view(under, message, where));
		}
		return true;

	case B_MOUSE_UP: {
		// The release belongs to the view that had the press, wherever it is.
		BView* target = IsAlive(pressedView, pressedViewSerial) ? pressedView : under;
		pressedView = NULL;
		if (hasWhere && target != NULL)
			target->MouseUp(to_view(target, message, where));
		return true;
	}

	case B_MOUSE_MOVED: {
		if (!hasWhere)
			return true;
		BView* previous = IsAlive(mouseView, mouseViewSerial) ? mouseView : NULL;
		mouseView = under;
		mouseViewSerial = underSerial;
		if (previous != NULL && previous != under) {
			previous->MouseMoved(to_view(previous, message, where), B_EXITED_VIEW, NULL);
			if (quitting || viewsDeleted || !IsAlive(under, underSerial))
				return true;
		}
		if (under != NULL) {
			uint32 transit = under == previous ? B_INSIDE_VIEW : B_ENTERED_VIEW;
			under->MouseMoved(to_view(under, message, where), transit, NULL);
			if (quitting || viewsDeleted)
				return true;
		}
		// While a button is held the view that had the press follows the
		// pointer anywhere, out of the window too (a drag that selects).
		if (pressedView != under && IsAlive(pressedView, pressedViewSerial))
			pressedView->MouseMoved(to_view(pressedView, message, where), B_OUTSIDE_VIEW, NULL);
		return true;
	}

	case B_MOUSE_WHEEL_CHANGED: {
		// To the view under the pointer; what it leaves goes up its
		// handler chain, to the window at the end.
		BView* target = under != NULL ? under : root;
		if (target == NULL)
			return true;
		if (hasWhere)
			to_view(target, message, where);
		target->MessageReceived(message);
		return true;
	}

	case B_KEY_DOWN:
	case B_KEY_UP: {
		const char* bytes = "";
		message->FindString("bytes", &bytes);
		int32 length = (int32)strlen(bytes);
		if (focus == NULL)
			window->MessageReceived(message);
		else if (message->what == B_KEY_DOWN)
			focus->KeyDown(bytes, length);
		else
			focus->KeyUp(bytes, length);
		return true;
	}

	case B_WINDOW_ACTIVATED: {
		bool activated = false;
		message->FindBool("active", &activated);
		if (activated == active)
			return true;
		active = activated;
		window->WindowActivated(activated);
		std::vector<std::pair<BView*, uint64>> views;
		if (root != NULL && !quitting && !viewsDeleted)
			kit::collect_views(root, views);
		for (auto& entry : views) {
			if (quitting || viewsDeleted)
				break;
			if (IsAlive(entry.first, entry.second))
				entry.first->WindowActivated(activated);
		}
		return true;
	}

	case B_WINDOW_RESIZED: {
		int32 width, height;
		if (message->FindInt32("width", &width) != B_OK
			|| message->FindInt32("height", &height) != B_OK)
			return true;
		// The screen has this size already; only the kit's side follows.
		changeFromScreen = true;
		window->ResizeTo(width, height);
		changeFromScreen = false;
		return true;
	}

	case B_WINDOW_MOVED:
		if (hasWhere) {
			changeFromScreen = true;
			window->MoveTo(where);
			changeFromScreen = false;
		}
		return true;
	}
	return false;
}
