/*
 * Writes the selected fields of a stat to an open descriptor or a path, in the order ownership,
 * mode, times, and stops at the first failure, so earlier groups stay changed when a later one
 * fails.
 */
#include "storage/StatUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/PathUtil.h"

namespace kit {

status_t apply_stat(int fd, const char* path, const struct stat& st, uint32 what)
{
	if (fd < 0 && path == NULL)
		return B_NO_INIT;
	if (what & (kStatOwner | kStatGroup)) {
		// An id of -1 makes chown leave that side as it is, so one call serves owner, group or
		// both.
		uid_t owner = (what & kStatOwner) ? st.st_uid : (uid_t)-1;
		gid_t group = (what & kStatGroup) ? st.st_gid : (gid_t)-1;
		int result = fd >= 0 ? fchown(fd, owner, group) : lchown(path, owner, group);
		if (result != 0)
			return errno_status();
	}
	// Mode follows ownership because chown can clear the set-ID bits.
	if (what & kStatPermissions) {
		// A link's own mode cannot be set on Linux: refused (B_UNSUPPORTED)
		// rather than passed on to what it names.
		int result = fd >= 0 ? fchmod(fd, st.st_mode & 07777)
							 : fchmodat(AT_FDCWD, path, st.st_mode & 07777, AT_SYMLINK_NOFOLLOW);
		if (result != 0)
			return errno_status();
	}
	if (what & (kStatModificationTime | kStatAccessTime)) {
		struct timespec times[2];
		// UTIME_OMIT keeps a time that was not asked for.
		times[0].tv_nsec = UTIME_OMIT;
		times[1].tv_nsec = UTIME_OMIT;
		times[0].tv_sec = 0;
		times[1].tv_sec = 0;
		if (what & kStatAccessTime) {
			times[0].tv_sec = st.st_atime;
			times[0].tv_nsec = 0;
		}
		if (what & kStatModificationTime) {
			times[1].tv_sec = st.st_mtime;
			times[1].tv_nsec = 0;
		}
		int result = fd >= 0 ? futimens(fd, times)
							 : utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
		if (result != 0)
			return errno_status();
	}
	return B_OK;
}

} // namespace kit
