#include <fs_index.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include <StorageDefs.h>
#include <TypeConstants.h>

#include "storage/MountTable.h"
#include "storage/PathUtil.h"

using namespace kit;

// The registry of a volume is a folder; each index is one small file in it,
// named by the attribute (escaped), holding "0xTYPE 0xFLAGS\n". An index
// file is written whole under a temporary name and then linked into place,
// which fails when the name is taken: two processes never lose an index,
// and a crash leaves at most a temporary file, which nothing reads.

namespace {

const char kTemporaryPrefix[] = ".new.";
const size_t kRecordLength = 22; // "0x%08x 0x%08x\n"

// The file system's own identity where the kernel has one (for disks, it
// comes from the file system's UUID, so the registry stays with the volume
// across mounts), else its device number.
status_t registry_of(dev_t device, std::string* folder)
{
	MountedVolume volume;
	if (device == (dev_t)-1 || !find_mounted_volume(device, &volume))
		return B_BAD_VALUE;
	struct statfs info;
	if (statfs(volume.point.c_str(), &info) != 0)
		return errno_status();
	int words[2];
	memcpy(words, &info.f_fsid, sizeof(words));
	char key[64];
	if (words[0] != 0 || words[1] != 0)
		snprintf(key, sizeof(key), "fsid-%08x%08x", (unsigned)words[0], (unsigned)words[1]);
	else
		snprintf(key, sizeof(key), "dev-%u-%u", major(device), minor(device));
	std::string root;
	status_t status = settings_folder("indices", &root);
	if (status != B_OK)
		return status;
	*folder = root + "/" + key;
	if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST)
		return errno_status();
	return B_OK;
}

// '%' and '/' are escaped, and a leading '.', which the registry keeps for
// its own files.
status_t file_name_of(const char* name, std::string* out)
{
	if (name == NULL || name[0] == '\0')
		return B_BAD_VALUE;
	if (strlen(name) > B_ATTR_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	out->clear();
	for (const char* c = name; *c != '\0'; c++) {
		if (*c == '%' || *c == '/' || (c == name && *c == '.')) {
			char escape[4];
			snprintf(escape, sizeof(escape), "%%%02X", (unsigned char)*c);
			*out += escape;
		} else
			*out += *c;
	}
	if (out->size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	return B_OK;
}

int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

bool index_name_of(const char* file, std::string* out)
{
	if (file[0] == '.')
		return false;
	out->clear();
	for (const char* c = file; *c != '\0'; c++) {
		if (*c != '%') {
			*out += *c;
			continue;
		}
		int high = hex_digit(c[1]);
		int low = high >= 0 ? hex_digit(c[2]) : -1;
		if (low < 0)
			return false;
		*out += (char)(high * 16 + low);
		c += 2;
	}
	return !out->empty() && out->find('\0') == std::string::npos;
}

bool indexable(uint32 type)
{
	switch (type) {
	case B_STRING_TYPE:
	case B_INT32_TYPE:
	case B_UINT32_TYPE:
	case B_INT64_TYPE:
	case B_UINT64_TYPE:
	case B_FLOAT_TYPE:
	case B_DOUBLE_TYPE:
	case B_TIME_TYPE:
		return true;
	default:
		return false;
	}
}

bool parse_hex_word(const char* text, uint32* value)
{
	if (text[0] != '0' || text[1] != 'x')
		return false;
	uint32 result = 0;
	for (int i = 2; i < 10; i++) {
		int digit = hex_digit(text[i]);
		if (digit < 0)
			return false;
		result = result << 4 | (uint32)digit;
	}
	*value = result;
	return true;
}

bool parse_record(const char* bytes, size_t length, uint32* type, uint32* flags)
{
	return length == kRecordLength && bytes[10] == ' ' && bytes[21] == '\n'
		&& parse_hex_word(bytes, type) && parse_hex_word(bytes + 11, flags) && indexable(*type);
}

struct IndexDir {
	DIR* dir;
	struct dirent entry;
};

} // namespace

int fs_create_index(dev_t device, const char* name, uint32 type, uint32 flags)
{
	std::string folder, file;
	status_t status = file_name_of(name, &file);
	if (status != B_OK)
		return status;
	if (!indexable(type))
		return B_BAD_TYPE;
	status = registry_of(device, &folder);
	if (status != B_OK)
		return status;

	std::string temporary = folder + "/" + kTemporaryPrefix + "XXXXXX";
	std::vector<char> path(temporary.begin(), temporary.end());
	path.push_back('\0');
	int fd = mkostemp(path.data(), O_CLOEXEC);
	if (fd < 0)
		return errno_status();
	char record[kRecordLength + 1];
	snprintf(record, sizeof(record), "0x%08x 0x%08x\n", (unsigned)type, (unsigned)flags);
	status = write(fd, record, kRecordLength) == (ssize_t)kRecordLength ? (status_t)B_OK
																		: (status_t)B_IO_ERROR;
	if (status == B_OK && fsync(fd) != 0)
		status = errno_status();
	if (close(fd) != 0 && status == B_OK)
		status = errno_status();
	if (status == B_OK && link(path.data(), (folder + "/" + file).c_str()) != 0)
		status = errno_status();
	unlink(path.data());
	if (status != B_OK)
		return status;
	int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir >= 0) {
		fsync(dir);
		close(dir);
	}
	return B_OK;
}

int fs_remove_index(dev_t device, const char* name)
{
	std::string folder, file;
	status_t status = file_name_of(name, &file);
	if (status == B_OK)
		status = registry_of(device, &folder);
	if (status != B_OK)
		return status;
	if (unlink((folder + "/" + file).c_str()) != 0)
		return errno_status();
	return B_OK;
}

int fs_stat_index(dev_t device, const char* name, index_info* info)
{
	if (info == NULL)
		return B_BAD_VALUE;
	std::string folder, file;
	status_t status = file_name_of(name, &file);
	if (status == B_OK)
		status = registry_of(device, &folder);
	if (status != B_OK)
		return status;
	int fd = open((folder + "/" + file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
	if (fd < 0)
		return errno_status();
	struct stat st;
	char record[kRecordLength + 1];
	ssize_t length = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, record, sizeof(record))
																: -1;
	close(fd);
	uint32 type, flags;
	if (length < 0 || !parse_record(record, (size_t)length, &type, &flags))
		return B_BAD_DATA;
	info->type = type;
	info->size = 0;
	info->modification_time = st.st_mtime;
	info->creation_time = st.st_mtime;
	info->uid = st.st_uid;
	info->gid = st.st_gid;
	return B_OK;
}

namespace {

// The errno for a status of the registry's folder, so that the caller
// names the real cause (a settings folder under a HOME that is a file is
// "not a folder", not an input/output error).
int errno_of(status_t status)
{
	switch (status) {
	case B_BAD_VALUE:
		return ENODEV; // no mounted volume of that device
	case B_NOT_A_DIRECTORY:
		return ENOTDIR;
	case B_ENTRY_NOT_FOUND:
		return ENOENT;
	case B_PERMISSION_DENIED:
		return EACCES;
	case B_NOT_ALLOWED:
		return EPERM;
	case B_READ_ONLY_DEVICE:
		return EROFS;
	case B_DEVICE_FULL:
		return ENOSPC;
	case B_NAME_TOO_LONG:
		return ENAMETOOLONG;
	case B_LINK_LIMIT:
		return ELOOP;
	case B_NO_MEMORY:
		return ENOMEM;
	case B_FILE_EXISTS:
		return EEXIST;
	default:
		return EIO;
	}
}

} // namespace

DIR* fs_open_index_dir(dev_t device)
{
	std::string folder;
	status_t status = registry_of(device, &folder);
	if (status != B_OK) {
		errno = errno_of(status);
		return NULL;
	}
	IndexDir* index = new (std::nothrow) IndexDir;
	if (index == NULL) {
		errno = ENOMEM;
		return NULL;
	}
	index->dir = opendir(folder.c_str());
	if (index->dir == NULL) {
		int error = errno;
		delete index;
		errno = error;
		return NULL;
	}
	return (DIR*)index;
}

struct dirent* fs_read_index_dir(DIR* dir)
{
	if (dir == NULL)
		return NULL;
	IndexDir* index = (IndexDir*)dir;
	while (struct dirent* entry = readdir(index->dir)) {
		std::string name;
		if (!index_name_of(entry->d_name, &name) || name.size() >= sizeof(index->entry.d_name))
			continue;
		index->entry = *entry;
		memcpy(index->entry.d_name, name.c_str(), name.size() + 1);
		return &index->entry;
	}
	return NULL;
}

void fs_rewind_index_dir(DIR* dir)
{
	if (dir != NULL)
		rewinddir(((IndexDir*)dir)->dir);
}

int fs_close_index_dir(DIR* dir)
{
	if (dir == NULL)
		return B_BAD_VALUE;
	IndexDir* index = (IndexDir*)dir;
	closedir(index->dir);
	delete index;
	return B_OK;
}
