// An address of a handler in a looper, checked at every delivery.
#ifndef _MESSENGER_H
#define _MESSENGER_H

#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;
namespace kit {
struct MessengerAccess;
}

class BMessenger {
public:
	BMessenger();
	// Aims at the handler in its looper; with a null handler, at the looper's
	// preferred handler. A handler that belongs to no looper gives an
	// invalid messenger and B_MISMATCHED_VALUES (or B_BAD_HANDLER).
	BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
	// Aims at the running application with the signature (team -1: the
	// oldest one running), or at the team's application (null signature).
	// B_BAD_VALUE for neither, B_BAD_TYPE for a text that is not a
	// signature, B_BAD_TEAM_ID when no such application runs,
	// B_MISMATCHED_VALUES when the team runs another one. The target may be
	// this program's application or another program's.
	BMessenger(const char* signature, team_id team = -1, status_t* result = NULL);
	BMessenger(const BMessenger& other);
	~BMessenger();
	BMessenger& operator=(const BMessenger& other);
	bool operator==(const BMessenger& other) const;

	bool IsValid() const;
	bool IsTargetLocal() const;
	BHandler* Target(BLooper** looper) const;
	bool LockTarget() const;

	// Queues a copy of the message to the target's looper: B_BAD_PORT_ID when
	// the looper is gone, B_BAD_HANDLER when the handler is. Without a reply
	// message it never waits (the queue has no bound, so delivery never
	// blocks). With one it waits for the answer (B_NO_REPLY when nobody
	// answers, B_TIMED_OUT after the reply time-out), except from the target
	// looper's own thread or while holding its lock: B_WOULD_BLOCK.
	// To another program the message is flattened across its socket: the
	// delivery timeout bounds the whole send (B_TIMED_OUT, or B_WOULD_BLOCK
	// for a zero timeout, when the receiver does not take it in time), and
	// B_BAD_TEAM_ID tells that the application is no longer running. A reply
	// handler is not used across programs; the receiver answers to the
	// sending program's application.
	status_t SendMessage(uint32 command, BHandler* replyTo = NULL) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = NULL,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	status_t SendMessage(BMessage* message, BMessage* reply,
		bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
		bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

private:
	friend struct kit::MessengerAccess;
	int32 fLooperToken;
	int32 fHandlerToken;
	team_id fTeam;
};

#endif
