#include "app/AppRegistry.h"
#include "app/ApplicationPrivate.h"
#include "app/LooperPrivate.h"
#include "app/MessagePrivate.h"
#include "app/RemoteMessaging.h"

#include <Application.h>
#include <Mime.h>
#include <OS.h>
#include <Roster.h>

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

BApplication* be_app = NULL;
BMessenger be_app_messenger;

// Wakes the loop so that it looks at a new pulse rate; handled as nothing.
#define KIT_WAKE_UP 0x5F4B574B // '_KWK'

namespace {

// The app kit sits below the interface kit: a window is known here as the
// looper it is, and handed back as the BWindow it registered as.
struct WindowEntry {
	BWindow* window;
	BLooper* looper;
	int32 token;
};

struct WindowList {
	std::mutex mutex;
	std::vector<WindowEntry> windows;
};

WindowList& window_list()
{
	static WindowList* sList = new WindowList;
	return *sList;
}

std::vector<WindowEntry> windows_snapshot()
{
	WindowList& list = window_list();
	std::lock_guard<std::mutex> guard(list.mutex);
	return list.windows;
}

bool window_listed(BWindow* window)
{
	WindowList& list = window_list();
	std::lock_guard<std::mutex> guard(list.mutex);
	for (const WindowEntry& entry : list.windows) {
		if (entry.window == window)
			return true;
	}
	return false;
}

// Locks a listed window through its token, so that a window deleted by
// another thread meanwhile is skipped instead of touched.
bool lock_window(const WindowEntry& entry)
{
	kit::CoreRef core = kit::find_looper(entry.token);
	if (!core || kit::core_lock(core, B_INFINITE_TIMEOUT) != B_OK)
		return false;
	if (!window_listed(entry.window)) {
		kit::core_unlock(core);
		return false;
	}
	return true;
}

// The listener of the process's one application, while it is registered.
kit::AppListener* sListener = NULL;

status_t executable_path(std::string* out)
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length < 0)
		return B_ENTRY_NOT_FOUND;
	path[length] = '\0';
	*out = path;
	return B_OK;
}

// Makes the application reachable by other programs: its socket listens
// first, then the registration appears. Failing that, it still runs, only
// unseen by the roster (but see the constructor for a launched program).
status_t register_application(const kit::CoreRef& core, const char* signature)
{
	kit::AppRecord record;
	record.team = getpid();
	record.thread = kit::current_thread();
	record.flags = B_MULTIPLE_LAUNCH;
	record.signature = signature;
	record.start = kit::team_start(record.team);
	struct stat st;
	std::string socketPath;
	status_t status = executable_path(&record.path);
	if (status == B_OK && (stat("/proc/self/exe", &st) != 0 || record.start == 0))
		status = B_ENTRY_NOT_FOUND;
	if (status == B_OK)
		status = kit::app_socket_path(record.team, &socketPath);
	if (status != B_OK)
		return status;
	record.device = st.st_dev;
	record.node = st.st_ino;
	status = kit::listener_start(core, socketPath, &sListener);
	if (status != B_OK)
		return status;
	status = kit::register_app(record);
	if (status != B_OK) {
		kit::listener_stop(sListener);
		sListener = NULL;
		kit::unregister_app(record.team);
	}
	return status;
}

void unregister_application()
{
	if (sListener == NULL)
		return;
	kit::unregister_app(getpid());
	kit::listener_stop(sListener);
	sListener = NULL;
}

} // namespace

void kit::app_add_window(BWindow* window, BLooper* looper)
{
	if (window == NULL || looper == NULL)
		return;
	WindowList& list = window_list();
	std::lock_guard<std::mutex> guard(list.mutex);
	list.windows.push_back(WindowEntry{window, looper, kit::HandlerAccess::Token(looper)});
}

void kit::app_remove_window(BWindow* window)
{
	WindowList& list = window_list();
	std::lock_guard<std::mutex> guard(list.mutex);
	list.windows.erase(std::remove_if(list.windows.begin(), list.windows.end(),
						   [&](const WindowEntry& e) { return e.window == window; }),
		list.windows.end());
}

// #pragma mark - BApplication

BApplication::BApplication(const char* signature) : BApplication(signature, NULL)
{
}

BApplication::BApplication(const char* signature, status_t* error)
	: BLooper("application"), fInitStatus(B_OK), fSignature(NULL), fPulseRate(0), fNextPulse(0)
{
	if (!kit::valid_signature(signature))
		fInitStatus = B_BAD_VALUE;
	else if (be_app != NULL)
		fInitStatus = B_NOT_ALLOWED; // one application object per process
	else {
		fSignature = strdup(signature);
		be_app = this;
		be_app_messenger = BMessenger(this);
		// Launched by the roster, the program is waited for: one that cannot
		// register would be waited for in vain and would then run on
		// unreachable. It fails its construction instead, and without a
		// status to say so in, it ends.
		bool launched = getenv(KIT_LAUNCHED_ENV) != NULL;
		if (launched)
			unsetenv(KIT_LAUNCHED_ENV); // not for the programs it starts
		status_t registered = register_application(BLooperData::Of(this)->core, fSignature);
		if (launched && registered != B_OK) {
			fprintf(stderr, "%s: cannot register the application %s with the roster: %s\n",
				program_invocation_short_name, fSignature, kit_status_text(registered));
			if (error == NULL)
				exit(1);
			fInitStatus = registered;
		}
	}
	if (error != NULL)
		*error = fInitStatus;
}

BApplication::~BApplication()
{
	// Windows still open end with the application, as on the platform.
	for (const WindowEntry& entry : windows_snapshot()) {
		if (lock_window(entry)) {
			BLooper* looper = entry.looper;
			looper->Quit();
		}
	}
	if (be_app == this) {
		unregister_application();
		be_app = NULL;
		be_app_messenger = BMessenger();
	}
	free(fSignature);
}

status_t BApplication::InitCheck() const
{
	return fInitStatus;
}

thread_id BApplication::Run()
{
	BLooperData* d = BLooperData::Of(this);
	kit::CoreRef core = d->core;
	thread_id me = kit::current_thread();
	bool quitEarly;
	{
		std::lock_guard<std::mutex> guard(core->mutex);
		if (core->running)
			return B_BAD_THREAD_STATE;
		core->running = true;
		core->thread = me;
		quitEarly = core->quitAsked;
	}
	// The loop takes the lock per message; the constructor's lock goes.
	kit::core_release_all(core);
	if (!quitEarly) {
		BMessage* ready = new BMessage(B_READY_TO_RUN);
		kit::core_enqueue(core, ready, true);
	}
	fNextPulse = system_time() + fPulseRate;

	d->RunLoop();
	_LoopEnded();
	kit::core_release_all(core);

	std::lock_guard<std::mutex> guard(core->mutex);
	core->running = false;
	core->quitAsked = false;
	core->quitInLoop = false;
	core->loopEnded.notify_all();
	return me;
}

void BApplication::Quit()
{
	kit::CoreRef core = BLooperData::Of(this)->core;
	{
		std::lock_guard<std::mutex> guard(core->mutex);
		if (!core->running) {
			// Before Run(): the loop ends as soon as it starts.
			core->quitAsked = true;
			return;
		}
		if (core->thread == kit::current_thread()) {
			core->quitInLoop = true;
			return;
		}
		core->quitAsked = true;
		core->queueMoved.notify_all();
	}
	// From another thread: wait until Run() has come back.
	int32 held = kit::core_release_all(core);
	{
		std::unique_lock<std::mutex> guard(core->mutex);
		core->loopEnded.wait(guard, [&] { return !core->running; });
	}
	kit::core_relock(core, held);
}

bool BApplication::QuitRequested()
{
	// Every window is asked; one that refuses keeps the application going.
	for (const WindowEntry& entry : windows_snapshot()) {
		if (!lock_window(entry))
			continue;
		BLooper* looper = entry.looper;
		if (!looper->QuitRequested()) {
			looper->Unlock();
			return false;
		}
		looper->Quit();
	}
	return true;
}

void BApplication::ReadyToRun()
{
}

void BApplication::ArgvReceived(int32 /*argc*/, char** /*argv*/)
{
}

void BApplication::RefsReceived(BMessage* /*message*/)
{
}

void BApplication::AboutRequested()
{
}

void BApplication::Pulse()
{
}

void BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == NULL || handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
	case B_READY_TO_RUN:
		ReadyToRun();
		break;
	case B_ARGV_RECEIVED: {
		std::vector<char*> argv;
		const char* arg;
		for (int32 i = 0; message->FindString("argv", i, &arg) == B_OK; i++)
			argv.push_back(const_cast<char*>(arg));
		argv.push_back(NULL);
		ArgvReceived((int32)argv.size() - 1, argv.data());
		break;
	}
	case B_REFS_RECEIVED:
		RefsReceived(message);
		break;
	case B_ABOUT_REQUESTED:
		AboutRequested();
		break;
	case B_PULSE:
		Pulse();
		break;
	case KIT_WAKE_UP:
		break;
	default:
		BLooper::DispatchMessage(message, handler);
		break;
	}
}

void BApplication::SetPulseRate(bigtime_t rate)
{
	fPulseRate = rate > 0 ? rate : 0;
	fNextPulse = system_time() + fPulseRate;
	PostMessage(KIT_WAKE_UP);
}

status_t BApplication::GetAppInfo(app_info* info) const
{
	if (info == NULL)
		return B_BAD_VALUE;
	if (fInitStatus != B_OK)
		return fInitStatus;
	kit::CoreRef core = BLooperData::Of(this)->core;
	{
		std::lock_guard<std::mutex> guard(core->mutex);
		info->thread = core->thread >= 0 ? core->thread : (thread_id)getpid();
	}
	info->team = (team_id)getpid();
	info->port = core->token;
	info->flags = B_MULTIPLE_LAUNCH;
	strncpy(info->signature, fSignature, sizeof(info->signature) - 1);
	info->signature[sizeof(info->signature) - 1] = '\0';
	std::string path;
	status_t status = executable_path(&path);
	if (status != B_OK)
		return status;
	return get_ref_for_path(path.c_str(), &info->ref);
}

const char* BApplication::Signature() const
{
	return fSignature;
}

int32 BApplication::CountWindows() const
{
	WindowList& list = window_list();
	std::lock_guard<std::mutex> guard(list.mutex);
	return (int32)list.windows.size();
}

BWindow* BApplication::WindowAt(int32 index) const
{
	WindowList& list = window_list();
	std::lock_guard<std::mutex> guard(list.mutex);
	if (index < 0 || (size_t)index >= list.windows.size())
		return NULL;
	return list.windows[(size_t)index].window;
}

bigtime_t BApplication::_IdleTimeout()
{
	if (fPulseRate <= 0)
		return B_INFINITE_TIMEOUT;
	bigtime_t wait = fNextPulse - system_time();
	return wait > 0 ? wait : 0;
}

void BApplication::_Idle()
{
	_PulseIfDue();
}

void BApplication::_AfterDispatch()
{
	// Also here, so that a steady stream of messages does not starve pulses.
	_PulseIfDue();
}

void BApplication::_PulseIfDue()
{
	if (fPulseRate <= 0)
		return;
	bigtime_t now = system_time();
	if (now < fNextPulse)
		return;
	fNextPulse = now + fPulseRate;
	BMessage pulse(B_PULSE);
	DispatchMessage(&pulse, this);
}
