// Kernel-level odds and ends: time and threads.
#ifndef _OS_H
#define _OS_H

#include <SupportDefs.h>

enum {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
};

#define B_OS_NAME_LENGTH 32

#ifdef __cplusplus
extern "C" {
#endif
// Microseconds of a monotonic clock.
bigtime_t system_time(void);
status_t snooze(bigtime_t microseconds);
// The calling thread's id (Linux thread id) when name is NULL.
thread_id find_thread(const char* name);
#ifdef __cplusplus
}
#endif

#endif
