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

#include "display/DisplayThread.h"
#include "display/WindowShare.h"

namespace kit {

// What a window on the screen shares between its window's thread and the
// display's thread.
struct ScreenWindowState : WindowShare {
	SDL_Window* window = NULL; // set and cleared in the display's thread
	uint32 id = 0;

	// Guarded by the lock.
	SDL_Surface* surface = NULL; // the screen's copy of the window
	std::vector<SDL_Rect> pending; // copied into the surface, not yet shown
};

class Display : public DisplayThread {
public:
	// The process's display, opened when needed; NULL when there is none.
	// Every successful call is matched by Release().
	static Display* Acquire();
	// The same when the display is open already, else NULL.
	static Display* AcquireOpen();
	void Release();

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
	void ThreadMain(std::promise<bool>* opened);
	void Handle(const SDL_Event& event);
	void HandleWindowEvent(ScreenWindowState* state, const SDL_WindowEvent& event);
	void HandleKey(ScreenWindowState* state, const SDL_KeyboardEvent& event);
	void HandleText(ScreenWindowState* state, const SDL_TextInputEvent& event);
	void FinishKey();
	ScreenWindowState* Find(uint32 id) const;

	int fServerFd = -1; // the display's connection, once a window tells it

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
