// Shelves: a container view's replicants, archived into a stream as
// flattened messages and restored from it by class name.
#ifndef _SHELF_H
#define _SHELF_H

#include <Handler.h>
#include <Point.h>

class BDataIO;
class BView;
class BShelfData;
struct entry_ref;

class BShelf : public BHandler {
public:
	BShelf(BView* view, bool allowDrags = true, const char* shelfType = NULL);
	// Restores every replicant archived in the stream, read from its current
	// position, into the view. A stream that is empty or holds no valid
	// archive gives an empty shelf.
	BShelf(BDataIO* stream, BView* view, bool allowDrags = true, const char* shelfType = NULL);
	// Saves to the save location when dirty.
	virtual ~BShelf();

	virtual void MessageReceived(BMessage* message);

	status_t SetSaveLocation(BDataIO* stream);
	BDataIO* SaveLocation(entry_ref* ref) const;
	// Writes the archive of all replicants at the stream's current position.
	status_t Save();
	virtual void SetDirty(bool state);
	bool IsDirty() const;

	bool AllowsDragging() const;
	void SetAllowsDragging(bool state);

	// Instantiates the archive (the shelf keeps its own copy; the caller's
	// stays the caller's) and adds the view to the container at the location.
	status_t AddReplicant(BMessage* archive, BPoint location);
	status_t DeleteReplicant(BView* replicant);
	status_t DeleteReplicant(BMessage* archive);
	status_t DeleteReplicant(int32 index);
	int32 CountReplicants() const;
	// The archive of the replicant at the index, or NULL; the view, id and
	// status outputs are optional. The archive stays the shelf's.
	BMessage* ReplicantAt(int32 index, BView** view = NULL, uint32* uid = NULL,
		status_t* error = NULL) const;
	int32 IndexOf(const BView* replicantView) const;
	int32 IndexOf(const BMessage* archive) const;
	int32 IndexOf(uint32 id) const;

private:
	friend class BShelfData;
	BShelfData* fShelfData;
};

#endif
