#include <kit/WriteFile.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <Errors.h>

namespace {

// The status for errno, which stays as the caller's reason.
status_t failed(int error)
{
	errno = error;
	return kit_status_from_errno(error);
}

bool write_full(int fd, const char* bytes, size_t size)
{
	while (size > 0) {
		ssize_t written = write(fd, bytes, size);
		if (written < 0 && errno == EINTR)
			continue;
		if (written < 0)
			return false;
		bytes += written;
		size -= (size_t)written;
	}
	return true;
}

status_t write_directly(const char* path, const char* bytes, size_t size)
{
	int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return failed(errno);
	struct stat st;
	bool ok = fstat(fd, &st) == 0;
	// Replaced by a regular file since it was looked at: writing into it
	// would leave old bytes behind the new.
	if (ok && S_ISREG(st.st_mode)) {
		close(fd);
		return failed(EBUSY);
	}
	ok = ok && write_full(fd, bytes, size);
	int error = errno;
	if (close(fd) != 0 && ok) {
		ok = false;
		error = errno;
	}
	return ok ? B_OK : failed(error);
}

status_t write_replacing(const std::string& target, const struct stat* old, const char* bytes,
	size_t size)
{
	size_t slash = target.rfind('/');
	std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
	std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
	// A leaf of any legal length leaves room for the dot and the suffix.
	std::string temp = folder + "." + leaf.substr(0, 200) + ".XXXXXX";
	int fd = mkostemp(&temp[0], O_CLOEXEC);
	if (fd < 0)
		return failed(errno);
	mode_t mode;
	if (old != NULL)
		mode = old->st_mode & 07777;
	else {
		mode_t mask = umask(0);
		umask(mask);
		mode = 0666 & ~mask;
	}
	// Another's file may not be ours to give away: then it becomes ours.
	bool ok = old == NULL || fchown(fd, old->st_uid, old->st_gid) == 0 || errno == EPERM;
	ok = ok && fchmod(fd, mode) == 0 && write_full(fd, bytes, size) && fsync(fd) == 0;
	int error = errno;
	if (close(fd) != 0 && ok) {
		ok = false;
		error = errno;
	}
	if (ok && rename(temp.c_str(), target.c_str()) != 0) {
		ok = false;
		error = errno;
	}
	if (!ok) {
		unlink(temp.c_str());
		return failed(error);
	}
	return B_OK;
}

} // namespace

status_t kit_write_file(const char* path, const void* bytes, size_t size)
{
	if (path == NULL || path[0] == '\0' || (bytes == NULL && size > 0))
		return failed(EINVAL);
	const char* data = (const char*)bytes;
	if (strcmp(path, "-") == 0) {
		if (fwrite(data, 1, size, stdout) != size || fflush(stdout) != 0)
			return failed(errno);
		return B_OK;
	}
	struct stat st;
	if (stat(path, &st) != 0) {
		if (errno != ENOENT)
			return failed(errno);
		// A link that names nothing is neither a file nor nothing.
		if (lstat(path, &st) == 0)
			return failed(ENOENT);
		return write_replacing(path, NULL, data, size);
	}
	if (S_ISDIR(st.st_mode))
		return failed(EISDIR);
	// Through a link too: /dev/stdout names a pipe or a terminal.
	if (!S_ISREG(st.st_mode))
		return write_directly(path, data, size);
	std::string target = path;
	struct stat link;
	if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
		// The link stays; the file it names gets the content.
		char* real = realpath(path, NULL);
		if (real == NULL)
			return failed(errno);
		target = real;
		free(real);
	}
	return write_replacing(target, &st, data, size);
}
