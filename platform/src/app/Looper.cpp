/*
 * Posting puts a copy of a message into a looper's queue; the looper's thread takes the copies out
 * one by one and dispatches each to a handler, until a quit ends the loop and the looper is
 * deleted. Two locks are in play: the core's mutex guards the queue and the quit flags for moments
 * at a time, while the looper lock, which nests, is held during a dispatch. The core is shared by
 * reference count, so a thread can still use its mutex after the looper is gone. A looper is born
 * locked, and Run() gives that hold up.
 */
#include "app/LooperPrivate.h"
#include "app/MessagePrivate.h"
#include "support/PrivateFiles.h"

#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>

#include <pthread.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

// The sender keeps its own message and may change or delete it at once. The target is stored as a
// token, not a pointer, so that dispatch() can notice a handler that went away while the message
// was queued.
status_t kit::post_copy(const kit::CoreRef& core, const BMessage* message, int32 targetToken,
	BHandler* replyTo, const std::shared_ptr<kit::ReplySlot>& slot,
	const std::shared_ptr<kit::Completion>& completion)
{
	BMessage* copy = new (std::nothrow) BMessage(*message);
	if (copy == NULL)
		return B_NO_MEMORY;
	BMessageData* data = BMessageData::Of(copy);
	data->targetToken = targetToken;
	// Without a looper there is no looper token to answer to, so such a replyTo is left out.
	if (replyTo != NULL && replyTo->Looper() != NULL) {
		data->replyLooperToken = kit::HandlerAccess::Token(replyTo->Looper());
		data->replyHandlerToken = kit::HandlerAccess::Token(replyTo);
	}
	data->replySlot = slot;
	data->completion = completion;
	return kit::core_enqueue(core, copy);
}

// #pragma mark - the loop

// Returns whether the message was dispatched (and not detached by the
// handler, in which case it is no longer ours).
static bool dispatch(BLooperData* d, BMessage* message, bool* detached)
{
	kit::CoreRef core = d->core;
	BLooper* looper = core->looper;
	BMessageData* data = BMessageData::Of(message);
	*detached = false;
	BHandler* handler = NULL;
	// The preferred handler is looked up now, not when the message was posted, so a change in
	// between counts. A specific token must still belong to this looper: with looper 7 and target
	// 9, handler 9 gets the message only while it is in looper 7.
	if (data->targetToken == KIT_NO_TOKEN || data->targetToken == core->token)
		handler = looper;
	else if (data->targetToken == KIT_PREFERRED_TOKEN)
		handler = d->preferred != NULL ? d->preferred : looper;
	else if (kit::resolve_target(core->token, data->targetToken, NULL, &handler) != B_OK)
		handler = NULL;
	if (handler == NULL)
		return false; // the target left the looper after the message was sent

	data->delivered = true;
	// Saved and put back below, so that a dispatch nested in another leaves the outer message
	// current again, and the outermost leaves none.
	BMessage* previous = d->current;
	bool previousDetached = d->currentDetached;
	d->current = message;
	d->currentDetached = false;
	looper->DispatchMessage(message, handler);
	*detached = d->currentDetached;
	d->current = previous;
	d->currentDetached = previousDetached;
	return true;
}

// Says why the loop ended, because that decides who deletes the looper. The looper lock is taken
// here and still held on return; the caller releases it or deletes the looper under it.
BLooperData::LoopEnd BLooperData::RunLoop()
{
	BLooper* looper = core->looper;
	kit::core_lock(core, B_INFINITE_TIMEOUT);
	for (;;) {
		{
			std::lock_guard<std::mutex> guard(core->mutex);
			// Looked at before quitInLoop: if both are set, another thread is about to join this
			// one and delete the looper, so this thread must not do it as well.
			if (core->quitAsked)
				return kQuitAsked;
			if (core->quitInLoop)
				return kQuitInLoop;
		}
		bigtime_t timeout = looper->_IdleTimeout();

		// Wait for the next message without holding the looper lock.
		int32 held = kit::core_release_all(core);
		BMessage* message = NULL;
		bool quit;
		{
			std::unique_lock<std::mutex> guard(core->mutex);
			auto ready = [&] { return !core->queue.empty() || core->quitAsked; };
			// A timeout of zero or less does not wait at all: a queued message is still taken,
			// otherwise _Idle() runs at once. A BApplication whose pulse is due in 200000
			// microseconds waits at most that long.
			if (timeout == B_INFINITE_TIMEOUT)
				core->queueMoved.wait(guard, ready);
			else if (timeout > 0)
				core->queueMoved.wait_for(guard, std::chrono::microseconds(timeout), ready);
			quit = core->quitAsked;
			if (!quit && !core->queue.empty()) {
				message = core->queue.front();
				core->queue.pop_front();
			}
		}
		// Another thread may hold the looper lock here, so the message can be out of the queue for
		// a while before it is dispatched.
		kit::core_relock(core, held);
		if (!quit) {
			// A Quit() from another thread may have come while we waited
			// for the lock; the message then stays for the destructor.
			std::lock_guard<std::mutex> guard(core->mutex);
			if (core->quitAsked) {
				quit = true;
				// Put back at the front to keep the order. Once the core is no longer alive, the
				// destructor has already emptied the queue and nobody would delete the message
				// there, so it is deleted below.
				if (message != NULL && core->alive) {
					core->queue.push_front(message);
					message = NULL;
				}
			}
		}
		if (quit) {
			delete message;
			return kQuitAsked;
		}

		if (message == NULL) {
			looper->_Idle();
			continue;
		}
		bool detached;
		bool handled = dispatch(this, message, &detached);
		bool quitting;
		{
			std::lock_guard<std::mutex> guard(core->mutex);
			// Read after the dispatch, since the handler may have called Quit(). The hook is then
			// skipped, and the next turn of the loop returns.
			quitting = core->quitInLoop;
		}
		if (!quitting)
			looper->_AfterDispatch();
		// A detached message belongs to whoever detached it and may be deleted already, so it is
		// not touched. One whose target was gone is finished as not handled.
		if (!detached) {
			BMessageData::Of(message)->Finish(handled);
			delete message;
		}
	}
}

// The promise lives on the stack of Run(), which waits for it; it must not be used after its value
// is set. The core is taken by value, so it survives the deletion of the looper below.
void BLooperData::ThreadMain(kit::CoreRef core, std::promise<thread_id>* started)
{
	kit::SignalStack signalStack;
	thread_id me = kit::current_thread();
	{
		std::lock_guard<std::mutex> guard(core->mutex);
		core->thread = me;
	}
	BLooper* looper = core->looper;
	if (looper->Name() != NULL) {
		// Linux takes thread names of at most 15 characters and a closing null, so
		// "window_controller" becomes "window_controll". strncpy() does not end a name it cuts,
		// hence the next line but one.
		char name[16];
		strncpy(name, looper->Name(), sizeof(name) - 1);
		name[sizeof(name) - 1] = '\0';
		pthread_setname_np(pthread_self(), name);
	}
	started->set_value(me);

	BLooperData* d = BLooperData::Of(looper);
	BLooperData::LoopEnd end = d->RunLoop();
	// Called with the looper lock still held and the looper still whole.
	looper->_LoopEnded();
	if (end == BLooperData::kQuitInLoop) {
		// Quit() in our own thread: we delete the looper, and nobody joins us.
		d->thread.detach();
		{
			std::lock_guard<std::mutex> guard(core->mutex);
			core->running = false;
			core->loopEnded.notify_all();
		}
		// The thread was detached first, so the destructor finds nothing to join and does not wait
		// for itself.
		delete looper;
		return;
	}
	// Quit() from another thread: that thread joins us and deletes the looper.
	kit::core_release_all(core);
	std::lock_guard<std::mutex> guard(core->mutex);
	core->running = false;
	core->loopEnded.notify_all();
}

// #pragma mark - BLooper

BLooper::BLooper(const char* name, int32 /*priority*/, int32 /*portCapacity*/)
	: BHandler(name), fLooperData(new BLooperData)
{
	// The looper's token is the one it got as a handler, so the same number names it in both
	// roles.
	kit::CoreRef core = std::make_shared<kit::LooperCore>();
	core->looper = this;
	core->token = kit::HandlerAccess::Token(this);
	// As on the platform, a new looper is locked by the thread that made it.
	core->owner = kit::current_thread();
	// This hold is the one Run() gives up for the caller.
	core->count = 1;
	fLooperData->core = core;
	kit::register_looper(core->token, core);
	// The looper is the first entry of its own handler list, so HandlerAt(0) returns it, and
	// RemoveHandler() refuses to take it out.
	AddHandler(this);
}

BLooper::~BLooper()
{
	BLooperData* d = fLooperData;
	kit::CoreRef core = d->core;
	std::deque<BMessage*> pending;
	{
		// The flags change and the queue is emptied in one step, so the loop cannot take another
		// message in between. Threads waiting for the queue or the lock are woken to see that the
		// core is dead. The messages are deleted later, with the mutex free.
		std::lock_guard<std::mutex> guard(core->mutex);
		core->quitAsked = true;
		core->alive = false;
		pending.swap(core->queue);
		core->queueMoved.notify_all();
		core->lockFree.notify_all();
	}
	if (d->thread.joinable()) {
		// Deleting a running looper directly is a fault; stop its thread at
		// least, so that it does not outlive the object.
		if (d->thread.get_id() == std::this_thread::get_id())
			d->thread.detach();
		else {
			// The loop needs the looper lock to come back from its wait, so joining while holding
			// it would never end.
			kit::core_release_all(core);
			d->thread.join();
		}
	}
	kit::unregister_looper(core->token);
	// Handlers are let go, not deleted; they belong to whoever added them. A chain that leads to
	// this looper is cut, so that it does not point to a deleted object.
	for (BHandler* handler : d->handlers) {
		kit::HandlerAccess::SetLooper(handler, NULL);
		kit::set_handler_looper(kit::HandlerAccess::Token(handler), -1);
		if (handler != this && handler->NextHandler() == this)
			handler->SetNextHandler(NULL);
	}
	for (BMessage* message : pending)
		delete message;
	delete d;
	fLooperData = NULL;
}

BArchivable* BLooper::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BLooper"))
		return NULL;
	const char* name = NULL;
	// The field BHandler::Archive() writes. Without it the name stays NULL; handlers are not
	// restored.
	archive->FindString("_name", &name);
	return new BLooper(name);
}

status_t BLooper::Archive(BMessage* into, bool deep) const
{
	return BHandler::Archive(into, deep);
}

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message)
{
	if (message == NULL)
		return B_BAD_VALUE;
	kit::CoreRef core = fLooperData->core;
	// Addressed to the looper itself, not to its preferred handler, so that B_QUIT_REQUESTED
	// posted this way reaches the special case in DispatchMessage().
	return kit::post_copy(core, message, core->token, NULL, NULL, NULL);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (message == NULL)
		return B_BAD_VALUE;
	// Unlike the form without a handler, NULL means the preferred handler here. If that is not the
	// looper, B_QUIT_REQUESTED arrives there as an ordinary message.
	int32 target = KIT_PREFERRED_TOKEN;
	if (handler != NULL) {
		if (handler->Looper() != this)
			return B_MISMATCHED_VALUES;
		target = kit::HandlerAccess::Token(handler);
	}
	return kit::post_copy(fLooperData->core, message, target, replyTo, NULL, NULL);
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == NULL || handler == NULL)
		return;
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		bool quit = QuitRequested();
		// The answer goes out before Quit(), which can delete the looper if its thread was never
		// started.
		if (message->IsSourceWaiting()) {
			BMessage reply(B_REPLY);
			reply.AddBool("result", quit);
			message->SendReply(&reply);
		}
		if (quit)
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const
{
	return fLooperData->current;
}

// Hands the message to the caller, who must delete it. A second call during the same dispatch
// returns NULL.
BMessage* BLooper::DetachCurrentMessage()
{
	BMessage* message = fLooperData->current;
	if (message != NULL) {
		fLooperData->current = NULL;
		fLooperData->currentDetached = true;
	}
	return message;
}

void BLooper::AddHandler(BHandler* handler)
{
	// A handler of another looper is ignored without an error; it has to be removed there first.
	if (handler == NULL || handler->Looper() != NULL)
		return;
	BLooperData* d = fLooperData;
	d->handlers.push_back(handler);
	kit::HandlerAccess::SetLooper(handler, this);
	kit::set_handler_looper(kit::HandlerAccess::Token(handler), d->core->token);
	// Messages the handler does not understand go on to the looper, unless a next handler was
	// already set.
	if (handler != this && handler->NextHandler() == NULL)
		handler->SetNextHandler(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == NULL || handler == this || handler->Looper() != this)
		return false;
	BLooperData* d = fLooperData;
	auto it = std::find(d->handlers.begin(), d->handlers.end(), handler);
	if (it == d->handlers.end())
		return false;
	d->handlers.erase(it);
	kit::HandlerAccess::SetLooper(handler, NULL);
	kit::set_handler_looper(kit::HandlerAccess::Token(handler), -1);
	// dispatch() uses this pointer without looking it up, so it must not outlast the handler's
	// stay.
	if (d->preferred == handler)
		d->preferred = NULL;
	if (handler->NextHandler() == this)
		handler->SetNextHandler(NULL);
	return true;
}

int32 BLooper::CountHandlers() const
{
	return (int32)fLooperData->handlers.size();
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || (size_t)index >= fLooperData->handlers.size())
		return NULL;
	return fLooperData->handlers[(size_t)index];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	const std::vector<BHandler*>& handlers = fLooperData->handlers;
	auto it = std::find(handlers.begin(), handlers.end(), handler);
	return it == handlers.end() ? -1 : (int32)(it - handlers.begin());
}

BHandler* BLooper::PreferredHandler() const
{
	return fLooperData->preferred;
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	// A handler of another looper leaves the setting as it is; NULL clears it.
	if (handler != NULL && handler->Looper() != this)
		return;
	fLooperData->preferred = handler;
}

thread_id BLooper::Run()
{
	BLooperData* d = fLooperData;
	kit::CoreRef core = d->core;
	// Never reset after a successful start, so a looper runs only once.
	if (d->threadStarted)
		return B_BAD_THREAD_STATE;
	// Hold the lock while starting, so that the loop cannot begin before
	// the thread object is in place.
	bool callerHeld = IsLocked();
	// After construction the count is 1 and this makes it 2; the two unlocks at the end bring it
	// to 0, and the loop can begin.
	kit::core_lock(core, B_INFINITE_TIMEOUT);
	d->threadStarted = true;
	{
		std::lock_guard<std::mutex> guard(core->mutex);
		core->running = true;
	}
	std::promise<thread_id> started;
	std::future<thread_id> startedId = started.get_future();
	try {
		d->thread = std::thread(BLooperData::ThreadMain, core, &started);
	} catch (const std::system_error&) {
		d->threadStarted = false;
		{
			std::lock_guard<std::mutex> guard(core->mutex);
			core->running = false;
		}
		// Only the hold taken here is given back, so after a failure the caller still has the lock
		// it came with.
		kit::core_unlock(core);
		return B_NO_MORE_THREADS;
	}
	// Cannot hang on the lock held here, because the new thread sends its id before it asks for
	// the looper lock.
	thread_id thread = startedId.get();
	kit::core_unlock(core);
	if (callerHeld)
		kit::core_unlock(core);
	return thread;
}

void BLooper::Quit()
{
	BLooperData* d = fLooperData;
	kit::CoreRef core = d->core;
	// With no thread to end, the looper is deleted right here, so it must come from new and the
	// caller must not use it afterwards.
	if (!d->threadStarted) {
		delete this;
		return;
	}
	{
		std::lock_guard<std::mutex> guard(core->mutex);
		if (core->thread == kit::current_thread()) {
			// The loop ends after the current message; its thread deletes us.
			core->quitInLoop = true;
			return;
		}
		core->quitAsked = true;
		core->queueMoved.notify_all();
	}
	// Nested holds go too, since the loop thread needs the lock to reach its end.
	kit::core_release_all(core);
	if (d->thread.joinable())
		d->thread.join();
	// Delete with the lock held, so that no other thread is inside.
	kit::core_lock(core, B_INFINITE_TIMEOUT);
	delete this;
}

bool BLooper::QuitRequested()
{
	return true;
}

bool BLooper::Lock()
{
	return kit::core_lock(fLooperData->core, B_INFINITE_TIMEOUT) == B_OK;
}

void BLooper::Unlock()
{
	kit::core_unlock(fLooperData->core);
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	return kit::core_lock(fLooperData->core, timeout);
}

bool BLooper::IsLocked() const
{
	// True only for the calling thread's own hold, not when some other thread has the lock.
	kit::LooperCore* core = fLooperData->core.get();
	std::lock_guard<std::mutex> guard(core->mutex);
	return core->owner == kit::current_thread();
}

thread_id BLooper::LockingThread() const
{
	kit::LooperCore* core = fLooperData->core.get();
	std::lock_guard<std::mutex> guard(core->mutex);
	return core->owner;
}

int32 BLooper::CountLocks() const
{
	kit::LooperCore* core = fLooperData->core.get();
	std::lock_guard<std::mutex> guard(core->mutex);
	return core->count;
}

thread_id BLooper::Thread() const
{
	kit::LooperCore* core = fLooperData->core.get();
	std::lock_guard<std::mutex> guard(core->mutex);
	return core->thread;
}

bigtime_t BLooper::_IdleTimeout()
{
	// A plain looper waits without limit and so has no idle turns; BApplication returns the time
	// to its next pulse instead.
	return B_INFINITE_TIMEOUT;
}

void BLooper::_Idle()
{
}

void BLooper::_AfterDispatch()
{
}

void BLooper::_LoopEnded()
{
}

// #pragma mark - observation (kit/Observe.h)

status_t kit_looper_post_and_wait(BLooper* looper, const BMessage* message, BHandler* handler,
	bigtime_t timeout)
{
	if (looper == NULL || message == NULL)
		return B_BAD_VALUE;
	kit::CoreRef core = BLooperData::Of(looper)->core;
	// Without a handler the looper itself is the target, not the preferred handler.
	int32 target = core->token;
	if (handler != NULL) {
		if (handler->Looper() != looper)
			return B_MISMATCHED_VALUES;
		target = kit::HandlerAccess::Token(handler);
	}
	{
		std::lock_guard<std::mutex> guard(core->mutex);
		if (!core->alive || !core->running)
			return B_NO_INIT;
		thread_id me = kit::current_thread();
		// The loop could not dispatch while its own thread, or the holder of its lock, sat waiting
		// here.
		if (core->thread == me || core->owner == me)
			return B_WOULD_BLOCK;
	}
	auto completion = std::make_shared<kit::Completion>();
	status_t status = kit::post_copy(core, message, target, NULL, NULL, completion);
	if (status != B_OK)
		return status;
	std::unique_lock<std::mutex> guard(completion->lock);
	auto finished = [&] { return completion->finished; };
	// After a timeout the message stays queued and may still be dispatched; the completion is
	// shared, so it outlives this call.
	if (timeout == B_INFINITE_TIMEOUT)
		completion->done.wait(guard, finished);
	else if (!completion->done.wait_for(guard, std::chrono::microseconds(timeout > 0 ? timeout : 0),
				 finished))
		return B_TIMED_OUT;
	return completion->handled ? B_OK : B_CANCELED;
}

status_t kit_looper_wait_queued(BLooper* looper, int32 count, bigtime_t timeout)
{
	if (looper == NULL)
		return B_BAD_VALUE;
	kit::CoreRef core = BLooperData::Of(looper)->core;
	std::unique_lock<std::mutex> guard(core->mutex);
	// The message being dispatched has left the queue and does not count: with one in dispatch and
	// one queued, a count of 2 still waits. A count of zero or less returns at once.
	auto queued = [&] { return core->queue.size() >= (size_t)max_c(count, 0); };
	if (timeout == B_INFINITE_TIMEOUT)
		core->queueMoved.wait(guard, queued);
	else if (!core->queueMoved.wait_for(guard, std::chrono::microseconds(max_c(timeout, 0)),
				 queued))
		return B_TIMED_OUT;
	return B_OK;
}
