// The shelf's archive in its stream is one flattened message:
//
//   what        KIT_SHELF_ARCHIVE ('SHLF')
//   "replicant" B_MESSAGE_TYPE, one item per replicant, in shelf order:
//       "archive"  B_MESSAGE_TYPE  the replicant view's archive
//       "location" B_POINT_TYPE    its frame's left top in the container
//   "shelf_type" B_STRING_TYPE, when the shelf was given one
//
// A replicant whose archive cannot be instantiated (its class is not
// registered) is left out; so is anything else the stream holds.
#include <Shelf.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <DataIO.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include "interface/InterfacePrivate.h"
#include "app/MessagePrivate.h"

#define KIT_SHELF_ARCHIVE 0x53484c46 // 'SHLF'

namespace {

// One view on the shelf with the archive it was made from. The shelf owns the archive and deletes
// it in Forget(); the view is cleared away there too, unless someone else is already deleting it.
struct Replicant {
	BMessage* archive;
	BView* view;
	// Stays with the replicant while indexes shift after a deletion. Save() doesn't write it, so a
	// restored replicant gets a new one.
	uint32 uid;
	status_t status;
};

} // namespace

class BShelfData {
public:
	BShelf* shelf;
	// Not owned; it goes back to NULL when the container is deleted before the shelf.
	BView* container = NULL;
	// Not owned either: the shelf reads and writes it but doesn't delete it.
	BDataIO* stream = NULL;
	bool allowDrags = true;
	std::string type;
	bool dirty = false;
	std::vector<Replicant> replicants;
	uint32 nextUid = 1;

	static BShelfData* Of(BShelf* shelf) { return shelf->fShelfData; }

	void Restore();
	status_t Add(const BMessage* archive, const BPoint* location);
	void Forget(size_t index, bool deleteView);
};

// Fills the shelf from its stream. A missing, unreadable or foreign archive leaves it as it is,
// and the additions don't set the dirty flag, since they match what is already stored.
void BShelfData::Restore()
{
	BMessage stored;
	if (stream == NULL || stored.Unflatten(stream) != B_OK || stored.what != KIT_SHELF_ARCHIVE)
		return;
	BMessage entry;
	for (int32 i = 0; stored.FindMessage("replicant", i, &entry) == B_OK; i++) {
		BMessage archive;
		if (entry.FindMessage("archive", &archive) != B_OK)
			continue;
		BPoint location;
		bool located = entry.FindPoint("location", &location) == B_OK;
		// Without a stored location the view stays where its own archive puts it.
		Add(&archive, located ? &location : NULL);
	}
}

// Makes a view from a copy of the archive and puts it in the container. The dirty flag is left to
// the callers, because restoring must not set it while a drop or AddReplicant() must.
status_t BShelfData::Add(const BMessage* archive, const BPoint* location)
{
	if (container == NULL)
		return B_NO_INIT;
	BMessage* kept = new BMessage(*archive);
	BArchivable* object = instantiate_object(kept);
	BView* view = dynamic_cast<BView*>(object);
	// The archive may name a class that isn't a view, or none that can be made; the object,
	// possibly NULL, and the copy are both freed and the shelf is unchanged.
	if (view == NULL) {
		delete object;
		delete kept;
		return B_BAD_VALUE;
	}
	if (location != NULL)
		view->MoveTo(*location);
	// The entry and the link back to the shelf are in place before AddChild(), so hooks run by
	// attaching the view already find it as a replicant.
	Replicant replicant = {kept, view, nextUid++, B_OK};
	replicants.push_back(replicant);
	BViewData::Of(view)->replicantOf = shelf;
	container->AddChild(view);
	return B_OK;
}

void BShelfData::Forget(size_t index, bool deleteView)
{
	// Copied out first, because erase() destroys the element in the vector.
	Replicant replicant = replicants[index];
	replicants.erase(replicants.begin() + index);
	delete replicant.archive;
	if (replicant.view == NULL)
		return;
	// The link is cut before the view goes, so its removal can't lead back to an entry that is
	// already erased.
	BViewData::Of(replicant.view)->replicantOf = NULL;
	if (deleteView) {
		replicant.view->RemoveSelf();
		delete replicant.view;
	}
}

namespace kit {

void shelf_container_gone(BShelf* shelf)
{
	// From here on Add() returns B_NO_INIT and drops are declined; the replicant entries are kept.
	BShelfData::Of(shelf)->container = NULL;
}

void shelf_replicant_gone(BShelf* shelf, BView* view)
{
	// Someone else deletes the view (its container, most often): the shelf
	// lets go of it without counting that as a change to save.
	BShelfData* data = BShelfData::Of(shelf);
	for (size_t i = 0; i < data->replicants.size(); i++) {
		if (data->replicants[i].view == view) {
			data->Forget(i, false);
			return;
		}
	}
}

bool shelf_take_drop(BShelf* shelf, BMessage* message)
{
	BShelfData* data = BShelfData::Of(shelf);
	const char* className;
	// A "class" string is what marks a message as an archived object.
	if (data->container == NULL || message->FindString("class", &className) != B_OK)
		return false;

	// The drop fields describe this one drop and would otherwise be kept and saved with the
	// archive. Working on a copy also leaves the message whole for the container if the shelf
	// declines it.
	BMessage archive(*message);
	archive.RemoveName(KIT_DROP_POINT_FIELD);
	archive.RemoveName(KIT_DROP_OFFSET_FIELD);

	BPoint offset;
	// Goes from screen to container coordinates: a drop at (300, 200) with the window at (100,
	// 50), the container's origin at (20, 30) and an offset of (5, 5) puts the view at (175, 115).
	BPoint where = message->DropPoint(&offset);
	BWindow* window = data->container->Window();
	if (window != NULL)
		where -= window->Frame().LeftTop();
	where -= BViewData::Of(data->container)->WindowOrigin();
	where -= offset;
	if (data->Add(&archive, &where) != B_OK)
		return false;
	data->dirty = true;
	return true;
}

} // namespace kit

// #pragma mark - BShelf

BShelf::BShelf(BView* view, bool allowDrags, const char* shelfType)
	: BHandler(shelfType), fShelfData(new BShelfData)
{
	fShelfData->shelf = this;
	fShelfData->container = view;
	fShelfData->allowDrags = allowDrags;
	if (shelfType != NULL)
		fShelfData->type = shelfType;
	if (view != NULL)
		BViewData::Of(view)->containerOf = this;
}

BShelf::BShelf(BDataIO* stream, BView* view, bool allowDrags, const char* shelfType)
	: BShelf(view, allowDrags, shelfType)
{
	// The other constructor has already set the container, which Restore() needs because Add()
	// fails without one.
	fShelfData->stream = stream;
	fShelfData->Restore();
}

BShelf::~BShelf()
{
	BShelfData* data = fShelfData;
	// Saving comes first, as it archives the live views that the loop below deletes.
	if (data->dirty && data->stream != NULL)
		Save();
	while (!data->replicants.empty())
		data->Forget(data->replicants.size() - 1, true);
	// Another shelf may have taken over the container since; its link must stay.
	if (data->container != NULL && BViewData::Of(data->container)->containerOf == this)
		BViewData::Of(data->container)->containerOf = NULL;
	delete data;
	fShelfData = NULL;
}

void BShelf::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

status_t BShelf::SetSaveLocation(BDataIO* stream)
{
	fShelfData->stream = stream;
	return B_OK;
}

BDataIO* BShelf::SaveLocation(entry_ref* /*ref*/) const
{
	return fShelfData->stream;
}

// Writes the whole shelf as one message. The first error stops the work, and the dirty flag is
// cleared only after the stream took everything, so a failed save is tried again by the
// destructor.
status_t BShelf::Save()
{
	BShelfData* data = fShelfData;
	if (data->stream == NULL)
		return B_NO_INIT;
	BMessage stored(KIT_SHELF_ARCHIVE);
	status_t status = B_OK;
	if (!data->type.empty())
		status = stored.AddString("shelf_type", data->type.c_str());
	for (Replicant& replicant : data->replicants) {
		if (status != B_OK)
			break;
		BPoint location(0, 0);
		if (replicant.view != NULL) {
			// What the replicant is now, not what it was when it came in.
			BMessage fresh;
			// If the view can't be archived now, its previous archive is saved. Assigning into the
			// existing message keeps pointers from ReplicantAt() valid.
			if (replicant.view->Archive(&fresh, true) == B_OK)
				*replicant.archive = fresh;
			location = replicant.view->Frame().LeftTop();
		}
		BMessage entry;
		status = entry.AddMessage("archive", replicant.archive);
		if (status == B_OK)
			status = entry.AddPoint("location", location);
		if (status == B_OK)
			status = stored.AddMessage("replicant", &entry);
	}
	if (status == B_OK)
		status = stored.Flatten(data->stream);
	if (status == B_OK)
		data->dirty = false;
	return status;
}

void BShelf::SetDirty(bool state)
{
	fShelfData->dirty = state;
}

bool BShelf::IsDirty() const
{
	return fShelfData->dirty;
}

bool BShelf::AllowsDragging() const
{
	return fShelfData->allowDrags;
}

void BShelf::SetAllowsDragging(bool state)
{
	fShelfData->allowDrags = state;
}

status_t BShelf::AddReplicant(BMessage* archive, BPoint location)
{
	if (archive == NULL)
		return B_BAD_VALUE;
	// The archive is copied, so the caller still owns the one passed in.
	status_t status = fShelfData->Add(archive, &location);
	if (status == B_OK)
		fShelfData->dirty = true;
	return status;
}

status_t BShelf::DeleteReplicant(BView* replicant)
{
	int32 index = IndexOf(replicant);
	return index < 0 ? (status_t)B_BAD_VALUE : DeleteReplicant(index);
}

// Compares addresses, not contents: it takes the message ReplicantAt() returns, and the one given
// to AddReplicant() isn't found.
status_t BShelf::DeleteReplicant(BMessage* archive)
{
	int32 index = IndexOf(archive);
	return index < 0 ? (status_t)B_BAD_VALUE : DeleteReplicant(index);
}

status_t BShelf::DeleteReplicant(int32 index)
{
	if (index < 0 || index >= CountReplicants())
		return B_BAD_INDEX;
	// Deletes the view as well, and later replicants move down one index.
	fShelfData->Forget(index, true);
	fShelfData->dirty = true;
	return B_OK;
}

int32 BShelf::CountReplicants() const
{
	return (int32)fShelfData->replicants.size();
}

// The archive and view returned still belong to the shelf. Each out parameter may be NULL, and
// those given are filled in for a bad index too.
BMessage* BShelf::ReplicantAt(int32 index, BView** view, uint32* uid, status_t* error) const
{
	if (index < 0 || index >= CountReplicants()) {
		if (view != NULL)
			*view = NULL;
		if (uid != NULL)
			*uid = 0;
		if (error != NULL)
			*error = B_BAD_INDEX;
		return NULL;
	}
	const Replicant& replicant = fShelfData->replicants[index];
	if (view != NULL)
		*view = replicant.view;
	if (uid != NULL)
		*uid = replicant.uid;
	if (error != NULL)
		*error = replicant.status;
	return replicant.archive;
}

int32 BShelf::IndexOf(const BView* replicantView) const
{
	for (size_t i = 0; i < fShelfData->replicants.size(); i++) {
		// A NULL view is never a match, so it gives -1.
		if (replicantView != NULL && fShelfData->replicants[i].view == replicantView)
			return (int32)i;
	}
	return -1;
}

int32 BShelf::IndexOf(const BMessage* archive) const
{
	for (size_t i = 0; i < fShelfData->replicants.size(); i++) {
		if (archive != NULL && fShelfData->replicants[i].archive == archive)
			return (int32)i;
	}
	return -1;
}

int32 BShelf::IndexOf(uint32 id) const
{
	for (size_t i = 0; i < fShelfData->replicants.size(); i++) {
		if (fShelfData->replicants[i].uid == id)
			return (int32)i;
	}
	return -1;
}
