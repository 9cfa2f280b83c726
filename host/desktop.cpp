/*
 * Carries the user's acts and the ending signals to the reading in progress. Messages come in
 * through handle_message: a closing key signals the CloseRequest, and a clicked link goes through
 * link_allowed and link_for_opener to xdg-open. SIGINT, SIGHUP and SIGTERM reach one thread
 * started by watch_signals, which signals the CloseRequest that set_reading stored in sReading, or
 * lets the signal take its normal effect when there is none.
 */
#include "host/desktop.h"

#include <ctype.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>
#include <kit/BrowserReplicant.h>
#include <kit/Digits.h>

#include "host/printable.h"

extern char** environ;

namespace desktop {

namespace {

	// Atomic because the signal thread loads it while another thread may store it.
	std::atomic<CloseRequest*> sReading{NULL};

	sigset_t ending_signals()
	{
		sigset_t set;
		sigemptyset(&set);
		sigaddset(&set, SIGINT);
		sigaddset(&set, SIGHUP);
		sigaddset(&set, SIGTERM);
		return set;
	}

} // namespace

bool link_allowed(const std::string& url)
{
	// The colon belongs to each prefix, so "httpx:" matches none of them.
	static const char* const kSchemes[] = {"http:", "https:", "mailto:"};
	for (const char* scheme : kSchemes) {
		if (strncasecmp(url.c_str(), scheme, strlen(scheme)) == 0)
			return true;
	}
	return false;
}

namespace {

	// A field name as the mail program reads it: percent-decoded, lower case.
	std::string field_name(const std::string& text)
	{
		std::string name;
		for (size_t i = 0; i < text.size(); i++) {
			// "%53ubject" becomes "subject", so an encoded name compares like a plain one; a "%"
			// without two hex digits after it stays as it is.
			if (text[i] == '%' && i + 2 < text.size() && kit_hex_digit(text[i + 1]) >= 0
				&& kit_hex_digit(text[i + 2]) >= 0) {
				name += (char)(kit_hex_digit(text[i + 1]) * 16 + kit_hex_digit(text[i + 2]));
				i += 2;
			} else
				name += text[i];
		}
		for (char& c : name)
			c = (char)tolower((unsigned char)c);
		return name;
	}

} // namespace

std::string link_for_opener(const std::string& url)
{
	if (strncasecmp(url.c_str(), "mailto:", 7) != 0)
		return url;
	// RFC 6068: mailto:addresses?field=value&field=value
	size_t query = url.find('?');
	if (query == std::string::npos)
		return url;
	std::string result = url.substr(0, query);
	char separator = '?';
	size_t at = query + 1;
	// "mailto:a?attach=x&cc=b" becomes "mailto:a?cc=b": the separator stays "?" until a field is
	// kept. The last field ends at the text's size, which puts at one past it and ends the loop.
	while (at <= url.size()) {
		size_t end = url.find('&', at);
		if (end == std::string::npos)
			end = url.size();
		std::string field = url.substr(at, end - at);
		std::string name = field_name(field.substr(0, field.find('=')));
		if (name == "to" || name == "cc" || name == "subject" || name == "body") {
			// The field goes on as it was spelled; the decoded name serves only the comparison.
			result += separator + field;
			separator = '&';
		}
		at = end + 1;
	}
	return result;
}

bool open_link(const char* program, const std::string& url)
{
	if (!link_allowed(url)) {
		fprintf(stderr, "%s: not opening %s: only http, https and mailto links are opened\n",
			program, hostreport::printable(url).c_str());
		return false;
	}
	// The link starts with its scheme, so the opener never takes it for an
	// option.
	std::string opener = "xdg-open";
	std::string argument = link_for_opener(url);
	char* argv[] = {&opener[0], &argument[0], NULL};
	// The opener and what it starts get the signals the host waits for.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t none;
	sigemptyset(&none);
	posix_spawnattr_setsigmask(&attributes, &none);
	// A child inherits the signal mask, in which watch_signals blocks these signals; without this
	// flag the empty set would be ignored.
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
	pid_t pid;
	int failed = posix_spawnp(&pid, "xdg-open", NULL, &attributes, argv, environ);
	posix_spawnattr_destroy(&attributes);
	// posix_spawnp returns the error number itself, so strerror gets that and not errno.
	if (failed != 0) {
		fprintf(stderr, "%s: cannot open %s: xdg-open: %s\n", program,
			hostreport::printable(url).c_str(), strerror(failed));
		return false;
	}
	// The opener's status is its own business; it is only reaped.
	std::thread([pid]() {
		// Unreaped, the ended opener would stay a zombie; waiting in a detached thread keeps the
		// caller from blocking.
		int status;
		waitpid(pid, &status, 0);
	}).detach();
	return true;
}

void CloseRequest::Signal()
{
	std::lock_guard<std::mutex> guard(fLock);
	// Stays true once set, so a Signal that comes before Wait is not lost.
	fClosed = true;
	fChanged.notify_all();
}

void CloseRequest::Wait()
{
	std::unique_lock<std::mutex> guard(fLock);
	fChanged.wait(guard, [&]() { return fClosed; });
}

bool handle_message(BWindow* window, BMessage* message, CloseRequest* close, const char* program)
{
	switch (message->what) {
	case B_MOUSE_WHEEL_CHANGED:
		// Over the header strip, say: the page is what scrolls.
		if (BView* page = window->FindView("HTMLAreaView"))
			page->MessageReceived(message);
		return true;
	case B_KEY_DOWN: {
		const char* bytes = "";
		message->FindString("bytes", &bytes);
		// The whole string must match, so a longer sequence that begins with Escape does not
		// close.
		if (strcmp(bytes, "q") == 0 || (bytes[0] == B_ESCAPE && bytes[1] == '\0'))
			close->Signal();
		return true;
	}
	case B_KEY_UP:
		return true;
	case KIT_LINK_CLICKED: {
		const char* url = NULL;
		if (message->FindString("be:url", &url) == B_OK)
			open_link(program, url);
		return true;
	}
	}
	return false;
}

void watch_signals()
{
	sigset_t set = ending_signals();
	// New threads inherit this mask. A thread started earlier would keep the signals unblocked and
	// could take one before sigwait does.
	pthread_sigmask(SIG_BLOCK, &set, NULL);
	std::thread([set]() {
		for (;;) {
			int signal;
			if (sigwait(&set, &signal) != 0)
				continue;
			if (CloseRequest* reading = sReading.load()) {
				reading->Signal();
				continue;
			}
			// As if nobody waited for it: to its disposition, which is the
			// default, or the kit's removal of the private files before it.
			sigset_t one;
			sigemptyset(&one);
			sigaddset(&one, signal);
			// Changes this thread's mask only; raise sends to the calling thread, so the signal is
			// delivered here.
			pthread_sigmask(SIG_UNBLOCK, &one, NULL);
			raise(signal);
		}
	}).detach();
}

void set_reading(CloseRequest* close)
{
	sReading = close;
}

void focus_page(BView* view)
{
	if (BView* page = view->FindView("HTMLAreaView"))
		page->MakeFocus();
}

} // namespace desktop
