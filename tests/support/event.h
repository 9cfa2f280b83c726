// A counter that test threads signal and wait on, so that tests with
// threads synchronise on events rather than on sleeps.
#ifndef TEST_EVENT_H
#define TEST_EVENT_H

#include <condition_variable>
#include <mutex>

namespace testenv {

class Event {
public:
	void Signal()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fCount++;
		fChanged.notify_all();
	}

	void WaitFor(int count = 1)
	{
		std::unique_lock<std::mutex> guard(fMutex);
		fChanged.wait(guard, [&] { return fCount >= count; });
	}

	int Count()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fCount;
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	int fCount = 0;
};

} // namespace testenv

#endif
