/*
 * Holds an open descriptor on a file system node together with the path it was opened by, and
 * sends stat, sync and attribute calls through that descriptor, so they stay with the node even if
 * its path is renamed. A string path is resolved by entry_path, opened, and handed to _SetTo;
 * references and entries are first turned into a BPath. Without a node fFd is -1, fStatus holds
 * the reason, and the operations answer B_NO_INIT. Attribute listing keeps its position in
 * fAttrCookie.
 */
#include <Node.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include "storage/AttrUtil.h"
#include "storage/PathUtil.h"
#include "storage/StatUtil.h"

using namespace kit;

BNode::BNode() : fFd(-1), fStatus(B_NO_INIT), fNodePath(NULL), fAttrCookie(0)
{
}

// The initial values must be in place before SetTo runs, because it may reach Unset, which closes
// fFd unless it is negative and frees fNodePath. A failure shows only in InitCheck.
BNode::BNode(const entry_ref* ref) : fFd(-1), fStatus(B_NO_INIT), fNodePath(NULL), fAttrCookie(0)
{
	SetTo(ref);
}

BNode::BNode(const BEntry* entry) : fFd(-1), fStatus(B_NO_INIT), fNodePath(NULL), fAttrCookie(0)
{
	SetTo(entry);
}

BNode::BNode(const char* path) : fFd(-1), fStatus(B_NO_INIT), fNodePath(NULL), fAttrCookie(0)
{
	SetTo(path);
}

BNode::BNode(const BDirectory* dir, const char* path)
	: fFd(-1), fStatus(B_NO_INIT), fNodePath(NULL), fAttrCookie(0)
{
	SetTo(dir, path);
}

BNode::BNode(const BNode& other)
	: BStatable(), fFd(-1), fStatus(B_NO_INIT), fNodePath(NULL), fAttrCookie(0)
{
	*this = other;
}

BNode::~BNode()
{
	Unset();
}

BNode& BNode::operator=(const BNode& other)
{
	// Without this check Unset would close the very descriptor that is to be duplicated.
	if (this == &other)
		return *this;
	Unset();
	if (other.fFd < 0) {
		fStatus = other.fStatus;
		return *this;
	}
	// The copy has a descriptor of its own to close, but both share one open file description, and
	// with it the file offset and status flags.
	int fd = fcntl(other.fFd, F_DUPFD_CLOEXEC, 0);
	if (fd < 0) {
		fStatus = errno_status();
		return *this;
	}
	_SetTo(fd, other.fNodePath);
	return *this;
}

bool BNode::operator==(const BNode& other) const
{
	// Two objects without a node are equal whatever their statuses; one with a node and one
	// without are not.
	if (fFd < 0 || other.fFd < 0)
		return fFd < 0 && other.fFd < 0;
	struct stat a, b;
	if (fstat(fFd, &a) != 0 || fstat(other.fFd, &b) != 0)
		return false;
	// Inode numbers are unique only within a device, so both are compared. Two hard links to one
	// file are equal.
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool BNode::operator!=(const BNode& other) const
{
	return !(*this == other);
}

// Takes over fd: it is closed here when the path cannot be copied, and by Unset later otherwise.
// Callers must not close it after this call.
status_t BNode::_SetTo(int fd, const char* path)
{
	Unset();
	char* copy = path != NULL ? strdup(path) : NULL;
	if (path != NULL && copy == NULL) {
		close(fd);
		fStatus = B_NO_MEMORY;
		return fStatus;
	}
	fFd = fd;
	fNodePath = copy;
	fStatus = B_OK;
	return B_OK;
}

status_t BNode::SetTo(const char* path)
{
	Unset();
	std::string resolved;
	// entry_path leaves a link in the last component unresolved, while open follows it. For a link
	// the descriptor is therefore the target's and fNodePath the link's own path.
	status_t status = path != NULL && path[0] != '\0' ? entry_path(path, &resolved) : B_BAD_VALUE;
	if (status != B_OK) {
		fStatus = status;
		return status;
	}
	// O_NONBLOCK so that a FIFO does not hang the open; nothing reads here.
	int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
	if (fd < 0) {
		fStatus = errno_status();
		return fStatus;
	}
	// Takes O_NONBLOCK off again, since duplicates share this flag. Close-on-exec belongs to the
	// descriptor and is not touched.
	fcntl(fd, F_SETFL, 0);
	return _SetTo(fd, resolved.c_str());
}

status_t BNode::SetTo(const entry_ref* ref)
{
	BPath path;
	return _SetToFound(this, path.SetTo(ref), path);
}

status_t BNode::SetTo(const BEntry* entry)
{
	BPath path;
	return _SetToFound(this, entry != NULL ? entry->GetPath(&path) : B_BAD_VALUE, path);
}

status_t BNode::SetTo(const BDirectory* dir, const char* path)
{
	BEntry entry(dir, path);
	return SetTo(&entry);
}

// Returns to the state of the default constructor, so a second call finds nothing to close or
// free.
void BNode::Unset()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	free(fNodePath);
	fNodePath = NULL;
	fStatus = B_NO_INIT;
	fAttrCookie = 0;
}

status_t BNode::InitCheck() const
{
	return fStatus;
}

const char* BNode::NodePath() const
{
	return fNodePath;
}

status_t BNode::GetStat(struct stat* st) const
{
	if (st == NULL)
		return B_BAD_VALUE;
	if (fFd < 0)
		return B_NO_INIT;
	if (fstat(fFd, st) != 0)
		return errno_status();
	return B_OK;
}

status_t BNode::_SetStat(const struct stat& st, uint32 what)
{
	if (fFd < 0)
		return B_NO_INIT;
	return apply_stat(fFd, NULL, st, what);
}

status_t BNode::Sync()
{
	if (fFd < 0)
		return B_NO_INIT;
	if (fsync(fFd) != 0)
		return errno_status();
	return B_OK;
}

// The caller owns the result and must close it. -1 stands for both a missing node and a failed
// duplication.
int BNode::Dup() const
{
	if (fFd < 0)
		return -1;
	return fcntl(fFd, F_DUPFD_CLOEXEC, 0);
}

// #pragma mark - attributes

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	size_t length)
{
	if (fFd < 0)
		return B_NO_INIT;
	return attr_write(fFd, name, type, offset, buffer, length);
}

ssize_t BNode::ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
	size_t length) const
{
	if (fFd < 0)
		return B_NO_INIT;
	return attr_read(fFd, name, type, offset, buffer, length);
}

status_t BNode::RemoveAttr(const char* name)
{
	if (fFd < 0)
		return B_NO_INIT;
	return attr_remove(fFd, name);
}

status_t BNode::RenameAttr(const char* oldName, const char* newName)
{
	if (fFd < 0)
		return B_NO_INIT;
	return attr_rename(fFd, oldName, newName);
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const
{
	if (fFd < 0)
		return B_NO_INIT;
	return attr_info_of(fFd, name, info);
}

status_t BNode::GetNextAttrName(char* buffer)
{
	if (buffer == NULL)
		return B_BAD_VALUE;
	if (fFd < 0)
		return B_NO_INIT;
	// The names are listed afresh on each call, and fAttrCookie is an index into that list. It
	// moves only when a name is handed out, so an error or the end of the list leaves it where it
	// was.
	std::vector<std::string> names;
	status_t status = attr_list(fFd, &names);
	if (status != B_OK)
		return status;
	if (fAttrCookie < 0 || (size_t)fAttrCookie >= names.size())
		return B_ENTRY_NOT_FOUND;
	const std::string& name = names[fAttrCookie++];
	// attr_list only gives names that fit.
	memcpy(buffer, name.c_str(), name.size() + 1);
	return B_OK;
}

status_t BNode::RewindAttrs()
{
	if (fFd < 0)
		return B_NO_INIT;
	fAttrCookie = 0;
	return B_OK;
}
