// The process-wide registry of handlers and loopers, and the looper lock.
// Tokens are never reused, so a stale messenger can only miss its target,
// never hit a newcomer.
#include "app/LooperPrivate.h"
#include "app/MessagePrivate.h"

#include <Handler.h>
#include <OS.h>

#include <chrono>
#include <unordered_map>

namespace {

struct HandlerEntry {
	BHandler* handler;
	// -1 while the handler belongs to no looper.
	int32 looperToken;
};

struct Registry {
	// Guards the counter and both maps; each looper's own state is under its core's mutex instead.
	std::mutex mutex;
	int32 nextToken = 1;
	std::unordered_map<int32, HandlerEntry> handlers;
	std::unordered_map<int32, kit::CoreRef> loopers;
};

Registry& registry()
{
	// Never destroyed: handlers in static objects may unregister after the
	// end of main.
	static Registry* sRegistry = new Registry;
	return *sRegistry;
}

} // namespace

thread_id kit::current_thread()
{
	// Looked up once per thread, then kept, as each lock and unlock asks for it.
	thread_local thread_id sThread = find_thread(NULL);
	return sThread;
}

// #pragma mark - the lock

status_t kit::core_lock(const kit::CoreRef& core, bigtime_t timeout)
{
	if (!core)
		return B_BAD_VALUE;
	thread_id me = kit::current_thread();
	std::unique_lock<std::mutex> guard(core->mutex);
	if (!core->alive)
		return B_BAD_VALUE;
	// The owner may lock again without waiting; each such lock needs its own unlock.
	if (core->owner == me) {
		core->count++;
		return B_OK;
	}
	// A looper's death ends the wait as well, or waiters would sleep on; that is why alive is
	// tested again afterwards.
	auto free = [&] { return core->owner < 0 || !core->alive; };
	// The infinite wait is separate because adding so large a timeout to the clock would overflow.
	// Zero or negative timeouts test once and return.
	if (timeout == B_INFINITE_TIMEOUT)
		core->lockFree.wait(guard, free);
	else if (!core->lockFree.wait_for(guard, std::chrono::microseconds(timeout > 0 ? timeout : 0),
				 free))
		return B_TIMED_OUT;
	if (!core->alive)
		return B_BAD_VALUE;
	core->owner = me;
	core->count = 1;
	return B_OK;
}

void kit::core_unlock(const kit::CoreRef& core)
{
	if (!core)
		return;
	std::lock_guard<std::mutex> guard(core->mutex);
	if (core->owner != kit::current_thread())
		return;
	if (--core->count == 0) {
		core->owner = -1;
		core->lockFree.notify_all();
	}
}

// Gives up all nested locks at once and returns their number for core_relock. A caller that is not
// the owner gets 0, which core_relock ignores.
int32 kit::core_release_all(const kit::CoreRef& core)
{
	std::lock_guard<std::mutex> guard(core->mutex);
	if (core->owner != kit::current_thread())
		return 0;
	int32 count = core->count;
	core->owner = -1;
	core->count = 0;
	core->lockFree.notify_all();
	return count;
}

void kit::core_relock(const kit::CoreRef& core, int32 count)
{
	if (count <= 0 || kit::core_lock(core, B_INFINITE_TIMEOUT) != B_OK)
		return;
	std::lock_guard<std::mutex> guard(core->mutex);
	// core_lock has set the count to 1, so a depth of 3 gets 2 more. No other thread changes the
	// count in between, since this one is the owner.
	core->count += count - 1;
}

// Takes over the message in either case: a dead looper's message is deleted, so the caller must
// not touch it after the call.
status_t kit::core_enqueue(const kit::CoreRef& core, BMessage* message, bool atFront)
{
	{
		std::lock_guard<std::mutex> guard(core->mutex);
		if (core->alive) {
			if (atFront)
				core->queue.push_front(message);
			else
				core->queue.push_back(message);
			core->queueMoved.notify_all();
			return B_OK;
		}
	}
	delete message;
	return B_BAD_PORT_ID;
}

// #pragma mark - registry

int32 kit::register_handler(BHandler* handler)
{
	Registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	int32 token = r.nextToken++;
	r.handlers[token] = HandlerEntry{handler, -1};
	return token;
}

void kit::unregister_handler(int32 token)
{
	Registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	r.handlers.erase(token);
}

void kit::set_handler_looper(int32 handlerToken, int32 looperToken)
{
	Registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	auto it = r.handlers.find(handlerToken);
	if (it != r.handlers.end())
		it->second.looperToken = looperToken;
}

int32 kit::handler_looper(int32 handlerToken)
{
	Registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	auto it = r.handlers.find(handlerToken);
	return it != r.handlers.end() ? it->second.looperToken : -1;
}

void kit::register_looper(int32 token, const kit::CoreRef& core)
{
	Registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	r.loopers[token] = core;
}

void kit::unregister_looper(int32 token)
{
	// Declared before the guard and so destroyed after it: if this is the last reference, the core
	// goes away with the registry's mutex already free.
	kit::CoreRef core;
	Registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	auto it = r.loopers.find(token);
	if (it != r.loopers.end()) {
		core.swap(it->second);
		r.loopers.erase(it);
	}
}

kit::CoreRef kit::find_looper(int32 token)
{
	Registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	auto it = r.loopers.find(token);
	if (it == r.loopers.end())
		return kit::CoreRef();
	return it->second;
}

status_t kit::resolve_target(int32 looperToken, int32 handlerToken, kit::CoreRef* core,
	BHandler** handler)
{
	Registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	auto looper = r.loopers.find(looperToken);
	if (looper == r.loopers.end())
		return B_BAD_PORT_ID;
	// Set before the handler is checked, so the caller has the core even when the result is
	// B_BAD_HANDLER.
	if (core != NULL)
		*core = looper->second;
	// The preferred handler is not looked up here; a NULL handler with B_OK leaves the choice to
	// the caller.
	if (handlerToken == KIT_PREFERRED_TOKEN) {
		if (handler != NULL)
			*handler = NULL;
		return B_OK;
	}
	auto entry = r.handlers.find(handlerToken);
	// A handler that has moved to another looper counts as missing, so a message is not delivered
	// under the wrong looper's lock.
	if (entry == r.handlers.end() || entry->second.looperToken != looperToken)
		return B_BAD_HANDLER;
	if (handler != NULL)
		*handler = entry->second.handler;
	return B_OK;
}
