#include <kit/PrivateFiles.h>

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include <Errors.h>

#include "support/PrivateFiles.h"

namespace {

enum SlotState {
	kFree, // never used
	kHeld, // the file is there and is removed on the way out
	kDone, // let go; result says what the removal did
};

// A slot is filled while it is not held and published by its state, so a
// signal handler reads only whole paths. Slots that are done keep their
// answer until the table needs them again, oldest first.
struct Slot {
	std::atomic<int> state{kFree};
	pid_t owner = 0; // a forked child inherits the table, not the files
	status_t result = B_OK;
	uint64 finished = 0;
	char path[KIT_PRIVATE_FILE_PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

Slot sSlots[KIT_PRIVATE_FILES_MAX];
std::mutex sLock; // for the owner's calls; the handler takes no lock
uint64 sFinished = 0;
bool sInstalled = false;
const size_t kSignalStackSize = 64 * 1024;

// Every signal whose default action ends the process, but those that cannot
// be caught.
const int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
	SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
	SIGPROF, SIGIO, SIGPWR, SIGSYS};

void remove_held()
{
	pid_t self = getpid();
	for (Slot& slot : sSlots) {
		if (slot.state.load(std::memory_order_acquire) == kHeld && slot.owner == self)
			unlink(slot.path);
	}
}

void on_ending_signal(int signal)
{
	int saved = errno;
	remove_held();
	// The handler was reset on entry and the signal is not deferred: it now
	// ends the process as it would have without the handler.
	raise(signal);
	errno = saved;
}

void remove_at_exit()
{
	remove_held();
}

// The main thread runs to the end of the process: its alternate stack is
// never given back.
void use_main_signal_stack()
{
	alignas(16) static char stack[kSignalStackSize];
	stack_t current;
	if (sigaltstack(NULL, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
		return;
	stack_t wanted;
	wanted.ss_sp = stack;
	wanted.ss_size = sizeof(stack);
	wanted.ss_flags = 0;
	sigaltstack(&wanted, NULL);
}

void install_once()
{
	if (sInstalled)
		return;
	sInstalled = true;
	// The main thread's, for the life of the process.
	if (gettid() == getpid())
		use_main_signal_stack();
	atexit(remove_at_exit);
	struct sigaction handler;
	memset(&handler, 0, sizeof(handler));
	handler.sa_handler = on_ending_signal;
	sigemptyset(&handler.sa_mask);
	handler.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
	auto install = [&handler](int signal) {
		struct sigaction old;
		if (sigaction(signal, NULL, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0
			&& old.sa_handler == SIG_DFL)
			sigaction(signal, &handler, NULL);
	};
	for (int signal : kEndingSignals)
		install(signal);
	for (int signal = SIGRTMIN; signal <= SIGRTMAX; signal++)
		install(signal);
}

Slot* find_held(const char* path)
{
	for (Slot& slot : sSlots) {
		if (slot.state.load(std::memory_order_relaxed) == kHeld && slot.owner == getpid()
			&& strcmp(slot.path, path) == 0)
			return &slot;
	}
	return NULL;
}

} // namespace

kit::SignalStack::SignalStack()
{
	stack_t current;
	if (sigaltstack(NULL, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
		return; // one is there already (a sanitizer's, say)
	void* stack = mmap(NULL, kSignalStackSize, PROT_READ | PROT_WRITE,
		MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
	if (stack == MAP_FAILED)
		return;
	stack_t wanted;
	wanted.ss_sp = stack;
	wanted.ss_size = kSignalStackSize;
	wanted.ss_flags = 0;
	if (sigaltstack(&wanted, NULL) != 0) {
		munmap(stack, kSignalStackSize);
		return;
	}
	fStack = stack;
	fSize = kSignalStackSize;
}

kit::SignalStack::~SignalStack()
{
	if (fStack == NULL)
		return;
	stack_t none;
	memset(&none, 0, sizeof(none));
	none.ss_flags = SS_DISABLE;
	sigaltstack(&none, NULL);
	munmap(fStack, fSize);
}

void kit::private_files_remove_all()
{
	remove_held();
}

status_t kit_private_file_add(const char* path)
{
	if (path == NULL || path[0] == '\0' || strlen(path) >= KIT_PRIVATE_FILE_PATH_MAX)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(sLock);
	install_once();
	if (find_held(path) != NULL)
		return B_OK;
	Slot* chosen = NULL;
	for (Slot& slot : sSlots) {
		int state = slot.state.load(std::memory_order_relaxed);
		if (state == kFree || (state == kHeld && slot.owner != getpid())) {
			chosen = &slot;
			break;
		}
		if (state == kDone && (chosen == NULL || slot.finished < chosen->finished))
			chosen = &slot;
	}
	if (chosen == NULL)
		return B_NO_MEMORY;
	// Not held while it changes: the handler passes it over.
	chosen->state.store(kFree, std::memory_order_release);
	strcpy(chosen->path, path);
	chosen->owner = getpid();
	chosen->state.store(kHeld, std::memory_order_release);
	return B_OK;
}

status_t kit_private_file_remove(const char* path)
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(sLock);
	// Held until it is gone: a signal meanwhile removes it too.
	status_t result = unlink(path) == 0 ? B_OK : kit_status_from_errno(errno);
	if (Slot* slot = find_held(path)) {
		slot->result = result;
		slot->finished = ++sFinished;
		slot->state.store(kDone, std::memory_order_release);
	}
	return result;
}

status_t kit_private_file_removed(const char* path)
{
	if (path == NULL)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(sLock);
	if (find_held(path) != NULL)
		return B_BUSY;
	const Slot* last = NULL;
	for (const Slot& slot : sSlots) {
		if (slot.state.load(std::memory_order_relaxed) == kDone && slot.owner == getpid()
			&& strcmp(slot.path, path) == 0 && (last == NULL || slot.finished > last->finished))
			last = &slot;
	}
	return last != NULL ? last->result : B_ENTRY_NOT_FOUND;
}
