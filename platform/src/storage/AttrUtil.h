// Attributes as Linux extended attributes. "user.<name>" holds exactly the
// value bytes; the type code lives in the companion "user.kit.type.<name>"
// as four bytes, most significant first (so 'CSTR' reads as the text CSTR).
// Names that start with "kit.type." are reserved for the companions.
#ifndef KIT_STORAGE_ATTR_UTIL_H
#define KIT_STORAGE_ATTR_UTIL_H

#include <sys/types.h>

#include <string>
#include <vector>

#include <SupportDefs.h>
#include <fs_attr.h>

namespace kit {

// Longest attribute name the kit accepts: the companion's name must fit the
// kernel's 255-byte limit too.
extern const size_t kMaxAttrNameLength;

ssize_t attr_write(int fd, const char* name, type_code type, off_t offset, const void* buffer,
	size_t length);
ssize_t attr_read(int fd, const char* name, type_code type, off_t offset, void* buffer,
	size_t length);
status_t attr_remove(int fd, const char* name);
status_t attr_rename(int fd, const char* oldName, const char* newName);
status_t attr_info_of(int fd, const char* name, attr_info* info);
// The user's attribute names, companions left out.
status_t attr_list(int fd, std::vector<std::string>* names);

// Copies every extended attribute of one open file to another (all
// namespaces that can be read); fails when a "user." one cannot be copied.
status_t attr_copy_all(int from, int to);

} // namespace kit

#endif
