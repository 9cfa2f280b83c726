// An X server of a test's own: Xvfb on a free display number, started by the
// test and stopped at its end, with DISPLAY pointing at it meanwhile. The
// helpers do what a user and the window manager do to windows there.
#ifndef TEST_X_SERVER_H
#define TEST_X_SERVER_H

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace testenv {

struct Picture {
	int width = 0;
	int height = 0;
	std::vector<uint8_t> rgb; // row by row, three bytes a pixel

	// Red, green, blue of a pixel as 0xRRGGBB.
	uint32_t At(int x, int y) const;
	// Reads or writes a PNG file (libpng).
	bool ReadPng(const std::string& path);
	bool WritePng(const std::string& path) const;
};

class XServer {
public:
	XServer() {}
	~XServer();

	// Starts Xvfb with one screen of the size, its output going to the log
	// file; false with the reason when it cannot be started (no Xvfb, no
	// free display).
	bool Start(int width, int height, const std::string& log, std::string* reason);
	const std::string& Name() const { return fName; }
	// Ends the server at once, as a crash of it would.
	void Kill();

	// The top-level window with the title, 0 when none shows up in time.
	unsigned long FindWindow(const std::string& title, int timeoutMs = 5000);
	bool WindowExists(unsigned long window);
	std::string WindowTitle(unsigned long window);
	bool WindowSize(unsigned long window, int* width, int* height);
	bool IsMapped(unsigned long window);
	// What the window shows, as a screenshot takes it.
	bool Capture(unsigned long window, Picture* picture);
	// The window manager's close button: WM_DELETE_WINDOW to the window.
	bool RequestClose(unsigned long window);
	// Gives the keysym (udiaeresis, say) a key of its own on the server's
	// keyboard, so that typing it needs no remapping while the keys go.
	bool AddKeysym(const std::string& name);
	// Runs xdotool with the arguments; its exit status.
	int Xdotool(const std::vector<std::string>& arguments);

private:
	XServer(const XServer&) = delete;
	XServer& operator=(const XServer&) = delete;

	pid_t fPid = -1;
	std::string fName;
	void* fConnection = NULL;
};

// Starts a program (looked up on PATH) with its standard output and error
// going to the file; its process id, or -1.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& output);
// Waits for it: its exit status, -1 when it did not exit by itself.
int Finish(pid_t pid);

} // namespace testenv

#endif
