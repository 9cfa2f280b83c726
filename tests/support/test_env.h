// Every test program runs in a private temporary tree: the kit's folders
// (settings, trash, runtime, application folders) and HOME point into it, so no test touches the
// machine's real home, settings or trash. DISPLAY and WAYLAND_DISPLAY are unset, so windows stay
// in memory unless a test starts its own X server. ctest runs each test in its own process, so
// each test starts with a fresh tree.
#ifndef TEST_ENV_H
#define TEST_ENV_H

#include <chrono>
#include <string>
#include <thread>

namespace testenv {

// Absolute path of this process's temporary tree.
const std::string& Root();
// Root() + "/" + relative.
std::string Path(const std::string& relative);
// The folders that find_directory gives for the user and common settings.
std::string UserSettings();
std::string CommonSettings();

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path); // lstat: links are not followed
void MakeDirs(const std::string& path);
void RemoveTree(const std::string& path);

// Makes a file or folder read-only for this process while it lives, for
// root too (a read-only bind mount in a private mount namespace; a mode
// without write bits otherwise). Held() is false where neither can be had.
class ReadOnly {
public:
	explicit ReadOnly(const std::string& path);
	~ReadOnly();
	bool Held() const { return fHeld; }

private:
	std::string fPath;
	unsigned fMode = 0;
	bool fMounted = false;
	bool fHeld = false;
};

// The built image and programs.
std::string BuildPath(const std::string& relative);
std::string SourcePath(const std::string& relative);

// Runs a command through /bin/sh with the given standard input; returns the
// exit status (or -1) and fills the standard output.
int RunCommand(const std::string& command, const std::string& input, std::string* output);

// For the test programs' main: EnterTree clears the kit's folder overrides
// that the caller set, makes the tree and points the folders into it (false,
// with the reason on stderr, when it cannot); LeaveTree removes it.
bool EnterTree();
void LeaveTree();

// Waits until the condition holds, looking every 5 ms, up to the time-out;
// whether it held. A test that waits for another thread or program fails at
// the deadline rather than hanging.
template <typename Condition> bool WaitUntil(Condition condition, int timeoutMs = 10000)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

} // namespace testenv

#endif
