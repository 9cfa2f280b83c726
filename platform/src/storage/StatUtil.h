// Applies the fields BStatable's setters ask for, by descriptor or by path.
#ifndef KIT_STORAGE_STAT_UTIL_H
#define KIT_STORAGE_STAT_UTIL_H

#include <sys/stat.h>

#include <SupportDefs.h>

namespace kit {

enum {
	kStatOwner = 1,
	kStatGroup = 2,
	kStatPermissions = 4,
	kStatModificationTime = 8,
	kStatAccessTime = 16,
};

// fd >= 0 works on the descriptor; otherwise on path, links not followed.
status_t apply_stat(int fd, const char* path, const struct stat& st, uint32 what);

} // namespace kit

#endif
