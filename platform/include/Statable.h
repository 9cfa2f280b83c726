// What can be asked of anything that stands in the file system.
#ifndef _STATABLE_H
#define _STATABLE_H

#include <sys/stat.h>
#include <time.h>

#include <SupportDefs.h>

class BVolume;

// An inode number is unique only within its device, so it takes both fields together to identify a
// file.
struct node_ref {
	node_ref();
	node_ref(dev_t device, ino_t node);
	bool operator==(const node_ref& other) const;
	bool operator!=(const node_ref& other) const;
	// An ordering lets a node_ref serve as a key in std::map or std::set.
	bool operator<(const node_ref& other) const;

	dev_t device;
	ino_t node;
};

class BStatable {
public:
	virtual ~BStatable();

	// Pure virtual, like _SetStat below, so a concrete subclass must supply both.
	virtual status_t GetStat(struct stat* st) const = 0;

	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	status_t GetNodeRef(node_ref* ref) const;
	status_t GetOwner(uid_t* owner) const;
	status_t SetOwner(uid_t owner);
	status_t GetGroup(gid_t* group) const;
	status_t SetGroup(gid_t group);
	status_t GetPermissions(mode_t* permissions) const;
	status_t SetPermissions(mode_t permissions);
	status_t GetSize(off_t* size) const;
	status_t GetModificationTime(time_t* mtime) const;
	status_t SetModificationTime(time_t mtime);
	status_t GetAccessTime(time_t* atime) const;
	status_t SetAccessTime(time_t atime);

protected:
	// Each value is a separate bit, so one uint32 can hold several: kSetOwner | kSetGroup is 1 | 2
	// = 3.
	enum {
		kSetOwner = 1,
		kSetGroup = 2,
		kSetPermissions = 4,
		kSetModificationTime = 8,
		kSetAccessTime = 16,
	};
	virtual status_t _SetStat(const struct stat& st, uint32 what) = 0;
};

#endif
