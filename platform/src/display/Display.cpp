#include "display/Display.h"
#include "display/SdlLibrary.h"
#include "display/XLibrary.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>

#include <future>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>

#include "display/InputMessages.h"
#include "interface/ScreenWindow.h"

namespace kit {

std::mutex Display::sLock;
Display* Display::sDisplay = NULL;
int Display::sUsers = 0;
std::string Display::sFailedFor;

namespace {

	const char* env(const char* name)
	{
		const char* value = getenv(name);
		return value != NULL && value[0] != '\0' ? value : NULL;
	}

	std::string display_names()
	{
		const char* x11 = env("DISPLAY");
		const char* wayland = env("WAYLAND_DISPLAY");
		return std::string(x11 != NULL ? x11 : "") + "\n" + (wayland != NULL ? wayland : "");
	}

	// SDL loads Xlib itself: it is asked, not linked.
	void watch_x11_connection()
	{
		void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
		if (library == NULL)
			return;
		using Handler = int (*)(::Display*);
		auto set_handler = reinterpret_cast<Handler (*)(Handler)>(
			dlsym(library, "XSetIOErrorHandler"));
		if (set_handler != NULL)
			set_handler(x_connection_lost);
		dlclose(library);
	}

	// X11 where DISPLAY names a server: every desktop has one (Xwayland on
	// Wayland desktops), with the window manager's frames and shared memory for
	// the frames. Wayland itself where it is the only one.
	bool open_video()
	{
		sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
		sdl().SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
		sdl().SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
		// SDL drops a click that comes within 10 ms of the window's focus;
		// on a busy machine that is the click which focused it, and the
		// reader's click is lost.
		sdl().SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
		const char* drivers[2] = {env("DISPLAY") != NULL ? "x11" : NULL,
			env("WAYLAND_DISPLAY") != NULL ? "wayland" : NULL};
		for (const char* driver : drivers) {
			if (driver == NULL)
				continue;
			sdl().SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
			// On X11 the window's own framebuffer is a shared-memory image;
			// SDL would otherwise go through an OpenGL texture of the whole
			// window. Wayland has only the texture road in SDL2.
			sdl().SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION,
				strcmp(driver, "x11") == 0 ? "0" : "1", SDL_HINT_OVERRIDE);
			if (sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
				if (strcmp(driver, "x11") == 0)
					watch_x11_connection();
				return true;
			}
		}
		return false;
	}

	// The descriptor the display's events arrive on, from one of its windows.
	int server_descriptor(SDL_Window* window)
	{
		SDL_SysWMinfo info;
		SDL_VERSION(&info.version);
		if (!sdl().SDL_GetWindowWMInfo(window, &info))
			return -1;
		if (info.subsystem == SDL_SYSWM_X11)
			return ConnectionNumber(info.info.x11.display);
		if (info.subsystem == SDL_SYSWM_WAYLAND) {
			// SDL loads the Wayland library itself; it is asked, not linked.
			void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
			if (library == NULL)
				return -1;
			auto get_fd = reinterpret_cast<int (*)(struct wl_display*)>(
				dlsym(library, "wl_display_get_fd"));
			int fd = get_fd != NULL ? get_fd(info.info.wl.display) : -1;
			dlclose(library);
			return fd;
		}
		return -1;
	}

} // namespace

Display::Display() = default;

Display::~Display() = default;

Display* Display::Acquire()
{
	std::lock_guard<std::mutex> guard(sLock);
	if (sDisplay != NULL) {
		sUsers++;
		return sDisplay;
	}
	std::string names = display_names();
	if (names == "\n" || names == sFailedFor)
		return NULL;
	if (sdl_library() == NULL) {
		sFailedFor = names;
		return NULL;
	}
	Display* display = new Display;
	if (!display->Start()) {
		delete display;
		sFailedFor = names;
		return NULL;
	}
	sDisplay = display;
	sUsers = 1;
	return display;
}

Display* Display::AcquireOpen()
{
	std::lock_guard<std::mutex> guard(sLock);
	if (sDisplay != NULL)
		sUsers++;
	return sDisplay;
}

void Display::Release()
{
	{
		std::lock_guard<std::mutex> guard(sLock);
		if (--sUsers > 0)
			return;
		sDisplay = NULL;
	}
	Stop();
	delete this;
}

bool Display::Start()
{
	if (fWakeFd < 0)
		return false;
	std::promise<bool> opened;
	std::future<bool> result = opened.get_future();
	fThread = std::thread(&Display::ThreadMain, this, &opened);
	if (result.get())
		return true;
	fThread.join();
	return false;
}

void Display::ThreadMain(std::promise<bool>* opened)
{
	if (!open_video()) {
		sdl().SDL_Quit();
		opened->set_value(false);
		return;
	}
	opened->set_value(true);
	// The thread waits on the display's connection and on its own wake-up
	// descriptor, not in SDL: SDL's wait is woken by an event sent to one of
	// the windows, which the server refuses once that window is gone.
	for (;;) {
		if (!RunWork())
			break;
		SDL_Event event;
		while (sdl().SDL_PollEvent(&event))
			Handle(event);
		FinishKey();
		struct pollfd wait[2] = {{fWakeFd, POLLIN, 0}, {fServerFd, POLLIN, 0}};
		if (poll(wait, fServerFd >= 0 ? 2 : 1, 500) > 0 && (wait[0].revents & POLLIN) != 0) {
			uint64_t count;
			while (read(fWakeFd, &count, sizeof(count)) < 0 && errno == EINTR) {}
		}
	}
	for (auto& entry : fWindows) {
		std::lock_guard<std::mutex> guard(entry.second->lock);
		sdl().SDL_DestroyWindow(entry.second->window);
		entry.second->window = NULL;
		entry.second->surface = NULL;
		entry.second->sent.notify_all();
	}
	fWindows.clear();
	sdl().SDL_Quit();
}

void Display::Add(const std::shared_ptr<ScreenWindowState>& state)
{
	fWindows[state->id] = state;
	if (fServerFd < 0)
		fServerFd = server_descriptor(state->window);
}

void Display::Remove(uint32 id)
{
	if (fKeyWaiting && fKeyWindow == id)
		fKeyWaiting = false;
	fWindows.erase(id);
}

ScreenWindowState* Display::Find(uint32 id) const
{
	auto found = fWindows.find(id);
	return found != fWindows.end() ? found->second.get() : NULL;
}

void Display::ShowPending(ScreenWindowState* state)
{
	std::lock_guard<std::mutex> guard(state->lock);
	state->updatePosted = false;
	if (state->window != NULL && state->surface != NULL && !state->pending.empty()) {
		// A surface the screen resized away is no longer shown; the window
		// gets a whole frame on the new one.
		if (sdl().SDL_UpdateWindowSurfaceRects(state->window, state->pending.data(),
				(int)state->pending.size())
			!= 0)
			state->needsWhole = true;
	}
	state->pending.clear();
	state->sent.notify_all();
}

void Display::RenewSurface(ScreenWindowState* state)
{
	{
		std::lock_guard<std::mutex> guard(state->lock);
		state->surface = sdl().SDL_GetWindowSurface(state->window);
		state->width = state->surface != NULL ? state->surface->w : 0;
		state->height = state->surface != NULL ? state->surface->h : 0;
		state->needsWhole = true;
		state->resizeAsked = false;
		state->pending.clear();
		state->sent.notify_all();
	}
	state->target.SendMessage(KIT_MSG_SCREEN_REFRESH);
}

void Display::Handle(const SDL_Event& event)
{
	if (event.type != SDL_TEXTINPUT)
		FinishKey();
	switch (event.type) {
	case SDL_WINDOWEVENT:
		if (ScreenWindowState* state = Find(event.window.windowID))
			HandleWindowEvent(state, event.window);
		break;
	case SDL_MOUSEMOTION:
		if (ScreenWindowState* state = Find(event.motion.windowID)) {
			BMessage message = input_mouse_message(B_MOUSE_MOVED, event.motion.x, event.motion.y,
				fButtons, input_modifiers((uint16)sdl().SDL_GetModState()), 0);
			state->target.SendMessage(&message);
		}
		break;
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
		if (event.button.state == SDL_PRESSED)
			fButtons |= input_button(event.button.button);
		else
			fButtons &= ~input_button(event.button.button);
		if (ScreenWindowState* state = Find(event.button.windowID)) {
			BMessage message = input_mouse_message(event.button.state == SDL_PRESSED ? B_MOUSE_DOWN
																					 : B_MOUSE_UP,
				event.button.x, event.button.y, fButtons,
				input_modifiers((uint16)sdl().SDL_GetModState()), event.button.clicks);
			state->target.SendMessage(&message);
		}
		break;
	case SDL_MOUSEWHEEL:
		if (ScreenWindowState* state = Find(event.wheel.windowID)) {
			BMessage message = input_wheel_message(event.wheel);
			state->target.SendMessage(&message);
		}
		break;
	case SDL_KEYDOWN:
	case SDL_KEYUP:
		if (ScreenWindowState* state = Find(event.key.windowID))
			HandleKey(state, event.key);
		break;
	case SDL_TEXTINPUT:
		if (ScreenWindowState* state = Find(event.text.windowID))
			HandleText(state, event.text);
		break;
	}
}

void Display::HandleWindowEvent(ScreenWindowState* state, const SDL_WindowEvent& event)
{
	switch (event.event) {
	case SDL_WINDOWEVENT_CLOSE:
		state->target.SendMessage(B_QUIT_REQUESTED);
		break;
	case SDL_WINDOWEVENT_FOCUS_GAINED:
	case SDL_WINDOWEVENT_FOCUS_LOST: {
		BMessage message(B_WINDOW_ACTIVATED);
		message.AddBool("active", event.event == SDL_WINDOWEVENT_FOCUS_GAINED);
		state->target.SendMessage(&message);
		break;
	}
	case SDL_WINDOWEVENT_SIZE_CHANGED: {
		int32 width = event.data1;
		int32 height = event.data2;
		bool asked;
		{
			std::lock_guard<std::mutex> guard(state->lock);
			asked = width == state->askedWidth && height == state->askedHeight;
			state->askedWidth = state->askedHeight = -1;
		}
		RenewSurface(state);
		if (asked)
			break;
		BMessage message(B_WINDOW_RESIZED);
		message.AddInt64("when", system_time());
		message.AddInt32("width", width - 1);
		message.AddInt32("height", height - 1);
		state->target.SendMessage(&message);
		break;
	}
	case SDL_WINDOWEVENT_MOVED: {
		if (state->askedPlace && event.data1 == state->askedX && event.data2 == state->askedY) {
			state->askedPlace = false;
			break;
		}
		BMessage message(B_WINDOW_MOVED);
		message.AddInt64("when", system_time());
		message.AddPoint("where", BPoint(event.data1, event.data2));
		state->target.SendMessage(&message);
		break;
	}
	case SDL_WINDOWEVENT_EXPOSED: {
		std::lock_guard<std::mutex> guard(state->lock);
		if (state->surface != NULL && !state->needsWhole)
			sdl().SDL_UpdateWindowSurface(state->window);
		break;
	}
	case SDL_WINDOWEVENT_LEAVE: {
		// Outside every view: the last view under the pointer hears that it left.
		BMessage message = input_mouse_message(B_MOUSE_MOVED, -1, -1, fButtons,
			input_modifiers((uint16)sdl().SDL_GetModState()), 0);
		state->target.SendMessage(&message);
		break;
	}
	}
}

void Display::HandleKey(ScreenWindowState* state, const SDL_KeyboardEvent& event)
{
	if (event.state == SDL_PRESSED) {
		std::string bytes = input_key_bytes(event.keysym);
		if (bytes.empty()) {
			fKeyWaiting = true;
			fKeyWindow = event.windowID;
			fKey = event;
			return;
		}
		fKeyBytes[event.keysym.scancode] = bytes;
		BMessage message = input_key_message(B_KEY_DOWN, event.keysym, bytes, event.repeat != 0);
		state->target.SendMessage(&message);
		return;
	}
	auto found = fKeyBytes.find(event.keysym.scancode);
	if (found == fKeyBytes.end())
		return; // a key that typed nothing (a modifier) is not reported
	BMessage message = input_key_message(B_KEY_UP, event.keysym, found->second, false);
	fKeyBytes.erase(found);
	state->target.SendMessage(&message);
}

void Display::HandleText(ScreenWindowState* state, const SDL_TextInputEvent& event)
{
	std::string bytes(event.text);
	if (bytes.empty())
		return;
	SDL_Keysym key;
	bool repeat = false;
	if (fKeyWaiting && fKeyWindow == event.windowID) {
		key = fKey.keysym;
		repeat = fKey.repeat != 0;
		fKeyWaiting = false;
		fKeyBytes[key.scancode] = bytes;
		BMessage message = input_key_message(B_KEY_DOWN, key, bytes, repeat);
		state->target.SendMessage(&message);
		return;
	}
	// Text of an input method, or of a key SDL does not know: no key comes
	// up for it later, so it goes down and up at once.
	memset(&key, 0, sizeof(key));
	key.mod = (uint16)sdl().SDL_GetModState();
	BMessage down = input_key_message(B_KEY_DOWN, key, bytes, false);
	state->target.SendMessage(&down);
	BMessage up = input_key_message(B_KEY_UP, key, bytes, false);
	state->target.SendMessage(&up);
}

void Display::FinishKey()
{
	if (!fKeyWaiting)
		return;
	fKeyWaiting = false;
	ScreenWindowState* state = Find(fKeyWindow);
	std::string bytes = input_fallback_bytes(fKey.keysym);
	if (state == NULL || bytes.empty())
		return;
	fKeyBytes[fKey.keysym.scancode] = bytes;
	BMessage message = input_key_message(B_KEY_DOWN, fKey.keysym, bytes, fKey.repeat != 0);
	state->target.SendMessage(&message);
}

} // namespace kit
