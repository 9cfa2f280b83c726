// Nodes: what an entry names, opened. Attributes are Linux extended
// attributes in the "user." namespace; the value bytes are stored as they
// are, and the type code is kept beside them.
#ifndef _NODE_H
#define _NODE_H

#include <Statable.h>
#include <StorageDefs.h>
#include <fs_attr.h>

class BDirectory;
class BEntry;
struct entry_ref;

class BNode : public BStatable {
public:
	BNode();
	BNode(const entry_ref* ref);
	BNode(const BEntry* entry);
	BNode(const char* path);
	BNode(const BDirectory* dir, const char* path);
	BNode(const BNode& other);
	virtual ~BNode();
	BNode& operator=(const BNode& other);
	bool operator==(const BNode& other) const; // the same node
	bool operator!=(const BNode& other) const;

	// Opens what the path names, following symbolic links.
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const BDirectory* dir, const char* path);
	void Unset();
	status_t InitCheck() const;

	virtual status_t GetStat(struct stat* st) const;
	status_t Sync();

	// Byte counts, or a negative status: B_ENTRY_NOT_FOUND for a missing
	// attribute, B_UNSUPPORTED on a file system without attributes. Writing
	// at offset 0 replaces the value. Reading finds the value by name; the
	// type given is not checked (GetAttrInfo tells the stored one).
	ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
		size_t length);
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
		size_t length) const;
	status_t RemoveAttr(const char* name);
	status_t RenameAttr(const char* oldName, const char* newName);
	status_t GetAttrInfo(const char* name, attr_info* info) const;
	status_t GetNextAttrName(char* buffer); // buffer of B_ATTR_NAME_LENGTH + 1
	status_t RewindAttrs();

	// Linux: a duplicate of the open file descriptor, which the caller
	// closes, or -1.
	int Dup() const;
	// Linux: the absolute path the node was opened as (the folders
	// resolved, the leaf as given), or NULL.
	const char* NodePath() const;

protected:
	status_t _SetTo(int fd, const char* path);
	// SetTo from an entry_ref or a BEntry, of a node or a folder: to the path
	// found, or unset with the reason it was not.
	template <typename Self, typename Path>
	static status_t _SetToFound(Self* self, status_t found, const Path& path)
	{
		if (found != B_OK) {
			self->Unset();
			self->fStatus = found;
			return found;
		}
		return self->SetTo(path.Path());
	}
	virtual status_t _SetStat(const struct stat& st, uint32 what);
	int fFd;
	status_t fStatus;
	char* fNodePath; // absolute path it was opened as
	int32 fAttrCookie;
};

#endif
