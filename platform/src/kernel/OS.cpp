/*
 * Answers requests for the time, a pause and the calling thread's id straight from Linux system
 * calls.
 */
#include <OS.h>

#include <errno.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

bigtime_t system_time(void)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (bigtime_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

status_t snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	struct timespec wait = {(time_t)(microseconds / 1000000),
		(long)(microseconds % 1000000) * 1000};
	// A signal cuts the sleep short and leaves the rest in wait, so the loop continues from there.
	while (nanosleep(&wait, &wait) != 0) {
		if (errno != EINTR)
			return B_ERROR;
	}
	return B_OK;
}

thread_id find_thread(const char* name)
{
	if (name != NULL)
		return B_NAME_NOT_FOUND;
	return (thread_id)syscall(SYS_gettid);
}
