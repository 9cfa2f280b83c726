/*
 * Shows the add-on's view in a window and lets the host's thread work with it through messages.
 * PartWindow sends a request with Ask and waits; HostWindow carries it out in MessageReceived, in
 * the window's own thread, and replies with named fields that PartWindow reads back. Resizing,
 * reading and writing the picture take the window's lock instead. AddView has to succeed before
 * the view can be queried, and the view is deleted before the window quits.
 */
#include "host/part_window.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <Message.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Observe.h>

#include "host/desktop.h"
#include "htmlview/NoticeView.h"
#include "htmlview/OrvetAddOnView.h"

namespace partwindow {

namespace {

	enum {
		kAddView = 'hADD',
		kDeleteView = 'hDEL',
		kReplicantState = 'hURL',
		kWindowReply = 'hRPL',
	};

	// Looks only at the direct children of the view named holder. NULL means there is no holder or
	// no replicant in it.
	BrowserReplicant* find_replicant(BView* view)
	{
		BView* holder = view->FindView("holder");
		if (holder == NULL)
			return NULL;
		for (int32 i = 0; BView* child = holder->ChildAt(i); i++) {
			if (BrowserReplicant* replicant = dynamic_cast<BrowserReplicant*>(child))
				return replicant;
		}
		return NULL;
	}

	// How much of the view the window shows: its ancestors cut it.
	float visible_height(BView* view)
	{
		// Each round moves the rectangle into the parent's coordinates and cuts it to the parent's
		// bounds, so what is left at the top is what no ancestor hides.
		BRect visible = view->Bounds();
		for (BView* v = view; v != NULL; v = v->Parent()) {
			visible = v->ConvertToParent(visible);
			if (v->Parent() != NULL)
				visible = visible & v->Parent()->Bounds();
		}
		// A BRect includes both its edges, so one from 0 to 99 is 100 pixels high. An invalid
		// rectangle means that nothing is visible.
		return visible.IsValid() ? visible.Height() + 1 : 0;
	}

	// A first run has an empty shelf: the user drops a browser replicant into
	// the view's holder.
	bool drop_replicant(BView* view)
	{
		BView* holder = view->FindView("holder");
		// A holder that already has a child is left alone, so a second replicant is never dropped
		// beside the first.
		if (holder == NULL || holder->CountChildren() != 0)
			return false;
		// Serves only to fill the archive, which is what gets dropped; this object ends with the
		// function.
		BrowserReplicant replicant(holder->Bounds());
		BMessage archive;
		replicant.Archive(&archive);
		return kit_view_drop_message(holder, &archive, BPoint(0, 0)) == B_OK;
	}

} // namespace

// The host's window: views are added, queried and deleted in the window's
// own thread. Every request is answered.
class HostWindow : public BWindow {
public:
	HostWindow(const char* program, BRect frame)
		: BWindow(frame, "Mail", B_DOCUMENT_WINDOW, 0), fProgram(program)
	{
	}

	// The close button: the host ends the reading itself, view first.
	bool QuitRequested() override
	{
		// Wakes the thread waiting in Read. Returning false keeps the window open, since
		// PartWindow still has to delete the view and quit the window itself.
		fClose.Signal();
		return false;
	}

	desktop::CloseRequest& Close() { return fClose; }

	void MessageReceived(BMessage* message) override
	{
		void* pointer = NULL;
		message->FindPointer("view", &pointer);
		BView* view = static_cast<BView*>(pointer);
		BMessage reply(kWindowReply);

		switch (message->what) {
		case kAddView:
			// The strip is optional and goes in before the view. The window owns it from here on.
			if (message->FindPointer("strip", &pointer) == B_OK && pointer != NULL)
				AddChild(static_cast<BView*>(pointer));
			AddChild(view);
			// The view has to be in the window before the drop, so AddChild comes first.
			reply.AddBool("dropped", drop_replicant(view));
			break;
		case kReplicantState:
			reply.AddBool("notice", view->FindView(NoticeView::kName) != NULL);
			// The fields below are sent only when a replicant is found; GetReplicantState takes a
			// missing url to mean that there is none.
			if (BrowserReplicant* replicant = find_replicant(view)) {
				char url[2048];
				replicant->GetLastURL(url, sizeof(url));
				reply.AddString("url", url);
				reply.AddInt32("status", replicant->LastStatus());
				reply.AddInt64("size", (int64)replicant->LoadedSize());
				reply.AddInt32("page height", replicant->PageHeight());
				reply.AddBool("too large", replicant->PageTooLarge());
				if (BView* page = replicant->FindView("HTMLAreaView"))
					reply.AddFloat("page view height", visible_height(page));
			}
			break;
		case kDeleteView:
			delete view;
			break;
		default:
			// Messages that are not requests of PartWindow end here, without the reply sent below.
			if (!desktop::handle_message(this, message, &fClose, fProgram))
				BWindow::MessageReceived(message);
			return;
		}
		message->SendReply(&reply);
	}

private:
	const char* fProgram;
	desktop::CloseRequest fClose;
};

PartWindow::PartWindow(const char* program, OrvetAddOnView* view, BView* strip, BRect frame,
	bool inMemory)
	: fProgram(program), fView(view), fStrip(strip), fWindow(new HostWindow(program, frame))
{
	// No pulses come by themselves until Read sets a rate; before that the host gives them through
	// Pulse.
	fWindow->SetPulseRate(0);
	if (inMemory)
		kit_window_keep_in_memory(fWindow);
	fWindow->Show();
}

PartWindow::~PartWindow()
{
	// The view goes first, while the window still runs and can answer the request.
	DeleteView();
	if (!fAdded)
		delete fStrip; // the window deletes it with itself otherwise
	// Quit has to be called with the window locked; it also ends the window, so no unlock follows.
	if (fWindow->Lock())
		fWindow->Quit();
}

bool PartWindow::AddView(bool* dropped)
{
	BMessage reply;
	if (!Ask(kAddView, &reply))
		return false;
	fAdded = true;
	*dropped = false;
	reply.FindBool("dropped", dropped);
	return true;
}

bool PartWindow::GetReplicantState(ReplicantState* state)
{
	BMessage reply;
	if (!Ask(kReplicantState, &reply))
		return false;
	reply.FindBool("notice", &state->notice);
	reply.FindBool("too large", &state->tooLarge);
	const char* url;
	state->present = reply.FindString("url", &url) == B_OK;
	if (state->present) {
		state->url = url;
		reply.FindInt32("status", &state->status);
		reply.FindInt64("size", &state->size);
		reply.FindInt32("page height", &state->pageHeight);
		reply.FindFloat("page view height", &state->pageViewHeight);
	}
	return true;
}

void PartWindow::Pulse()
{
	kit_window_pulse(fWindow);
}

bool PartWindow::OnScreen() const
{
	return kit_window_on_screen(fWindow);
}

void PartWindow::Read(const std::string& title)
{
	if (fWindow->Lock()) {
		fWindow->SetTitle(title.c_str());
		desktop::focus_page(fView);
		// Microseconds: a pulse every half second.
		fWindow->SetPulseRate(500000);
		// The lock must be released before the wait below, or the window's thread could not handle
		// input or the close button.
		fWindow->Unlock();
	}
	desktop::set_reading(&fWindow->Close());
	fWindow->Close().Wait();
	desktop::set_reading(NULL);
}

BWindow* PartWindow::Window() const
{
	return fWindow;
}

BRect PartWindow::Bounds() const
{
	return fWindow->Bounds();
}

void PartWindow::Resize(float width, float height)
{
	if (fWindow->Lock()) {
		// Bounds include both edges, so a width of 640 pixels is a right edge of 639.
		fWindow->ResizeTo(width - 1, height - 1);
		fWindow->Unlock();
	}
	kit_window_sync(fWindow);
}

status_t PartWindow::WritePng(const char* path, int pictureOutput)
{
	if (!fWindow->Lock())
		return B_ERROR;
	fWindow->UpdateIfNeeded();
	bool picture = strcmp(path, "-") == 0 && pictureOutput >= 0;
	if (picture) {
		// Text already buffered belongs to the report and must leave before descriptor 1 is
		// pointed at the picture's output.
		fflush(stdout);
		dup2(pictureOutput, STDOUT_FILENO);
	}
	status_t status = kit_window_write_png(fWindow, path);
	if (picture) {
		fflush(stdout);
		clearerr(stdout); // a failed picture is reported by its status
		// Later report lines go to standard error again, so that they do not mix with the picture.
		dup2(STDERR_FILENO, STDOUT_FILENO);
	}
	fWindow->Unlock();
	return status;
}

bool PartWindow::DeleteView()
{
	if (fView == NULL)
		return true;
	BMessage reply;
	bool answered = fAdded && Ask(kDeleteView, &reply);
	// Reached when the view was never added or the window did not answer; the lock then stands in
	// for the window's thread.
	if (!answered && fWindow->Lock()) {
		if (fAdded)
			fView->RemoveSelf();
		delete fView;
		fWindow->Unlock();
	}
	// Makes a second call, such as the destructor's, do nothing.
	fView = NULL;
	return answered || !fAdded;
}

bool PartWindow::Ask(uint32 what, BMessage* reply)
{
	BMessage message(what);
	message.AddPointer("view", fView);
	if (what == kAddView)
		message.AddPointer("strip", fStrip);
	// Blocks until the reply comes. The caller must not hold the window's lock, which the window's
	// thread needs to handle the message.
	status_t status = BMessenger(fWindow).SendMessage(&message, reply);
	if (status == B_OK && reply->what == kWindowReply)
		return true;
	fprintf(stderr, "%s: the window did not answer (%s)\n", fProgram,
		status == B_OK ? "a reply of another kind" : kit_status_text(status));
	return false;
}

} // namespace partwindow
