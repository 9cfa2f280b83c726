// A counter that test threads signal and wait on, so that tests with
// threads synchronise on events rather than on sleeps.
#ifndef TEST_EVENT_H
#define TEST_EVENT_H

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace testenv {

// How long a test waits for anything before it fails: far beyond any honest
// wait, even under a sanitizer, and well inside ctest's limit, so that a
// lost wake-up fails the test instead of hanging the run.
constexpr std::chrono::seconds kDeadline(30);

class Event {
public:
	void Signal()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fCount++;
		fChanged.notify_all();
	}

	// True once the count is reached; at the deadline the test fails and
	// the answer is false.
	bool WaitFor(int count = 1)
	{
		std::unique_lock<std::mutex> guard(fMutex);
		if (fChanged.wait_for(guard, kDeadline, [&] { return fCount >= count; }))
			return true;
		ADD_FAILURE() << "no signal " << count << " within " << kDeadline.count() << " s (had "
					  << fCount << ")";
		return false;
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
