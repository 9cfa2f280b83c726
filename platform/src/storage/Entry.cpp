/*
 * Names places in the file system, and moves, renames or removes what stands there. An entry_ref
 * holds a folder's numbers, a leaf name and optionally the folder's path; a BEntry holds one
 * absolute path and no open descriptor. References are turned into paths before a BEntry takes
 * them, and GetRef goes the other way, remembering the folder so that its numbers alone can be
 * resolved later. Since only the path is kept, an entry may name something that does not exist,
 * and each operation looks at the disk afresh. Renaming and moving share one route, which treats a
 * trash folder specially.
 */
#include <Entry.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Directory.h>
#include <Path.h>

#include "storage/PathUtil.h"
#include "storage/StatUtil.h"
#include "storage/Trash.h"

using namespace kit;

// #pragma mark - entry_ref

static char* copy_text(const char* text)
{
	return text != NULL ? strdup(text) : NULL;
}

// NULL sorts before any text, even an empty one: NULL against "a" gives 0 - 1 = -1, and two NULLs
// give 0.
static int compare_text(const char* a, const char* b)
{
	if (a == NULL || b == NULL)
		return (a != NULL) - (b != NULL);
	return strcmp(a, b);
}

entry_ref::entry_ref() : device(-1), directory(-1), name(NULL), directory_path(NULL)
{
}

// With no folder path, ref_folder can resolve this reference only if the folder's numbers have
// been remembered.
entry_ref::entry_ref(dev_t device_, ino_t directory_, const char* name_)
	: device(device_), directory(directory_), name(copy_text(name_)), directory_path(NULL)
{
}

entry_ref::entry_ref(const entry_ref& other)
	: device(other.device), directory(other.directory), name(copy_text(other.name)),
	  directory_path(copy_text(other.directory_path))
{
}

entry_ref::~entry_ref()
{
	free(name);
	free(directory_path);
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this == &other)
		return *this;
	device = other.device;
	directory = other.directory;
	set_name(other.name);
	set_directory_path(other.directory_path);
	return *this;
}

status_t entry_ref::set_name(const char* newName)
{
	// The copy is made before the old name is freed, so newName may be this reference's own name,
	// and running out of memory keeps the old one.
	char* copy = copy_text(newName);
	if (newName != NULL && copy == NULL)
		return B_NO_MEMORY;
	free(name);
	name = copy;
	return B_OK;
}

status_t entry_ref::set_directory_path(const char* path)
{
	char* copy = copy_text(path);
	if (path != NULL && copy == NULL)
		return B_NO_MEMORY;
	free(directory_path);
	directory_path = copy;
	return B_OK;
}

bool entry_ref::operator==(const entry_ref& other) const
{
	// directory_path is left out, so references that reached the same folder by different paths
	// are equal. operator< orders by the same three fields and agrees with this.
	return device == other.device && directory == other.directory
		&& compare_text(name, other.name) == 0;
}

bool entry_ref::operator!=(const entry_ref& other) const
{
	return !(*this == other);
}

bool entry_ref::operator<(const entry_ref& other) const
{
	if (device != other.device)
		return device < other.device;
	if (directory != other.directory)
		return directory < other.directory;
	return compare_text(name, other.name) < 0;
}

// #pragma mark - BEntry

BEntry::BEntry() : fStatus(B_NO_INIT), fPath(NULL)
{
}

BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT), fPath(NULL)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : fStatus(B_NO_INIT), fPath(NULL)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse)
	: fStatus(B_NO_INIT), fPath(NULL)
{
	SetTo(dir, path, traverse);
}

// fPath must be NULL before the assignment, because operator= frees it through Unset.
BEntry::BEntry(const BEntry& other) : BStatable(), fStatus(B_NO_INIT), fPath(NULL)
{
	*this = other;
}

BEntry::~BEntry()
{
	free(fPath);
}

BEntry& BEntry::operator=(const BEntry& other)
{
	if (this == &other)
		return *this;
	Unset();
	fStatus = kit::copy_path(other.fPath, other.fStatus, &fPath);
	return *this;
}

bool BEntry::operator==(const BEntry& other) const
{
	// Two entries without a path are equal. Otherwise the path text decides, so two hard links to
	// one file are different entries.
	if (fPath == NULL || other.fPath == NULL)
		return fPath == other.fPath;
	return strcmp(fPath, other.fPath) == 0;
}

bool BEntry::operator!=(const BEntry& other) const
{
	return !(*this == other);
}

// Follows the links standing at the leaf until something else, or nothing,
// stands there.
static status_t traverse_links(std::string* path)
{
	for (int hops = 0;; hops++) {
		struct stat st;
		// A missing target is no error: the path then names the place a dangling link points to.
		if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
			return B_OK;
		// Links that point at each other would loop forever without this bound.
		if (hops >= B_MAX_SYMLINKS)
			return B_LINK_LIMIT;
		char target[B_PATH_NAME_LENGTH + 1];
		ssize_t length = readlink(path->c_str(), target, sizeof(target));
		if (length < 0)
			return errno_status();
		// readlink neither ends the text with a zero nor reports truncation. A completely filled
		// buffer may be a cut-off target, and it leaves no room for the zero.
		if ((size_t)length >= sizeof(target))
			return B_NAME_TOO_LONG;
		target[length] = '\0';
		// A relative target starts from the link's own folder: a link "/a/b" to "c" leads to
		// "/a/c".
		std::string next;
		if (target[0] == '/')
			next = target;
		else
			next = parent_of(*path) + "/" + target;
		status_t status = entry_path(next.c_str(), path);
		if (status != B_OK)
			return status;
	}
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	if (path == NULL || path[0] == '\0') {
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	std::string resolved;
	status_t status = entry_path(path, &resolved);
	if (status == B_OK && traverse)
		status = traverse_links(&resolved);
	if (status == B_OK) {
		fPath = strdup(resolved.c_str());
		if (fPath == NULL)
			status = B_NO_MEMORY;
	}
	fStatus = status;
	return status;
}

// The folder of a reference: its path, or the folder recalled by number.
static status_t ref_folder(const entry_ref* ref, std::string* folder)
{
	if (ref == NULL || ref->name == NULL || ref->name[0] == '\0')
		return B_BAD_VALUE;
	// The stored path is preferred, as it needs no lookup; the numbers are the fallback.
	if (ref->directory_path != NULL) {
		*folder = ref->directory_path;
		return B_OK;
	}
	if (!recall_folder(ref->device, ref->directory, folder))
		return B_ENTRY_NOT_FOUND;
	return B_OK;
}

status_t kit::ref_path(const entry_ref* ref, std::string* path)
{
	std::string folder;
	status_t status = ref_folder(ref, &folder);
	if (status != B_OK)
		return status;
	return join_path(folder.c_str(), ref->name, path);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	std::string full;
	// The path is worked out before anything is unset, and a failure still clears the entry
	// instead of leaving its former path.
	status_t status = ref_path(ref, &full);
	if (status != B_OK) {
		Unset();
		fStatus = status;
		return status;
	}
	return SetTo(full.c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
	if (path != NULL && path[0] == '/')
		return SetTo(path, traverse);
	if (dir == NULL || dir->DirectoryPath() == NULL) {
		Unset();
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	// Without a path the entry names the folder itself.
	if (path == NULL || path[0] == '\0')
		return SetTo(dir->DirectoryPath(), traverse);
	std::string full;
	join_path(dir->DirectoryPath(), path, &full);
	return SetTo(full.c_str(), traverse);
}

void BEntry::Unset()
{
	free(fPath);
	fPath = NULL;
	fStatus = B_NO_INIT;
}

status_t BEntry::InitCheck() const
{
	return fStatus;
}

bool BEntry::Exists() const
{
	struct stat st;
	return fPath != NULL && lstat(fPath, &st) == 0;
}

status_t BEntry::GetStat(struct stat* st) const
{
	if (st == NULL)
		return B_BAD_VALUE;
	if (fPath == NULL)
		return B_NO_INIT;
	// lstat describes a link itself, not what it points to, as everywhere an entry looks at its
	// own leaf.
	if (lstat(fPath, st) != 0)
		return errno_status();
	return B_OK;
}

status_t BEntry::_SetStat(const struct stat& st, uint32 what)
{
	if (fPath == NULL)
		return B_NO_INIT;
	// An entry has no open descriptor, so -1 is passed and the path is used.
	return apply_stat(-1, fPath, st, what);
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == NULL)
		return B_BAD_VALUE;
	if (fPath == NULL)
		return B_NO_INIT;
	return path->SetTo(fPath);
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (ref == NULL)
		return B_BAD_VALUE;
	if (fPath == NULL)
		return B_NO_INIT;
	std::string folder = parent_of(fPath);
	// The root has no leaf name, so "." stands for it. Only the folder has to exist here; the
	// entry itself is not looked at.
	std::string leaf = strcmp(fPath, "/") == 0 ? std::string(".") : leaf_of(fPath);
	struct stat st;
	if (stat(folder.c_str(), &st) != 0)
		return errno_status();
	ref->device = st.st_dev;
	ref->directory = st.st_ino;
	if (ref->set_name(leaf.c_str()) != B_OK || ref->set_directory_path(folder.c_str()) != B_OK)
		return B_NO_MEMORY;
	remember_folder(st.st_dev, st.st_ino, folder);
	return B_OK;
}

status_t BEntry::GetName(char* buffer) const
{
	if (buffer == NULL)
		return B_BAD_VALUE;
	if (fPath == NULL)
		return B_NO_INIT;
	std::string leaf = strcmp(fPath, "/") == 0 ? std::string("/") : leaf_of(fPath);
	// The caller's buffer must hold B_FILE_NAME_LENGTH bytes; a leaf of one byte less is the
	// longest that fits with its closing zero.
	if (leaf.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	memcpy(buffer, leaf.c_str(), leaf.size() + 1);
	return B_OK;
}

// The folder an entry's path is in, for GetParent: the root has none.
static status_t parent_folder(const char* path, std::string* parent)
{
	if (path == NULL)
		return B_NO_INIT;
	if (strcmp(path, "/") == 0)
		return B_ENTRY_NOT_FOUND;
	*parent = parent_of(path);
	return B_OK;
}

status_t BEntry::GetParent(BEntry* entry) const
{
	if (entry == NULL)
		return B_BAD_VALUE;
	std::string parent;
	status_t status = parent_folder(fPath, &parent);
	return status == B_OK ? entry->SetTo(parent.c_str()) : status;
}

status_t BEntry::GetParent(BDirectory* dir) const
{
	if (dir == NULL)
		return B_BAD_VALUE;
	std::string parent;
	status_t status = parent_folder(fPath, &parent);
	return status == B_OK ? dir->SetTo(parent.c_str()) : status;
}

// RENAME_NOREPLACE keeps the check and the move one step. Where the file
// system lacks it, a hard link does the same for anything but a folder;
// only a folder there is checked before the move.
status_t kit::move_entry(const char* from, const char* to, bool clobber)
{
	if (!clobber) {
		if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
			return B_OK;
		// EINVAL and ENOSYS can mean that the flag is not supported, so only these lead on to the
		// other ways. Anything else, such as an existing target, is the final answer.
		if (errno != EINVAL && errno != ENOSYS)
			return errno_status();
		struct stat st;
		if (lstat(from, &st) != 0)
			return errno_status();
		if (!S_ISDIR(st.st_mode)) {
			// link fails when the target exists, so nothing is replaced; for a moment the file has
			// both names.
			if (link(from, to) == 0) {
				if (unlink(from) == 0)
					return B_OK;
				// The error is saved before the new name is taken away again, since that unlink
				// may change errno. The file is then left under its old name only.
				status_t status = errno_status();
				unlink(to);
				return status;
			}
			// Other errors, as from a file system without hard links, fall through to the lstat
			// check and the plain rename.
			if (errno == EEXIST || errno == EXDEV)
				return errno_status();
		}
		if (lstat(to, &st) == 0)
			return B_FILE_EXISTS;
	}
	if (rename(from, to) != 0)
		return errno_status();
	return B_OK;
}

// Moves the entry at *path to target and makes *path name the new place.
// Into a trash's files/ folder the move is recorded so that it can be listed
// and put back, and never replaces what the trash holds.
static status_t relocate(char** path, const std::string& target, bool clobber)
{
	// Moving an entry onto its own path does nothing, whatever clobber says, and records nothing
	// in the trash.
	if (target == *path)
		return B_OK;
	std::string folder = parent_of(target), trash, top;
	status_t status = is_trash_files_folder(folder, &trash, &top)
		? move_to_trash(*path, trash, top, leaf_of(target))
		: move_entry(*path, target.c_str(), clobber);
	if (status != B_OK)
		return status;
	char* copy = strdup(target.c_str());
	if (copy == NULL)
		return B_NO_MEMORY;
	free(*path);
	*path = copy;
	return B_OK;
}

status_t BEntry::Rename(const char* path, bool clobber)
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	if (fPath == NULL)
		return B_NO_INIT;
	// A relative new name stays in the entry's own folder.
	std::string target;
	// "c" for the entry "/a/b" gives "/a/c", while an absolute path may lead to another folder.
	// The temporary string lives until entry_path returns, so its c_str() stays valid.
	status_t status = entry_path(path[0] == '/' ? path : (parent_of(fPath) + "/" + path).c_str(),
		&target);
	if (status != B_OK)
		return status;
	return relocate(&fPath, target, clobber);
}

status_t BEntry::MoveTo(BDirectory* dir, const char* path, bool clobber)
{
	if (fPath == NULL)
		return B_NO_INIT;
	if (dir == NULL || dir->DirectoryPath() == NULL)
		return B_BAD_VALUE;
	// A NULL path keeps the present leaf name: "/a/b" moved to "/d" becomes "/d/b". An absolute
	// path overrides dir, which must still be a set folder.
	std::string name = path != NULL ? std::string(path) : leaf_of(fPath);
	if (name.empty())
		return B_BAD_VALUE;
	std::string target;
	status_t status = entry_path(
		name[0] == '/' ? name.c_str() : (std::string(dir->DirectoryPath()) + "/" + name).c_str(),
		&target);
	if (status != B_OK)
		return status;
	return relocate(&fPath, target, clobber);
}

status_t BEntry::Remove()
{
	if (fPath == NULL)
		return B_NO_INIT;
	struct stat st;
	if (lstat(fPath, &st) != 0)
		return errno_status();
	// rmdir removes only an empty folder, and a link to a folder is unlinked without touching the
	// folder. fPath stays, so the entry can still name the place afterwards.
	int result = S_ISDIR(st.st_mode) ? rmdir(fPath) : unlink(fPath);
	if (result != 0)
		return errno_status();
	return B_OK;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (path == NULL || ref == NULL)
		return B_BAD_VALUE;
	BEntry entry;
	status_t status = entry.SetTo(path);
	if (status != B_OK)
		return status;
	return entry.GetRef(ref);
}
