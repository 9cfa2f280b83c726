// Kit-private: the held private files (kit/PrivateFiles.h) removed at once,
// for the kit's own ways out (the display's lost connection).
#ifndef _KIT_SUPPORT_PRIVATE_FILES_H
#define _KIT_SUPPORT_PRIVATE_FILES_H

#include <stddef.h>

namespace kit {

// Removes every file this process holds; async-signal-safe.
void private_files_remove_all();

// An alternate signal stack for the calling thread while the object lives
// (where the thread has none yet), so that the private files' handler runs
// even when the thread's own stack has overflowed: a page engine that
// recurses past it still leaves no mail behind.
class SignalStack {
public:
	SignalStack();
	~SignalStack();

private:
	SignalStack(const SignalStack&) = delete;
	SignalStack& operator=(const SignalStack&) = delete;

	void* fStack = NULL;
	size_t fSize = 0;
};

} // namespace kit

#endif
