/*
 * Gives part views their default hooks, which do nothing or return fixed answers until a subclass
 * overrides them, and keeps the message state, the owning add-on and a bounded copy of the host
 * path.
 */
#include "htmlview/OrvetAddOnView.h"

#include "utils/copy_bounded.h"

OrvetAddOnView::OrvetAddOnView(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
	const char* hostPath)
	: BView(frame, name, resizingMode, flags), fMessageState(0), fAddOnOwner(NULL)
{
	// The host promises at most 1024 bytes; a longer text is cut, not
	// copied past the member.
	copy_bounded(fHostPath, hostPath, sizeof(fHostPath));
}

OrvetAddOnView::~OrvetAddOnView()
{
}

void OrvetAddOnView::ReloadConfiguration()
{
}

bool OrvetAddOnView::GetReplyData(char**, int32*)
{
	return false;
}

bool OrvetAddOnView::SetDataFromReply(char*, int32)
{
	return false;
}

int32 OrvetAddOnView::MessageState()
{
	return fMessageState;
}

void OrvetAddOnView::SetMessageState(int32 state)
{
	fMessageState = state;
}

const char* OrvetAddOnView::Charset(int32)
{
	// The same answer for every part index; HTMLView does not override it.
	return "ISO-8859-1";
}

AddOn* OrvetAddOnView::AddOnOwner()
{
	return fAddOnOwner;
}

void OrvetAddOnView::SetAddOnOwner(AddOn* owner)
{
	// Only the pointer is kept; the destructor does not delete the owner.
	fAddOnOwner = owner;
}

int32 OrvetAddOnView::PrintHeight(BPrintJob*)
{
	return 0;
}

bool OrvetAddOnView::PrintToRect(BPrintJob*, BRect*, BPoint*)
{
	return true;
}
