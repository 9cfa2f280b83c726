// The connection to the desktop's display, through SDL2 (X11 or Wayland):
// one thread per process owns it, makes and ends the windows there, puts
// frames on the screen and turns the user's input into messages for the
// windows. It is opened by the first window that is shown and closed when
// the last one leaves.
#ifndef KIT_DISPLAY_DISPLAY_H
#define KIT_DISPLAY_DISPLAY_H

#include <SDL.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Messenger.h>

namespace kit {

// What a window on the screen shares between its window's thread and the
// display's thread.
struct ScreenWindowState {
	BMessenger target; // the window
	SDL_Window* window = NULL; // set and cleared in the display's thread
	uint32 id = 0;

	std::mutex lock; // guards what follows
	std::condition_variable sent; // the pending rectangles reached the screen
	SDL_Surface* surface = NULL; // the screen's copy of the window
	int32 width = 0; // of the surface
	int32 height = 0;
	bool needsWhole = true; // the surface does not hold a whole frame
	std::vector<SDL_Rect> pending; // copied into the surface, not yet shown
	bool updatePosted = false;
	int64 pixelsSent = 0;
	// The window asked the screen for this size and has no answer yet; the
	// answer is not taken for the user's doing.
	bool resizeAsked = false;
	int32 askedWidth = -1;
	int32 askedHeight = -1;

	// Display thread only: the same for the place.
	int32 askedX = -1;
	int32 askedY = -1;
	bool askedPlace = false;
};

class Display {
public:
	// The process's display, opened when needed; NULL when there is none.
	// Every successful call is matched by Release().
	static Display* Acquire();
	// The same when the display is open already, else NULL.
	static Display* AcquireOpen();
	void Release();

	// Runs the work in the display's thread and waits for it.
	void Run(const std::function<void()>& work);
	// Runs the work in the display's thread soon.
	void Post(std::function<void()> work);

	// In the display's thread: the window's input goes to its state.
	void Add(const std::shared_ptr<ScreenWindowState>& state);
	void Remove(uint32 id);
	// In the display's thread: shows what was copied into the surface.
	static void ShowPending(ScreenWindowState* state);
	// In the display's thread: takes the surface of the window's current
	// size and asks the window for a whole frame.
	static void RenewSurface(ScreenWindowState* state);

private:
	Display();
	~Display();

	bool Start();
	void Stop();
	void ThreadMain(std::promise<bool>* opened);
	bool RunWork(); // false once the display is to close
	void Wake();
	void Handle(const SDL_Event& event);
	void HandleWindowEvent(ScreenWindowState* state, const SDL_WindowEvent& event);
	void HandleKey(ScreenWindowState* state, const SDL_KeyboardEvent& event);
	void HandleText(ScreenWindowState* state, const SDL_TextInputEvent& event);
	void FinishKey();
	ScreenWindowState* Find(uint32 id) const;

	std::thread fThread;
	int fWakeFd; // an eventfd: work was posted
	int fServerFd = -1; // the display's connection, once a window tells it

	std::mutex fWorkLock;
	std::vector<std::function<void()>> fWork;
	bool fStopping = false;

	// Display thread only.
	std::map<uint32, std::shared_ptr<ScreenWindowState>> fWindows;
	uint32 fButtons = 0;
	// A key that types text waits for it: SDL gives the key first, and the
	// text it typed (after the keyboard layout and dead keys) as the next event.
	bool fKeyWaiting = false;
	uint32 fKeyWindow = 0;
	SDL_KeyboardEvent fKey;
	std::map<int32, std::string> fKeyBytes; // by scan code, for the key's B_KEY_UP

	static std::mutex sLock;
	static Display* sDisplay;
	static int sUsers;
	static std::string sFailedFor; // the display names that could not be opened
};

} // namespace kit

#endif
