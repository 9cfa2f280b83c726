// A thread with a message queue and a lock.
#ifndef _LOOPER_H
#define _LOOPER_H

#include <Handler.h>
#include <OS.h>

class BLooperData;

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

class BLooper : public BHandler {
public:
	BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
		int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	// Loopers are ended with Quit(), which deletes them; deleting a running
	// looper directly is a fault, as on the platform.
	virtual ~BLooper();

	static BArchivable* Instantiate(BMessage* archive);
	virtual status_t Archive(BMessage* into, bool deep = true) const;

	// Queues a copy of the message; the caller keeps the original.
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = NULL);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = NULL);

	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message);
	BMessage* CurrentMessage() const;
	BMessage* DetachCurrentMessage();

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	BHandler* PreferredHandler() const;
	void SetPreferredHandler(BHandler* handler);

	// Starts the looper's thread (the looper must be locked by the caller,
	// as after construction) and unlocks it.
	virtual thread_id Run();
	// Called with the looper locked: stops the loop and deletes the looper.
	// From another thread it waits until the looper's thread has ended.
	virtual void Quit();
	virtual bool QuitRequested();

	// Recursive per-thread lock.
	bool Lock();
	void Unlock();
	status_t LockWithTimeout(bigtime_t timeout);
	bool IsLocked() const;
	thread_id LockingThread() const;
	int32 CountLocks() const;
	thread_id Thread() const;

protected:
	// Hooks for subclasses (windows, the application) that need work done in
	// the looper's thread between messages. All run in that thread with the
	// looper locked.
	//
	// Called before each wait for the next message: how long to wait, in
	// microseconds (B_INFINITE_TIMEOUT, the default, waits until a message
	// comes; 0 or less does not wait).
	virtual bigtime_t _IdleTimeout();
	// Called when that wait ended without a message.
	virtual void _Idle();
	// Called after each message has been dispatched, unless the looper is
	// quitting; a message posted and waited for (kit_looper_post_and_wait)
	// counts as handled only after this pass.
	virtual void _AfterDispatch();
	// Called once when the loop has ended for good, before the looper is
	// deleted; not called for a looper that never ran.
	virtual void _LoopEnded();

	friend class BLooperData;
	BLooperData* fLooperData;
};

#endif
