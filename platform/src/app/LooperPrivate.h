// Kit-private machinery of loopers: the process-wide token registry that
// lets messengers tell whether their target still exists, the lock and queue
// state shared with them, and the helpers other kit sources (windows) use.
#ifndef _KIT_LOOPER_PRIVATE_H
#define _KIT_LOOPER_PRIVATE_H

#include <Looper.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

// The part of a looper that outlives it: whoever holds a reference can try
// to lock it or queue a message and learns that the looper is gone instead
// of touching freed memory.
struct LooperCore {
	std::mutex mutex; // guards everything below
	std::condition_variable lockFree; // the looper lock was released
	std::condition_variable queueMoved; // a message arrived or the loop must end
	std::condition_variable loopEnded;

	BLooper* looper = NULL;
	int32 token = -1;
	bool alive = true;

	thread_id owner = -1; // holder of the looper lock
	int32 count = 0; // its recursion count

	std::deque<BMessage*> queue;
	thread_id thread = -1; // the thread running the loop, once there is one
	bool running = false; // the loop is going
	bool quitAsked = false; // another thread wants the loop to end
	bool quitInLoop = false; // Quit() was called in the loop's own thread
};

typedef std::shared_ptr<LooperCore> CoreRef;

} // namespace kit

class BLooperData {
public:
	kit::CoreRef core;
	std::thread thread;
	bool threadStarted = false;
	BMessage* current = NULL;
	bool currentDetached = false;
	std::vector<BHandler*> handlers;
	BHandler* preferred = NULL;

	static BLooperData* Of(const BLooper* looper) { return looper->fLooperData; }

	enum LoopEnd { kQuitInLoop, kQuitAsked };
	// Runs the message loop in the calling thread until Quit; returns with
	// the looper locked by this thread.
	LoopEnd RunLoop();
	// Body of a looper's own thread.
	static void ThreadMain(kit::CoreRef core, std::promise<thread_id>* started);
};

namespace kit {

// Calling thread's id, cached per thread.
thread_id current_thread();

// The looper lock on a core. B_BAD_VALUE once the looper is gone.
status_t core_lock(const CoreRef& core, bigtime_t timeout);
void core_unlock(const CoreRef& core);
// Releases every lock the calling thread holds and returns how many.
int32 core_release_all(const CoreRef& core);
// Takes the lock count times (after kit::core_release_all).
void core_relock(const CoreRef& core, int32 count);

// Queues the message (the queue takes it) at the end, or at the front.
// B_BAD_PORT_ID, and the message deleted, when the looper is gone.
status_t core_enqueue(const CoreRef& core, BMessage* message, bool atFront = false);

struct ReplySlot;
struct Completion;
// Queues a copy of the message for the handler with the token, with the
// return address of replyTo and the optional reply slot and completion.
status_t post_copy(const CoreRef& core, const BMessage* message, int32 targetToken,
	BHandler* replyTo, const std::shared_ptr<ReplySlot>& slot,
	const std::shared_ptr<Completion>& completion);

// Token registry.
struct HandlerAccess {
	static int32 Token(const BHandler* handler) { return handler->fToken; }
	static void SetLooper(BHandler* handler, BLooper* looper) { handler->fLooper = looper; }
};
int32 register_handler(BHandler* handler);
void unregister_handler(int32 token);
void set_handler_looper(int32 handlerToken, int32 looperToken);
// Token of the looper the handler belongs to, or -1.
int32 handler_looper(int32 handlerToken);
void register_looper(int32 token, const CoreRef& core);
void unregister_looper(int32 token);
CoreRef find_looper(int32 token);
// The handler with the token when it belongs to the looper with that token;
// KIT_PREFERRED_TOKEN stands for the looper's preferred handler.
status_t resolve_target(int32 looperToken, int32 handlerToken, CoreRef* core, BHandler** handler);

} // namespace kit

#endif
