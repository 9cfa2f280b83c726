/*
 * Keeps a database of MIME types for the user, with a folder for each supertype, a file for each
 * type and the type's details in that file's attributes. A BMimeType holds only a checked name and
 * a status; its getters open the type's file afresh and read one attribute, without a lock.
 * Install() and the setters go through replace_type(), which under DatabaseLock builds a complete
 * new file and renames it over the old one, so a reader finds either the old state or the new.
 * Delete() takes the same lock.
 */
#include <MimeType.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <Message.h>
#include <TypeConstants.h>

#include "storage/AttrUtil.h"
#include "storage/PathUtil.h"

using namespace kit;

namespace {

// The attributes of a type's file, named as the platform names them.
const char kTypeAttr[] = "META:TYPE";
const char kShortDescAttr[] = "META:S:DESC";
const char kLongDescAttr[] = "META:L:DESC";
const char kAttrInfoAttr[] = "META:ATTR_INFO";
const char kPreferredAppAttr[] = "META:PREF_APP";

bool is_token_char(char c)
{
	// strchr() also finds the terminating NUL, but the first test has ruled that out. Bytes above
	// 0x7E fail whether char is signed or not.
	return c > ' ' && c < 0x7F && strchr("()<>@,;:\\\"/[]?=", c) == NULL;
}

std::string lower(const char* text)
{
	// Only ASCII letters change, whatever the locale, so "Image/PNG" and "image/png" always lead
	// to the same file.
	std::string out = text;
	for (char& c : out) {
		if (c >= 'A' && c <= 'Z')
			c = c - 'A' + 'a';
	}
	return out;
}

// The database, its lock and a type's file. Names starting with '.' are the
// database's own (the lock, files being written); no type has one.
status_t database(std::string* folder)
{
	return settings_folder("mime", folder);
}

status_t type_file(const char* type, std::string* folder, std::string* path)
{
	// "Text/Plain" gives the folder <root>/text and the path <root>/text/plain. The type must have
	// passed IsValid(): its single slash and the ban on leading dots keep the path inside the
	// database.
	std::string root;
	status_t status = database(&root);
	if (status != B_OK)
		return status;
	std::string name = lower(type);
	size_t slash = name.find('/');
	*folder = root + "/" + name.substr(0, slash);
	*path = root + "/" + name;
	return check_limits(*path);
}

// Serialises the changes of all processes of this user; readers need no lock
// since a type's file is only ever replaced whole.
class DatabaseLock {
public:
	DatabaseLock() : fFd(-1)
	{
		std::string root;
		fStatus = database(&root);
		if (fStatus != B_OK)
			return;
		// flock() locks belong to the opening, not the process, so threads exclude each other too.
		// For the same reason a second DatabaseLock made while the first is held by the same
		// thread would wait for ever.
		fFd = open((root + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
		if (fFd >= 0 && flock(fFd, LOCK_EX) != 0) {
			close(fFd);
			fFd = -1;
		}
		if (fFd < 0)
			fStatus = errno_status();
	}
	~DatabaseLock()
	{
		if (fFd >= 0)
			close(fFd); // releases the lock
	}
	status_t Status() const { return fStatus; }

private:
	int fFd;
	status_t fStatus;
};

int open_type(const std::string& path)
{
	// With O_NOFOLLOW a symbolic link in place of a type's file is an error, never followed.
	return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

// The installed type's file, for reading its attributes.
status_t open_installed(const char* type, int* fd)
{
	// On B_OK the caller owns *fd and must close it.
	std::string folder, path;
	status_t status = type_file(type, &folder, &path);
	if (status != B_OK)
		return status;
	*fd = open_type(path);
	return *fd < 0 ? errno_status() : B_OK;
}

// Writes a new file for the type: a copy of the current one's attributes
// (unless fresh), changed by the step, synced, then renamed over the old one.
status_t replace_type(const char* type, bool mustBeNew, bool mustExist,
	const std::function<status_t(int fd)>& change)
{
	std::string folder, path;
	status_t status = type_file(type, &folder, &path);
	if (status != B_OK)
		return status;
	// Taken before the old file is opened: two setters copying the same old state would otherwise
	// each drop the other's change.
	DatabaseLock lock;
	if (lock.Status() != B_OK)
		return lock.Status();
	if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
		return errno_status();

	int old = open_type(path);
	// Only ENOENT means the type is not installed. After another error, going on would replace a
	// file whose attributes could not be read.
	if (old < 0 && errno != ENOENT)
		return errno_status();
	if (old >= 0 && mustBeNew) {
		close(old);
		return B_FILE_EXISTS;
	}
	if (old < 0 && mustExist)
		return B_ENTRY_NOT_FOUND;

	// In the same folder, since rename() cannot cross file systems. The leading '.' hides a file
	// left by a crash from GetInstalledTypes().
	std::string temporary = folder + "/.new.XXXXXX";
	std::vector<char> name(temporary.begin(), temporary.end());
	name.push_back('\0');
	int fd = mkostemp(name.data(), O_CLOEXEC);
	if (fd < 0) {
		status = errno_status();
		if (old >= 0)
			close(old);
		return status;
	}
	if (old >= 0) {
		status = attr_copy_all(old, fd);
		close(old);
	} else {
		// The attribute keeps the type as the caller spelled it, while the file's name is in lower
		// case.
		ssize_t written = attr_write(fd, kTypeAttr, B_MIME_STRING_TYPE, 0, type, strlen(type) + 1);
		status = written < 0 ? (status_t)written : B_OK;
	}
	if (status == B_OK)
		status = change(fd);
	// The contents must be on disk before the rename, or a crash could leave the type's name on an
	// incomplete file.
	if (status == B_OK && fsync(fd) != 0)
		status = errno_status();
	if (close(fd) != 0 && status == B_OK)
		status = errno_status();
	if (status == B_OK && rename(name.data(), path.c_str()) != 0)
		status = errno_status();
	// Whatever failed, the old file is still in place under its name; only the temporary one goes.
	if (status != B_OK) {
		unlink(name.data());
		return status;
	}
	// The rename itself reaches the disk with the folder.
	int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir >= 0) {
		// The change is already visible by now, so a failure here is not reported.
		fsync(dir);
		close(dir);
	}
	return B_OK;
}

status_t write_string(int fd, const char* attribute, const char* value)
{
	ssize_t written = attr_write(fd, attribute, B_STRING_TYPE, 0, value, strlen(value) + 1);
	return written < 0 ? (status_t)written : B_OK;
}

} // namespace

BMimeType::BMimeType() : fStatus(B_NO_INIT)
{
	fType[0] = '\0';
}

BMimeType::BMimeType(const char* type) : fStatus(B_NO_INIT)
{
	fType[0] = '\0';
	SetTo(type);
}

BMimeType::~BMimeType()
{
}

bool BMimeType::IsValid(const char* type)
{
	if (type == NULL)
		return false;
	// The length must stay below the limit, which leaves room for the NUL in a buffer of
	// B_MIME_TYPE_LENGTH.
	size_t length = strnlen(type, B_MIME_TYPE_LENGTH);
	if (length == 0 || length >= B_MIME_TYPE_LENGTH)
		return false;
	const char* slash = strchr(type, '/');
	// Needs exactly one slash with text on both sides: a supertype alone, such as "text", is not
	// valid here.
	if (slash == NULL || slash == type || slash[1] == '\0' || strchr(slash + 1, '/') != NULL)
		return false;
	// A leading '.' would make "." and ".." and clash with the database's
	// own files.
	if (type[0] == '.' || slash[1] == '.')
		return false;
	for (const char* c = type; *c != '\0'; c++) {
		if (c != slash && !is_token_char(*c))
			return false;
	}
	return true;
}

bool BMimeType::IsValid() const
{
	return fStatus == B_OK;
}

status_t BMimeType::SetTo(const char* type)
{
	Unset();
	if (!IsValid(type)) {
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	memcpy(fType, type, strlen(type) + 1);
	fStatus = B_OK;
	return B_OK;
}

status_t BMimeType::SetType(const char* type)
{
	return SetTo(type);
}

void BMimeType::Unset()
{
	fType[0] = '\0';
	fStatus = B_NO_INIT;
}

status_t BMimeType::InitCheck() const
{
	return fStatus;
}

const char* BMimeType::Type() const
{
	return fStatus == B_OK ? fType : NULL;
}

bool BMimeType::IsInstalled() const
{
	std::string folder, path;
	struct stat st;
	// lstat() matches open_type(): a link does not count as an installed type.
	return fStatus == B_OK && type_file(fType, &folder, &path) == B_OK
		&& lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

status_t BMimeType::Install()
{
	if (fStatus != B_OK)
		return fStatus;
	// Nothing to change beyond the type attribute that replace_type() writes into a new file; an
	// installed type gives B_FILE_EXISTS.
	return replace_type(fType, true, false, [](int) { return B_OK; });
}

status_t BMimeType::Delete()
{
	if (fStatus != B_OK)
		return fStatus;
	std::string folder, path;
	status_t status = type_file(fType, &folder, &path);
	if (status != B_OK)
		return status;
	// Also keeps the rmdir() below from removing the folder between the mkdir() and mkostemp() of
	// another process.
	DatabaseLock lock;
	if (lock.Status() != B_OK)
		return lock.Status();
	if (unlink(path.c_str()) != 0)
		return errno_status();
	// Fails harmlessly while other types remain, so the result is ignored.
	rmdir(folder.c_str()); // the supertype's folder goes with its last type
	return B_OK;
}

status_t BMimeType::_GetString(const char* attribute, char* buffer) const
{
	if (buffer == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	int fd;
	status_t status = open_installed(fType, &fd);
	if (status != B_OK)
		return status;
	// The caller's buffer needs room for B_MIME_TYPE_LENGTH bytes at most, and is written only
	// once the value has proved good.
	char value[B_MIME_TYPE_LENGTH];
	ssize_t length = attr_read(fd, attribute, B_STRING_TYPE, 0, value, sizeof(value));
	close(fd);
	if (length < 0)
		return (status_t)length;
	// Stored with its NUL; anything else did not come from the kit.
	if (length == 0 || memchr(value, '\0', length) == NULL)
		return B_BAD_DATA;
	memcpy(buffer, value, strlen(value) + 1);
	return B_OK;
}

status_t BMimeType::_SetString(const char* attribute, const char* value)
{
	if (fStatus != B_OK)
		return fStatus;
	// A longer value would not fit, with its NUL, into what _GetString() reads back.
	if (value == NULL || strnlen(value, B_MIME_TYPE_LENGTH) >= B_MIME_TYPE_LENGTH)
		return B_BAD_VALUE;
	// With neither condition set, setting a value on a type that is not installed installs it.
	return replace_type(fType, false, false,
		[&](int fd) { return write_string(fd, attribute, value); });
}

status_t BMimeType::GetShortDescription(char* description) const
{
	return _GetString(kShortDescAttr, description);
}

status_t BMimeType::SetShortDescription(const char* description)
{
	return _SetString(kShortDescAttr, description);
}

status_t BMimeType::GetLongDescription(char* description) const
{
	return _GetString(kLongDescAttr, description);
}

status_t BMimeType::SetLongDescription(const char* description)
{
	return _SetString(kLongDescAttr, description);
}

status_t BMimeType::GetPreferredApp(char* signature, app_verb verb) const
{
	if (verb != B_OPEN)
		return B_BAD_VALUE;
	return _GetString(kPreferredAppAttr, signature);
}

status_t BMimeType::SetPreferredApp(const char* signature, app_verb verb)
{
	if (verb != B_OPEN || !IsValid(signature))
		return B_BAD_VALUE;
	return _SetString(kPreferredAppAttr, signature);
}

status_t BMimeType::GetAttrInfo(BMessage* info) const
{
	if (info == NULL)
		return B_BAD_VALUE;
	// Emptied before the other checks, so a failure there leaves no stale fields for the caller to
	// take as the answer.
	info->MakeEmpty();
	if (fStatus != B_OK)
		return fStatus;
	int fd;
	status_t status = open_installed(fType, &fd);
	if (status != B_OK)
		return status;
	attr_info stored;
	status = attr_info_of(fd, kAttrInfoAttr, &stored);
	std::vector<char> bytes;
	if (status == B_OK) {
		bytes.resize(stored.size);
		ssize_t got = attr_read(fd, kAttrInfoAttr, B_MESSAGE_TYPE, 0, bytes.data(), bytes.size());
		status = got < 0 ? (status_t)got : B_OK;
		// The read may give fewer bytes than the size announced; Unflatten() must see only those
		// that arrived.
		bytes.resize(got < 0 ? 0 : got);
	}
	close(fd);
	if (status == B_OK)
		status = info->Unflatten(bytes.data(), bytes.size());
	return status;
}

status_t BMimeType::SetAttrInfo(const BMessage* info)
{
	if (info == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	ssize_t size = info->FlattenedSize();
	if (size < 0)
		return (status_t)size;
	// Flattened before replace_type() is called, so a message that cannot be flattened never
	// touches the database or its lock.
	std::vector<char> bytes(size);
	status_t status = info->Flatten(bytes.data(), size);
	if (status != B_OK)
		return status;
	return replace_type(fType, false, false, [&](int fd) {
		ssize_t written = attr_write(fd, kAttrInfoAttr, B_MESSAGE_TYPE, 0, bytes.data(), size);
		return written < 0 ? (status_t)written : B_OK;
	});
}

status_t BMimeType::GetInstalledTypes(BMessage* types)
{
	if (types == NULL)
		return B_BAD_VALUE;
	std::string root;
	status_t status = database(&root);
	if (status != B_OK)
		return status;
	std::vector<std::string> found;
	// A folder that cannot be opened adds no names and is no error: it may have gone with its last
	// type since it was listed.
	auto list = [](const std::string& folder, std::vector<std::string>* names, bool folders) {
		DIR* dir = opendir(folder.c_str());
		if (dir == NULL)
			return;
		while (struct dirent* entry = readdir(dir)) {
			if (entry->d_name[0] == '.')
				continue;
			struct stat st;
			std::string path = folder + "/" + entry->d_name;
			if (lstat(path.c_str(), &st) == 0
				&& (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
				names->push_back(entry->d_name);
		}
		closedir(dir);
	};
	std::vector<std::string> supertypes;
	list(root, &supertypes, true);
	for (const std::string& super : supertypes) {
		std::vector<std::string> subtypes;
		list(root + "/" + super, &subtypes, false);
		for (const std::string& sub : subtypes) {
			std::string type = super + "/" + sub;
			// Leaves out stray files whose names could not be types.
			if (IsValid(type.c_str()))
				found.push_back(type);
		}
	}
	// readdir() gives no useful order; sorting makes the answer the same each time.
	std::sort(found.begin(), found.end());
	for (const std::string& type : found) {
		// Added to what the message already holds, which is not emptied first.
		status = types->AddString("types", type.c_str());
		if (status != B_OK)
			return status;
	}
	return B_OK;
}
