// The host on a desktop: its window on the screen is read by the user, who
// scrolls the page (the page view does), closes the window with its close
// button, q or Escape, and opens links in the desktop's browser or mail
// program.
#ifndef ORVET_HOST_DESKTOP_H
#define ORVET_HOST_DESKTOP_H

#include <condition_variable>
#include <mutex>
#include <string>

class BMessage;
class BView;
class BWindow;

namespace desktop {

// Whether the link may be handed to the desktop's opener: http, https and
// mailto only, the scheme in any letter case.
bool link_allowed(const std::string& url);
// A mailto link with only the fields that fill in a new message (to, cc,
// subject, body, in any letter case and percent-encoding): a link could
// otherwise have the mail program attach a file of the reader's (attach=)
// or act on fields that the reader never sees. Any other link as it is.
std::string link_for_opener(const std::string& url);
// Hands an allowed link to xdg-open, as its one argument (no shell), a
// mailto link through link_for_opener; refuses any other with a line on
// standard error. Whether it was handed on.
bool open_link(const char* program, const std::string& url);

// The moment the user closes the window: the close button, q or Escape.
class CloseRequest {
public:
	void Signal();
	void Wait();

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fClosed = false;
};

// For the window's MessageReceived: reacts to a key the page left (q and
// Escape close), to the wheel outside the page (it scrolls the page) and to a
// click on a link. True when the message was one.
bool handle_message(BWindow* window, BMessage* message, CloseRequest* close, const char* program);

// Interrupt, hang-up and termination while the user reads close the window
// as its close button does, so that the view removes its content file; at
// any other time they end the program as they always do (the kit removes
// the content file first, kit/PrivateFiles.h). Called first, while
// the program has one thread.
void watch_signals();
// The reading that those signals close, NULL for none.
void set_reading(CloseRequest* close);

// In the window's thread: the page view of the add-on's view gets the keys.
void focus_page(BView* view);

} // namespace desktop

#endif
