// Entries: names in folders, whether or not anything stands there yet.
#ifndef _ENTRY_H
#define _ENTRY_H

#include <Statable.h>
#include <StorageDefs.h>

class BDirectory;
class BPath;

// A file-system reference: the folder (device and node) and the leaf name.
// On Linux a folder cannot be opened by its node number, so the reference
// also carries the folder's absolute path; equality looks at device, folder
// node and name only.
struct entry_ref {
	entry_ref();
	entry_ref(dev_t device, ino_t directory, const char* name);
	entry_ref(const entry_ref& other);
	~entry_ref();
	entry_ref& operator=(const entry_ref& other);

	status_t set_name(const char* name);
	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const;
	bool operator<(const entry_ref& other) const;

	dev_t device;
	ino_t directory;
	char* name;

	// Linux: absolute path of the folder, owned by the reference.
	char* directory_path;
	status_t set_directory_path(const char* path);
};

class BEntry : public BStatable {
public:
	BEntry();
	BEntry(const char* path, bool traverse = false);
	BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);
	BEntry(const BEntry& other);
	virtual ~BEntry();
	BEntry& operator=(const BEntry& other);
	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const;

	// Valid when the folder exists; the leaf itself need not. With traverse,
	// symbolic links are followed to what they name.
	status_t SetTo(const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
	void Unset();
	status_t InitCheck() const;

	// True for any entry at the path, links not followed.
	bool Exists() const;
	status_t GetPath(BPath* path) const;
	status_t GetRef(entry_ref* ref) const;
	status_t GetName(char* buffer) const; // buffer of B_FILE_NAME_LENGTH
	status_t GetParent(BEntry* entry) const;
	status_t GetParent(BDirectory* dir) const;

	status_t Rename(const char* path, bool clobber = false);
	// Moves the entry into the folder, under the given name or its own; the
	// entry then names the new place.
	status_t MoveTo(BDirectory* dir, const char* path = NULL, bool clobber = false);
	status_t Remove();

	virtual status_t GetStat(struct stat* st) const;

private:
	virtual status_t _SetStat(const struct stat& st, uint32 what);
	status_t fStatus;
	char* fPath; // absolute path of the entry
};

status_t get_ref_for_path(const char* path, entry_ref* ref);

#endif
