#include "app/LooperPrivate.h"
#include "app/MessagePrivate.h"

#include <AppDefs.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include <stdlib.h>
#include <string.h>

#define KIT_HANDLER_NAME_FIELD "_name"

BHandler::BHandler(const char* name)
	: fName(name != NULL ? strdup(name) : NULL), fLooper(NULL), fNextHandler(NULL),
	  fToken(kit::register_handler(this))
{
}

BHandler::BHandler(BMessage* archive)
	: BArchivable(archive), fName(NULL), fLooper(NULL), fNextHandler(NULL),
	  fToken(kit::register_handler(this))
{
	const char* name;
	if (archive != NULL && archive->FindString(KIT_HANDLER_NAME_FIELD, &name) == B_OK)
		fName = strdup(name);
}

BHandler::~BHandler()
{
	// A handler deleted while it still belongs to a looper leaves it first,
	// so that nothing is dispatched to it afterwards.
	if (fLooper != NULL && fLooper != this)
		fLooper->RemoveHandler(this);
	kit::unregister_handler(fToken);
	free(fName);
}

BArchivable* BHandler::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BHandler"))
		return NULL;
	return new BHandler(archive);
}

status_t BHandler::Archive(BMessage* into, bool deep) const
{
	status_t status = BArchivable::Archive(into, deep);
	if (status == B_OK && fName != NULL)
		status = into->AddString(KIT_HANDLER_NAME_FIELD, fName);
	return status;
}

void BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler != NULL && fNextHandler != this) {
		fNextHandler->MessageReceived(message);
		return;
	}
	// The end of the chain: a sender waiting for an answer learns that
	// nobody understood.
	if (message != NULL && message->IsSourceWaiting()) {
		BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
		message->SendReply(&reply);
	}
}

BLooper* BHandler::Looper() const
{
	return fLooper;
}

void BHandler::SetName(const char* name)
{
	free(fName);
	fName = name != NULL ? strdup(name) : NULL;
}

const char* BHandler::Name() const
{
	return fName;
}

void BHandler::SetNextHandler(BHandler* handler)
{
	if (handler == this)
		return;
	fNextHandler = handler;
}

BHandler* BHandler::NextHandler() const
{
	return fNextHandler;
}

bool BHandler::LockLooper()
{
	return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	// The looper may be deleted by another thread meanwhile: go through the
	// registry, and check after locking that this handler is still in it.
	int32 looperToken = kit::handler_looper(fToken);
	if (looperToken < 0)
		return B_BAD_VALUE;
	kit::CoreRef core;
	if (kit::resolve_target(looperToken, fToken, &core, NULL) != B_OK)
		return B_BAD_VALUE;
	status_t status = kit::core_lock(core, timeout);
	if (status != B_OK)
		return status;
	if (kit::resolve_target(looperToken, fToken, NULL, NULL) != B_OK) {
		kit::core_unlock(core);
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}

void BHandler::UnlockLooper()
{
	if (fLooper != NULL)
		fLooper->Unlock();
}

namespace {
struct RegisterHandler {
	RegisterHandler() { register_instantiation_func("BHandler", BHandler::Instantiate); }
} sRegisterHandler;
} // namespace
