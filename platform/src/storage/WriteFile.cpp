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

// A FIFO is opened without blocking: a reader started beside the writer
// (cat fifo & ...) is given a moment to open its end, but with no reader
// the write fails (ENXIO) instead of waiting for one for ever. Once open,
// the writes wait for the reader as any pipe's do.
const int kReaderTries = 200;
const useconds_t kReaderPause = 10000; // 2 s in all

status_t write_directly(const char* path, const char* bytes, size_t size)
{
	int fd = -1;
	for (int i = 0; i < kReaderTries; i++) {
		fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
		if (fd >= 0 || errno != ENXIO)
			break;
		usleep(kReaderPause);
	}
	if (fd < 0 && errno == ENXIO)
		return B_BUSTED_PIPE;
	if (fd < 0)
		return failed(errno);
	int flags = fcntl(fd, F_GETFL);
	struct stat st;
	bool ok = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && fstat(fd, &st) == 0;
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

// Whether the kernel's protected_symlinks rule lets this process follow the
// link in the folder: in a sticky folder that anyone may write to (/tmp),
// only a link of this user or of the folder's owner is followed, so that
// another user's link planted there never leads a write into this user's
// files. The rule is kept whether or not the kernel's own setting is on.
bool may_follow(const struct stat& link, const std::string& folder)
{
	struct stat st;
	if (stat(folder.empty() ? "/" : folder.c_str(), &st) != 0)
		return false;
	bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
	return !shared || link.st_uid == geteuid() || link.st_uid == st.st_uid;
}

// The path with every link followed as the kernel follows it (at most 40,
// each allowed by may_follow), into *out: a path through real folders
// only. 0, or the errno of the refusal. A leaf (or folder) that is not there
// ends the walk with the rest of the path as it is; so does a link whose
// target is no path (a pipe's, under /proc).
int follow_links(const char* path, std::string* out)
{
	std::string pending = path;
	if (pending[0] != '/') {
		char* cwd = getcwd(NULL, 0);
		if (cwd == NULL)
			return errno;
		pending = std::string(cwd) + "/" + pending;
		free(cwd);
	}
	std::string done; // resolved so far; "" is the root
	int links = 0;
	size_t at = 0;
	while (at < pending.size()) {
		size_t end = pending.find('/', at);
		if (end == std::string::npos)
			end = pending.size();
		std::string name = pending.substr(at, end - at);
		std::string rest = end < pending.size() ? pending.substr(end + 1) : "";
		at = end + 1;
		if (name.empty() || name == ".")
			continue;
		if (name == "..") {
			size_t slash = done.rfind('/');
			done.erase(slash == std::string::npos ? 0 : slash);
			continue;
		}
		std::string next = done + "/" + name;
		struct stat link;
		if (lstat(next.c_str(), &link) != 0) {
			if (errno != ENOENT)
				return errno;
			*out = rest.empty() ? next : next + "/" + rest;
			return 0;
		}
		if (!S_ISLNK(link.st_mode)) {
			done = next;
			continue;
		}
		if (++links > 40)
			return ELOOP;
		if (!may_follow(link, done))
			return EACCES;
		char target[PATH_MAX];
		ssize_t length = readlink(next.c_str(), target, sizeof(target) - 1);
		if (length < 0)
			return errno;
		target[length] = '\0';
		if (target[0] == '/')
			done.clear();
		pending = rest.empty() ? std::string(target) : std::string(target) + "/" + rest;
		at = 0;
	}
	*out = done.empty() ? "/" : done;
	return 0;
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
	std::string target;
	int refused = follow_links(path, &target);
	if (refused != 0)
		return failed(refused);
	struct stat st;
	if (stat(path, &st) != 0) {
		if (errno != ENOENT)
			return failed(errno);
		// A link that names nothing is neither a file nor nothing.
		if (lstat(path, &st) == 0)
			return failed(ENOENT);
		return write_replacing(target, NULL, data, size);
	}
	if (S_ISDIR(st.st_mode))
		return failed(EISDIR);
	// Through a link too: /dev/stdout names a pipe or a terminal, by a link
	// that only the kernel follows.
	if (!S_ISREG(st.st_mode))
		return write_directly(path, data, size);
	// The link stays; the file it names gets the content. Another writer may
	// have renamed a new file over it since: that one is replaced then, with
	// the mode and owner it has now.
	struct stat real;
	if (stat(target.c_str(), &real) != 0 || !S_ISREG(real.st_mode))
		return failed(ENOENT);
	return write_replacing(target, &real, data, size);
}
