// The work queue of a display's thread, which both display roads (Display.h
// and XDisplay.h) derive from: other threads post work to the thread and wake
// it through an eventfd, which its loop polls beside the display's
// connection.
#ifndef KIT_DISPLAY_DISPLAY_THREAD_H
#define KIT_DISPLAY_DISPLAY_THREAD_H

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

class DisplayThread {
public:
	// Runs the work in the display's thread and waits for it.
	void Run(const std::function<void()>& work);
	// Runs the work in the display's thread soon.
	void Post(std::function<void()> work);

protected:
	DisplayThread();
	~DisplayThread();
	DisplayThread(const DisplayThread&) = delete;
	DisplayThread& operator=(const DisplayThread&) = delete;

	// Tells the thread to end after the work posted so far, and waits for it.
	void Stop();
	void Wake();
	// In the display's thread: runs what was posted; false once the display
	// is to close.
	bool RunWork();

	std::thread fThread;
	int fWakeFd; // an eventfd: work was posted; -1 when none could be made

private:
	std::mutex fWorkLock;
	std::vector<std::function<void()>> fWork;
	bool fStopping = false;
};

} // namespace kit

#endif
