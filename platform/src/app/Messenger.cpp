// Messengers, and the reply side of messages that travel through them.
#include "app/AppRegistry.h"
#include "app/LooperPrivate.h"
#include "app/MessagePrivate.h"
#include "app/RemoteMessaging.h"

#include <AppDefs.h>
#include <Application.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <vector>

// Implements messengers, which hold two tokens and a team number rather than pointers, so that a
// target is looked up afresh at each use. A send goes one of two ways: to another team through
// remote_send, or into a local looper's queue through post_copy after resolve_target has found the
// looper's core. The send that waits for an answer shares a ReplySlot with the delivered message;
// SendReply fills that slot and wakes the waiter. Without a slot, SendReply sends an ordinary
// message to whatever ReturnAddress works out from the delivery state.
struct kit::MessengerAccess {
	static BMessenger Make(int32 looperToken, int32 handlerToken)
	{
		BMessenger messenger;
		messenger.fLooperToken = looperToken;
		messenger.fHandlerToken = handlerToken;
		messenger.fTeam = getpid();
		return messenger;
	}
	// Another program's application: only the team is kept, and its
	// registration is looked up at every send.
	static BMessenger MakeRemote(team_id team)
	{
		BMessenger messenger;
		messenger.fTeam = team;
		return messenger;
	}
	// An unset messenger has team -1 and so doesn't count as remote; it takes the local path with
	// KIT_NO_TOKEN in both tokens.
	static bool IsRemote(const BMessenger& m) { return m.fTeam >= 0 && m.fTeam != getpid(); }
	static int32 LooperToken(const BMessenger& m) { return m.fLooperToken; }
	static int32 HandlerToken(const BMessenger& m) { return m.fHandlerToken; }
};

BMessenger::BMessenger() : fLooperToken(KIT_NO_TOKEN), fHandlerToken(KIT_NO_TOKEN), fTeam(-1)
{
}

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
	: fLooperToken(KIT_NO_TOKEN), fHandlerToken(KIT_NO_TOKEN), fTeam(-1)
{
	status_t status = B_OK;
	if (handler == NULL && looper == NULL)
		status = B_BAD_VALUE;
	else if (handler != NULL) {
		// A handler must already belong to a looper, and a looper given along with it must be that
		// same one; otherwise the tokens and team stay unset.
		BLooper* owner = handler->Looper();
		if (owner == NULL || (looper != NULL && looper != owner))
			status = B_MISMATCHED_VALUES;
		else {
			fLooperToken = kit::HandlerAccess::Token(owner);
			fHandlerToken = kit::HandlerAccess::Token(handler);
		}
	} else {
		fLooperToken = kit::HandlerAccess::Token(looper);
		fHandlerToken = KIT_PREFERRED_TOKEN;
	}
	if (status == B_OK)
		fTeam = getpid();
	if (result != NULL)
		*result = status;
}

// A team, when given, decides the target and the signature is only compared with its record. With
// a signature alone, the first match in the list of running applications is taken. Signatures
// compare without regard to case.
BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
	: fLooperToken(KIT_NO_TOKEN), fHandlerToken(KIT_NO_TOKEN), fTeam(-1)
{
	status_t status = B_OK;
	kit::AppRecord found;
	if (signature == NULL && team < 0)
		status = B_BAD_VALUE;
	else if (signature != NULL && !kit::valid_signature(signature))
		status = B_BAD_TYPE;
	else if (team >= 0) {
		status = kit::find_app(team, &found);
		if (status == B_OK && signature != NULL
			&& strcasecmp(found.signature.c_str(), signature) != 0)
			status = B_MISMATCHED_VALUES;
	} else {
		std::vector<kit::AppRecord> running;
		status = kit::list_apps(&running);
		if (status == B_OK) {
			// Stands as the result when the loop finds no match.
			status = B_BAD_TEAM_ID;
			for (const kit::AppRecord& record : running) {
				if (strcasecmp(record.signature.c_str(), signature) == 0) {
					found = record;
					status = B_OK;
					break;
				}
			}
		}
	}
	if (status == B_OK) {
		// Our own team needs the real tokens held by be_app_messenger: MakeRemote leaves them
		// unset, and IsRemote would then send the messenger down the local path without a target.
		if (found.team == getpid() && be_app != NULL)
			*this = be_app_messenger;
		else if (found.team == getpid())
			status = B_BAD_TEAM_ID; // registered, but the application is gone
		else
			*this = kit::MessengerAccess::MakeRemote(found.team);
	}
	if (result != NULL)
		*result = status;
}

BMessenger::BMessenger(const BMessenger& other)
	: fLooperToken(other.fLooperToken), fHandlerToken(other.fHandlerToken), fTeam(other.fTeam)
{
}

BMessenger::~BMessenger()
{
}

BMessenger& BMessenger::operator=(const BMessenger& other)
{
	fLooperToken = other.fLooperToken;
	fHandlerToken = other.fHandlerToken;
	fTeam = other.fTeam;
	return *this;
}

bool BMessenger::operator==(const BMessenger& other) const
{
	// Compares the stored numbers, not what they resolve to: a messenger made from a looper alone
	// holds KIT_PREFERRED_TOKEN and differs from one made for a particular handler of that looper.
	return fLooperToken == other.fLooperToken && fHandlerToken == other.fHandlerToken
		&& fTeam == other.fTeam;
}

bool BMessenger::IsValid() const
{
	if (kit::MessengerAccess::IsRemote(*this)) {
		kit::AppRecord record;
		return kit::find_app(fTeam, &record) == B_OK;
	}
	kit::CoreRef core;
	if (kit::resolve_target(fLooperToken, fHandlerToken, &core, NULL) != B_OK)
		return false;
	// The alive flag is read under the core's mutex; the answer can be out of date as soon as the
	// guard is released.
	std::lock_guard<std::mutex> guard(core->mutex);
	return core->alive;
}

bool BMessenger::IsTargetLocal() const
{
	return fTeam == getpid();
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	kit::CoreRef core;
	BHandler* handler = NULL;
	if (kit::resolve_target(fLooperToken, fHandlerToken, &core, &handler) != B_OK) {
		if (looper != NULL)
			*looper = NULL;
		return NULL;
	}
	if (looper != NULL)
		*looper = core->looper;
	return handler;
}

bool BMessenger::LockTarget() const
{
	kit::CoreRef core;
	if (kit::resolve_target(fLooperToken, fHandlerToken, &core, NULL) != B_OK)
		return false;
	if (kit::core_lock(core, B_INFINITE_TIMEOUT) != B_OK)
		return false;
	// The target may have gone while we waited for the lock, so it is resolved again now that the
	// lock is held. On failure the lock must be given back, since the caller unlocks only after
	// true.
	if (kit::resolve_target(fLooperToken, fHandlerToken, NULL, NULL) != B_OK) {
		kit::core_unlock(core);
		return false;
	}
	return true;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
	// Within the program the queue has no bound, so delivery never waits and
	// the time-out has nothing to limit.
	if (message == NULL)
		return B_BAD_VALUE;
	// The reply handler isn't passed to another program; replies from there go to this team's
	// application, as ReturnAddress decides on the receiving side.
	if (kit::MessengerAccess::IsRemote(*this))
		return kit::remote_send(fTeam, message, timeout, NULL, 0);
	kit::CoreRef core;
	status_t status = kit::resolve_target(fLooperToken, fHandlerToken, &core, NULL);
	if (status != B_OK)
		return status;
	return kit::post_copy(core, message, fHandlerToken, replyTo, NULL, NULL);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
	bigtime_t replyTimeout) const
{
	if (message == NULL || reply == NULL)
		return B_BAD_VALUE;
	if (kit::MessengerAccess::IsRemote(*this))
		return kit::remote_send(fTeam, message, deliveryTimeout, reply, replyTimeout);
	kit::CoreRef core;
	status_t status = kit::resolve_target(fLooperToken, fHandlerToken, &core, NULL);
	if (status != B_OK)
		return status;
	{
		// Waiting on our own loop, or on a loop that needs a lock we hold,
		// would never end.
		std::lock_guard<std::mutex> guard(core->mutex);
		thread_id me = kit::current_thread();
		if (core->thread == me || core->owner == me)
			return B_WOULD_BLOCK;
	}
	// Shared ownership lets this call return on a time-out while the delivered message can still
	// write a late reply into the slot.
	auto slot = std::make_shared<kit::ReplySlot>();
	status = kit::post_copy(core, message, fHandlerToken, NULL, slot, NULL);
	if (status != B_OK)
		return status;
	std::unique_lock<std::mutex> guard(slot->lock);
	// Testing the flag covers both a reply that came before the wait began and a wake-up without
	// one.
	auto replied = [&] { return slot->replied; };
	// An infinite wait has its own branch because wait_for would add the huge value to the current
	// time. Negative time-outs count as 0: with -5, the flag is checked once and B_TIMED_OUT
	// returned unless the reply is already there.
	if (replyTimeout == B_INFINITE_TIMEOUT)
		slot->done.wait(guard, replied);
	else if (!slot->done.wait_for(guard,
				 std::chrono::microseconds(replyTimeout > 0 ? replyTimeout : 0), replied))
		return B_TIMED_OUT;
	*reply = slot->reply;
	// Delivery state isn't copied with a message, so the reply tokens are carried over by hand;
	// with delivered set as well, the caller can answer the reply in turn.
	BMessageData* from = BMessageData::Of(&slot->reply);
	BMessageData* to = BMessageData::Of(reply);
	to->replyLooperToken = from->replyLooperToken;
	to->replyHandlerToken = from->replyHandlerToken;
	to->delivered = true;
	return B_OK;
}

// #pragma mark - replies

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
	BMessage reply(command);
	return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
	if (reply == NULL)
		return B_BAD_VALUE;
	// A waiting sender takes exactly one reply, through the slot; the time-out plays no part on
	// this path.
	if (fData->replySlot) {
		if (fData->replySent)
			return B_DUPLICATE_REPLY;
		std::lock_guard<std::mutex> guard(fData->replySlot->lock);
		kit::ReplySlot* slot = fData->replySlot.get();
		slot->reply = *reply;
		BMessageData* answer = BMessageData::Of(&slot->reply);
		// Without a handler that has a looper the tokens stay unset, and ReturnAddress on the
		// reply falls back to the sender's application.
		if (replyTo != NULL && replyTo->Looper() != NULL) {
			answer->replyLooperToken = kit::HandlerAccess::Token(replyTo->Looper());
			answer->replyHandlerToken = kit::HandlerAccess::Token(replyTo);
		}
		slot->replied = true;
		slot->done.notify_all();
		// Does nothing for a local sender. For a remote one it writes the frame while the slot's
		// lock is still held, which can take up to kReplyWriteLimit.
		kit::remote_answer(slot);
		fData->replySent = true;
		return B_OK;
	}
	BMessenger to = ReturnAddress();
	if (!to.IsValid())
		return B_BAD_REPLY;
	return to.SendMessage(reply, replyTo, timeout);
}

bool BMessage::IsSourceWaiting() const
{
	// A sender whose wait has timed out still counts as waiting, because the slot stays with the
	// message until a reply is sent.
	return fData->replySlot && !fData->replySent;
}

bool BMessage::IsSourceRemote() const
{
	return fData->remote;
}

bool BMessage::WasDelivered() const
{
	return fData->delivered;
}

BMessenger BMessage::ReturnAddress() const
{
	// Tested first, since local tokens say nothing about a sender in another program. If that team
	// is no longer registered, the messenger returned is unset and SendReply gives B_BAD_REPLY.
	if (fData->remote) {
		// The sending program's application, when it has one.
		kit::AppRecord record;
		if (kit::find_app(fData->remoteTeam, &record) == B_OK)
			return kit::MessengerAccess::MakeRemote(fData->remoteTeam);
		return BMessenger();
	}
	if (fData->replyLooperToken != KIT_NO_TOKEN)
		return kit::MessengerAccess::Make(fData->replyLooperToken, fData->replyHandlerToken);
	// A message sent without a reply handler is answered to the application.
	if (fData->delivered && be_app != NULL)
		return be_app_messenger;
	return BMessenger();
}
