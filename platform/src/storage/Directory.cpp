/*
 * Opens folders, lists what they hold, and finds or creates entries in them. Opening by path
 * resolves links first, then keeps a descriptor in fFd and the resolved path in fNodePath; the
 * other ways to open a folder work out a path too. Names given relative to the folder are joined
 * to that path, while enumeration reads through a stream of its own that is opened on first use. A
 * folder must be set before it can be listed, but an absolute path can be looked up or created
 * without one.
 */
#include <Directory.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <File.h>
#include <Path.h>

#include "storage/PathUtil.h"

using namespace kit;

BDirectory::BDirectory() : fDirStream(NULL)
{
}

// The copy gets no stream, so its enumeration starts at the first entry wherever the other one
// stands.
BDirectory::BDirectory(const BDirectory& other) : BNode(other), fDirStream(NULL)
{
}

BDirectory::BDirectory(const entry_ref* ref) : fDirStream(NULL)
{
	SetTo(ref);
}

BDirectory::BDirectory(const node_ref* nref) : fDirStream(NULL)
{
	// Linux cannot open a folder by its node number; one this process has
	// met is found again by its path.
	std::string path;
	if (nref == NULL)
		fStatus = B_BAD_VALUE;
	else if (!recall_folder(nref->device, nref->node, &path))
		fStatus = B_ENTRY_NOT_FOUND;
	else
		SetTo(path.c_str());
}

BDirectory::BDirectory(const BEntry* entry) : fDirStream(NULL)
{
	SetTo(entry);
}

BDirectory::BDirectory(const char* path) : fDirStream(NULL)
{
	SetTo(path);
}

BDirectory::BDirectory(const BDirectory* dir, const char* path) : fDirStream(NULL)
{
	SetTo(dir, path);
}

BDirectory::~BDirectory()
{
	Unset();
}

BDirectory& BDirectory::operator=(const BDirectory& other)
{
	if (this == &other)
		return *this;
	Unset();
	BNode::operator=(other);
	return *this;
}

status_t BDirectory::SetTo(const char* path)
{
	Unset();
	if (path == NULL || path[0] == '\0') {
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	std::string tidied;
	status_t status = tidy_path(path, false, &tidied);
	// This bound is deliberately loose: B_PATH_NAME_LENGTH proper is left to check_limits on the
	// resolved path, which can be much shorter than the path given.
	if (status == B_OK && tidied.size() >= 4 * B_PATH_NAME_LENGTH)
		status = B_NAME_TOO_LONG;
	if (status != B_OK) {
		fStatus = status;
		return status;
	}
	int fd = open(tidied.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0) {
		fStatus = errno_status();
		// A path that breaks the limits cannot name anything the kit made, so too long is reported
		// in preference to not found.
		if (fStatus == B_ENTRY_NOT_FOUND && check_limits(tidied) != B_OK)
			fStatus = B_NAME_TOO_LONG;
		return fStatus;
	}
	// The folder's own path, links resolved, names its entries.
	char* real = realpath(tidied.c_str(), NULL);
	if (real == NULL) {
		fStatus = errno_status();
		close(fd);
		return fStatus;
	}
	std::string resolved = real;
	free(real);
	status = check_limits(resolved);
	if (status != B_OK) {
		close(fd);
		fStatus = status;
		return status;
	}
	// Remembering the folder's numbers is what lets a node_ref, or an entry_ref without a path,
	// lead back here later. A failed fstat only loses that, so opening goes on.
	struct stat st;
	if (fstat(fd, &st) == 0)
		remember_folder(st.st_dev, st.st_ino, resolved);
	return _SetTo(fd, resolved.c_str());
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
	BPath path;
	return _SetToFound(this, path.SetTo(ref), path);
}

status_t BDirectory::SetTo(const BEntry* entry)
{
	BPath path;
	return _SetToFound(this, entry != NULL ? entry->GetPath(&path) : B_BAD_VALUE, path);
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* path)
{
	if (path != NULL && path[0] == '/')
		return SetTo(path);
	if (dir == NULL || dir->DirectoryPath() == NULL || path == NULL) {
		Unset();
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	// The join makes a separate string before SetTo calls Unset, so dir may be this same object.
	std::string full;
	join_path(dir->DirectoryPath(), path, &full);
	return SetTo(full.c_str());
}

void BDirectory::Unset()
{
	// closedir also closes the descriptor GetNextRef opened for the stream, which is a different
	// one from fFd.
	if (fDirStream != NULL)
		closedir((DIR*)fDirStream);
	fDirStream = NULL;
	BNode::Unset();
}

const char* BDirectory::DirectoryPath() const
{
	return fFd >= 0 ? fNodePath : NULL;
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == NULL)
		return B_BAD_VALUE;
	if (fFd < 0)
		return B_NO_INIT;
	return entry->SetTo(fNodePath);
}

bool BDirectory::IsRootDirectory() const
{
	if (fFd < 0)
		return false;
	// The kernel marks the root of every mount, bind mounts included.
	struct statx stx;
	// The mask tells whether the kernel reports this attribute at all; without that check, a clear
	// bit could not be told from an unknown one.
	if (statx(fFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &stx) == 0
		&& (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
		return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
	struct stat self, parent;
	if (fstat(fFd, &self) != 0 || fstatat(fFd, "..", &parent, 0) != 0)
		return false;
	// Older kernels: "/" is its own parent; a mount point sits on another
	// device.
	return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// The absolute path of something named relative to this folder (or
// absolutely).
static status_t child_path(const BDirectory* dir, const char* path, std::string* out)
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	if (path[0] == '/')
		return entry_path(path, out);
	if (dir->DirectoryPath() == NULL)
		return B_NO_INIT;
	std::string full;
	join_path(dir->DirectoryPath(), path, &full);
	return entry_path(full.c_str(), out);
}

// BEntry::SetTo accepts a path where nothing stands, so existence is tested separately. A dangling
// link is found when traverse is false, but with traverse the entry names the missing target and
// the result is B_ENTRY_NOT_FOUND. A failure after the null check leaves entry unset.
status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
	if (entry == NULL)
		return B_BAD_VALUE;
	std::string full;
	status_t status = child_path(this, path, &full);
	if (status == B_OK)
		status = entry->SetTo(full.c_str(), traverse);
	if (status == B_OK && !entry->Exists())
		status = B_ENTRY_NOT_FOUND;
	if (status != B_OK)
		entry->Unset();
	return status;
}

// Expects st from lstat, since stat would never show a link. Devices, sockets and pipes count as
// files.
static bool has_flavor(const struct stat& st, int32 nodeFlags)
{
	if (S_ISLNK(st.st_mode))
		return (nodeFlags & B_SYMLINK_NODE) != 0;
	if (S_ISDIR(st.st_mode))
		return (nodeFlags & B_DIRECTORY_NODE) != 0;
	return (nodeFlags & B_FILE_NODE) != 0;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
	std::string full;
	if (fFd < 0 || child_path(this, path, &full) != B_OK)
		return false;
	// What the path names must lie below this folder ("../x" does not).
	std::string prefix = fNodePath;
	// The closing slash keeps siblings out: for "/a/b" the prefix is "/a/b/", which "/a/bc" does
	// not start with. The root already ends in one.
	if (prefix != "/")
		prefix += '/';
	if (full.compare(0, prefix.size(), prefix) != 0)
		return false;
	struct stat st;
	return lstat(full.c_str(), &st) == 0 && has_flavor(st, nodeFlags);
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const
{
	BPath path;
	if (entry == NULL || entry->GetPath(&path) != B_OK)
		return false;
	return Contains(path.Path(), nodeFlags);
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == NULL)
		return B_BAD_VALUE;
	entry_ref ref;
	status_t status = GetNextRef(&ref);
	if (status != B_OK) {
		entry->Unset();
		return status;
	}
	return entry->SetTo(&ref, traverse);
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	if (fFd < 0)
		return B_NO_INIT;
	if (fDirStream == NULL) {
		// The stream gets its own descriptor, opened afresh so that its
		// position is its own.
		int fd = openat(fFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0)
			return errno_status();
		fDirStream = fdopendir(fd);
		if (fDirStream == NULL) {
			// The error is saved before close, which may change errno. Once fdopendir succeeds the
			// stream owns the descriptor, so only this path closes it.
			status_t status = errno_status();
			close(fd);
			return status;
		}
	}
	struct stat self;
	if (fstat(fFd, &self) != 0)
		return errno_status();
	for (;;) {
		// readdir returns NULL both at the end and on an error, and leaves errno alone at the end,
		// so clearing it first tells the two apart.
		errno = 0;
		struct dirent* found = readdir((DIR*)fDirStream);
		if (found == NULL)
			return errno != 0 ? errno_status() : B_ENTRY_NOT_FOUND;
		if (strcmp(found->d_name, ".") == 0 || strcmp(found->d_name, "..") == 0)
			continue;
		ref->device = self.st_dev;
		ref->directory = self.st_ino;
		if (ref->set_name(found->d_name) != B_OK || ref->set_directory_path(fNodePath) != B_OK)
			return B_NO_MEMORY;
		return B_OK;
	}
}

status_t BDirectory::Rewind()
{
	if (fFd < 0)
		return B_NO_INIT;
	if (fDirStream != NULL)
		rewinddir((DIR*)fDirStream);
	return B_OK;
}

// Counts with the same stream GetNextRef uses, so an enumeration under way starts over afterwards.
// "." and ".." are not counted.
int32 BDirectory::CountEntries()
{
	if (fFd < 0)
		return B_NO_INIT;
	Rewind();
	int32 count = 0;
	entry_ref ref;
	while (GetNextRef(&ref) == B_OK)
		count++;
	Rewind();
	return count;
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	if (fFd < 0 && (path == NULL || path[0] != '/'))
		return B_NO_INIT;
	std::string full;
	status_t status = child_path(this, path, &full);
	if (status != B_OK)
		return status;
	// Only the last folder of the path is made; a missing parent is an error here, unlike in
	// create_directory. The process's umask narrows the 0777.
	if (mkdir(full.c_str(), 0777) != 0)
		return errno_status();
	if (dir != NULL)
		return dir->SetTo(full.c_str());
	return B_OK;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
	if (fFd < 0 && (path == NULL || path[0] != '/'))
		return B_NO_INIT;
	std::string full;
	status_t status = child_path(this, path, &full);
	if (status != B_OK)
		return status;
	uint32 mode = B_READ_WRITE | B_CREATE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE);
	// Without a file from the caller, a local one does the creating. An existing file is emptied
	// unless failIfExists is set.
	BFile local;
	BFile* target = file != NULL ? file : &local;
	return target->SetTo(full.c_str(), mode);
}

status_t BDirectory::CreateSymLink(const char* path, const char* linkToPath, BEntry* link)
{
	if (linkToPath == NULL || linkToPath[0] == '\0')
		return B_BAD_VALUE;
	if (fFd < 0 && (path == NULL || path[0] != '/'))
		return B_NO_INIT;
	if (strlen(linkToPath) >= B_PATH_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	std::string full;
	status_t status = child_path(this, path, &full);
	if (status != B_OK)
		return status;
	// The link text is stored as given, and its target need not exist.
	if (symlink(linkToPath, full.c_str()) != 0)
		return errno_status();
	if (link != NULL)
		return link->SetTo(full.c_str());
	return B_OK;
}

status_t create_directory(const char* path, mode_t mode)
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	std::string full;
	status_t status = tidy_path(path, true, &full);
	if (status == B_OK)
		status = check_limits(full);
	if (status != B_OK)
		return status;
	// Top down: each missing folder of the chain is made in turn.
	size_t next = 1;
	// For "/a/b" the first round takes "/a" and sets next to 3, the second takes "/a/b" and sets
	// next to 5, past the length of 4, which ends the loop.
	while (next <= full.size()) {
		size_t end = full.find('/', next);
		if (end == std::string::npos)
			end = full.size();
		std::string partial = full.substr(0, end);
		next = end + 1;
		struct stat st;
		if (stat(partial.c_str(), &st) == 0) {
			if (!S_ISDIR(st.st_mode))
				return B_NOT_A_DIRECTORY;
			continue;
		}
		// EEXIST is accepted because another process may make the same folder between the stat and
		// the mkdir.
		if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
			return errno_status();
	}
	return B_OK;
}
