// Launching applications and messaging running ones.
#ifndef ORVET_UTILS_LAUNCH_H
#define ORVET_UTILS_LAUNCH_H

#include <SupportDefs.h>

class BMessage;
struct entry_ref;

// Each given string is copied into its own block of this many bytes, so it
// holds at most one byte less.
#define UTILS_ARGV_BLOCK_SIZE 3000

// A vector of count + 10 slots holding copies of the given strings in slots
// 0 to 3 (absent ones null), or null when the array cannot be had. A string
// longer than UTILS_ARGV_BLOCK_SIZE - 1 bytes is refused: null, no vector.
char** utils_argv_alloc_and_copy(int count, const char* arg1 = NULL, const char* arg2 = NULL,
	const char* arg3 = NULL, const char* arg4 = NULL);
void utils_argv_free(int count, char** argv);

// The roster's launch status, or -1 when the vector could not be had.
status_t utils_Launch_MimeType_Argv(const char* mimeType, int count, const char* arg1 = NULL,
	const char* arg2 = NULL, const char* arg3 = NULL, const char* arg4 = NULL);
status_t utils_Launch_Ref_Argv(entry_ref* ref, int count, const char* arg1 = NULL,
	const char* arg2 = NULL, const char* arg3 = NULL, const char* arg4 = NULL);

// The team of the running application that serves the signature, or -1.
team_id utils_ThreadID_From_MimeType(const char* mimeType);

// Sends the message to the running application with the signature, or
// launches the application (without the message) when none runs. The
// message stays the caller's.
void utils_LaunchOrSendBMessage(const char* signature, BMessage* message);

#endif
