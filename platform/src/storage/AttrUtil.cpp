#include "storage/AttrUtil.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/xattr.h>

#include <StorageDefs.h>

#include "storage/PathUtil.h"

namespace kit {

static const char kValuePrefix[] = "user.";
static const char kTypePrefix[] = "user.kit.type.";
static const char kReservedPrefix[] = "kit.type.";
// The kernel's limits: names of 255 bytes, values of 64 KiB.
static const size_t kKernelNameLength = 255;
static const size_t kKernelValueSize = 65536;

const size_t kMaxAttrNameLength = kKernelNameLength - (sizeof(kTypePrefix) - 1);

static status_t attr_names(const char* name, std::string* value, std::string* type)
{
	if (name == NULL || name[0] == '\0')
		return B_BAD_VALUE;
	size_t length = strlen(name);
	if (length > kMaxAttrNameLength)
		return B_NAME_TOO_LONG;
	if (strncmp(name, kReservedPrefix, sizeof(kReservedPrefix) - 1) == 0)
		return B_BAD_VALUE;
	*value = std::string(kValuePrefix) + name;
	*type = std::string(kTypePrefix) + name;
	return B_OK;
}

// Reads a whole value whose size read(NULL, 0) tells; the value may change
// size between the size query and the read, so that race is retried.
template <typename Read> static status_t read_sized(std::vector<char>* data, Read read)
{
	for (int attempt = 0; attempt < 8; attempt++) {
		ssize_t size = read(NULL, 0);
		if (size < 0)
			return errno_status();
		data->resize(size);
		ssize_t got = read(data->data(), data->size());
		if (got >= 0) {
			data->resize(got);
			return B_OK;
		}
		if (errno != ERANGE)
			return errno_status();
	}
	return B_BUSY;
}

// A whole extended attribute.
static status_t get_whole(int fd, const std::string& name, std::vector<char>* data)
{
	return read_sized(data, [fd, &name](char* buffer, size_t size) {
		return fgetxattr(fd, name.c_str(), buffer, size);
	});
}

// The whole list of the file's extended attributes' names.
static status_t list_whole(int fd, std::vector<char>* data)
{
	return read_sized(data,
		[fd](char* buffer, size_t size) { return flistxattr(fd, buffer, size); });
}

static status_t store_type(int fd, const std::string& typeName, type_code type)
{
	unsigned char bytes[4] = {(unsigned char)(type >> 24), (unsigned char)(type >> 16),
		(unsigned char)(type >> 8), (unsigned char)type};
	if (fsetxattr(fd, typeName.c_str(), bytes, sizeof(bytes), 0) != 0)
		return errno_status();
	return B_OK;
}

static type_code load_type(int fd, const std::string& typeName)
{
	unsigned char bytes[4];
	if (fgetxattr(fd, typeName.c_str(), bytes, sizeof(bytes)) != (ssize_t)sizeof(bytes))
		return B_RAW_TYPE;
	return ((type_code)bytes[0] << 24) | ((type_code)bytes[1] << 16) | ((type_code)bytes[2] << 8)
		| bytes[3];
}

ssize_t attr_write(int fd, const char* name, type_code type, off_t offset, const void* buffer,
	size_t length)
{
	std::string valueName, typeName;
	status_t status = attr_names(name, &valueName, &typeName);
	if (status != B_OK)
		return status;
	if ((buffer == NULL && length > 0) || offset < 0)
		return B_BAD_VALUE;
	if (length > kKernelValueSize || (uint64)offset > kKernelValueSize - length)
		return B_BAD_VALUE;

	// The old value is kept for writing further in, and for putting back.
	std::vector<char> old;
	status_t oldStatus = get_whole(fd, valueName, &old);
	if (oldStatus != B_OK && oldStatus != B_ENTRY_NOT_FOUND)
		return oldStatus;
	bool sameType = fgetxattr(fd, typeName.c_str(), NULL, 0) == 4
		&& load_type(fd, typeName) == type;

	// Writing at 0 replaces the value; writing further in keeps what is
	// there and fills a gap with zeros.
	std::vector<char> data;
	if (offset > 0) {
		data = old;
		if (data.size() < (size_t)offset + length)
			data.resize((size_t)offset + length, 0);
	} else
		data.resize(length);
	if (length > 0)
		memcpy(data.data() + offset, buffer, length);

	// The value is replaced in one call, so a failed write keeps the old one.
	// A changed type is written after it; when that fails, the old value goes
	// back, so the pair never mixes old and new.
	if (fsetxattr(fd, valueName.c_str(), data.data(), data.size(), 0) != 0)
		return errno_status();
	if (sameType)
		return (ssize_t)length;
	status = store_type(fd, typeName, type);
	if (status != B_OK) {
		if (oldStatus == B_OK)
			fsetxattr(fd, valueName.c_str(), old.data(), old.size(), 0);
		else
			fremovexattr(fd, valueName.c_str());
		return status;
	}
	return (ssize_t)length;
}

ssize_t attr_read(int fd, const char* name, type_code /*type*/, off_t offset, void* buffer,
	size_t length)
{
	// The type asked for is not checked: attributes are found by name, and
	// the stored type is only informative (GetAttrInfo gives it).
	std::string valueName, typeName;
	status_t status = attr_names(name, &valueName, &typeName);
	if (status != B_OK)
		return status;
	if ((buffer == NULL && length > 0) || offset < 0)
		return B_BAD_VALUE;
	std::vector<char> data;
	status = get_whole(fd, valueName, &data);
	if (status != B_OK)
		return status;
	if ((uint64)offset >= data.size())
		return 0;
	size_t count = data.size() - (size_t)offset;
	if (count > length)
		count = length;
	if (count > (size_t)SSIZE_MAX)
		count = SSIZE_MAX;
	memcpy(buffer, data.data() + offset, count);
	return (ssize_t)count;
}

status_t attr_remove(int fd, const char* name)
{
	std::string valueName, typeName;
	status_t status = attr_names(name, &valueName, &typeName);
	if (status != B_OK)
		return status;
	if (fremovexattr(fd, valueName.c_str()) != 0)
		return errno_status();
	fremovexattr(fd, typeName.c_str());
	return B_OK;
}

status_t attr_rename(int fd, const char* oldName, const char* newName)
{
	std::string oldValue, oldType, newValue, newType;
	status_t status = attr_names(oldName, &oldValue, &oldType);
	if (status == B_OK)
		status = attr_names(newName, &newValue, &newType);
	if (status != B_OK)
		return status;
	if (oldValue == newValue)
		return B_OK;
	std::vector<char> data;
	status = get_whole(fd, oldValue, &data);
	if (status != B_OK)
		return status;
	type_code type = load_type(fd, oldType);
	if (fsetxattr(fd, newValue.c_str(), data.data(), data.size(), 0) != 0)
		return errno_status();
	status = store_type(fd, newType, type);
	if (status != B_OK)
		return status;
	return attr_remove(fd, oldName);
}

status_t attr_info_of(int fd, const char* name, attr_info* info)
{
	if (info == NULL)
		return B_BAD_VALUE;
	std::string valueName, typeName;
	status_t status = attr_names(name, &valueName, &typeName);
	if (status != B_OK)
		return status;
	ssize_t size = fgetxattr(fd, valueName.c_str(), NULL, 0);
	if (size < 0)
		return errno_status();
	info->size = size;
	info->type = load_type(fd, typeName);
	return B_OK;
}

status_t attr_list(int fd, std::vector<std::string>* names)
{
	std::vector<char> data;
	status_t status = list_whole(fd, &data);
	if (status != B_OK)
		return status;
	names->clear();
	size_t start = 0;
	while (start < data.size()) {
		const char* entry = data.data() + start;
		size_t length = strnlen(entry, data.size() - start);
		start += length + 1;
		std::string name(entry, length);
		if (name.compare(0, sizeof(kValuePrefix) - 1, kValuePrefix) != 0)
			continue;
		if (name.compare(0, sizeof(kTypePrefix) - 1, kTypePrefix) == 0)
			continue;
		name.erase(0, sizeof(kValuePrefix) - 1);
		if (name.empty() || name.size() > B_ATTR_NAME_LENGTH)
			continue;
		names->push_back(name);
	}
	return B_OK;
}

status_t attr_copy_all(int from, int to)
{
	std::vector<char> list;
	status_t status = list_whole(from, &list);
	if (status == B_UNSUPPORTED)
		return B_OK; // nothing can have been stored
	if (status != B_OK)
		return status;
	size_t start = 0;
	while (start < list.size()) {
		const char* entry = list.data() + start;
		size_t length = strnlen(entry, list.size() - start);
		start += length + 1;
		std::string name(entry, length);
		bool user = name.compare(0, sizeof(kValuePrefix) - 1, kValuePrefix) == 0;
		std::vector<char> value;
		status = get_whole(from, name, &value);
		if (status == B_ENTRY_NOT_FOUND)
			continue; // removed meanwhile
		if (status == B_OK && fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
			status = errno_status();
		// Security labels and the like may not be ours to set; the user's
		// attributes must all come along.
		if (status != B_OK && user)
			return status;
	}
	return B_OK;
}

} // namespace kit
