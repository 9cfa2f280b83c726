/*
 * Hands work from other threads to the display's thread through one locked list and an eventfd
 * that wakes it. Post() appends and wakes, Run() does the same and blocks until the work is done,
 * and RunWork() takes the whole list on the thread's side.
 */
#include "display/DisplayThread.h"

#include <errno.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>

namespace kit {

DisplayThread::DisplayThread() : fWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

DisplayThread::~DisplayThread()
{
	if (fWakeFd >= 0)
		close(fWakeFd);
}

void DisplayThread::Stop()
{
	{
		std::lock_guard<std::mutex> guard(fWorkLock);
		fStopping = true;
	}
	Wake();
	fThread.join();
}

void DisplayThread::Wake()
{
	uint64_t one = 1;
	while (write(fWakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {}
}

void DisplayThread::Run(const std::function<void()>& work)
{
	// Posting to itself and then waiting would block this thread for good, so the work runs at
	// once.
	if (fThread.get_id() == std::this_thread::get_id()) {
		work();
		return;
	}
	std::mutex doneLock;
	std::condition_variable doneChanged;
	bool done = false;
	Post([&]() {
		work();
		// Notifying with the lock held keeps Run() from returning, and its locals from ending,
		// before notify_all() is through.
		std::lock_guard<std::mutex> guard(doneLock);
		done = true;
		doneChanged.notify_all();
	});
	std::unique_lock<std::mutex> guard(doneLock);
	doneChanged.wait(guard, [&]() { return done; });
}

void DisplayThread::Post(std::function<void()> work)
{
	{
		std::lock_guard<std::mutex> guard(fWorkLock);
		fWork.push_back(std::move(work));
	}
	Wake();
}

bool DisplayThread::RunWork()
{
	std::vector<std::function<void()>> work;
	bool stopping;
	{
		// The list is swapped out so that the work runs unlocked and may itself post more.
		std::lock_guard<std::mutex> guard(fWorkLock);
		work.swap(fWork);
		stopping = fStopping;
	}
	for (auto& item : work)
		item();
	return !stopping;
}

} // namespace kit
