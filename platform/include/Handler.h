// A target of messages inside a looper.
#ifndef _HANDLER_H
#define _HANDLER_H

#include <Archivable.h>

class BLooper;
class BMessage;
namespace kit {
struct HandlerAccess;
}

class BHandler : public BArchivable {
public:
	BHandler(const char* name = NULL);
	BHandler(BMessage* archive);
	virtual ~BHandler();

	static BArchivable* Instantiate(BMessage* archive);
	virtual status_t Archive(BMessage* into, bool deep = true) const;

	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const;
	void SetName(const char* name);
	const char* Name() const;
	virtual void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const;

	// The lock is the looper's and nests per thread, so match each successful lock with one
	// UnlockLooper().
	bool LockLooper();
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

private:
	// Besides this class, just these two friends can set the private fields; no public method here
	// assigns fLooper or fToken, and Looper() merely reads.
	friend class BLooper;
	friend struct kit::HandlerAccess;
	char* fName;
	BLooper* fLooper;
	BHandler* fNextHandler;
	int32 fToken;
};

#endif
