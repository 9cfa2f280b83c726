#include "tools/support/tool_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include <Errors.h>

#include "tools/version.h"

namespace toolio {

namespace {

	bool fail(const char* program, const char* name, const char* reason)
	{
		fprintf(stderr, "%s: cannot read %s: %s\n", program, name, reason);
		return false;
	}

	bool too_large(const char* program, const char* name, size_t limit)
	{
		return fail(program, name,
			("more than " + size_text(limit) + ", the most it reads").c_str());
	}

	// Reads until size bytes are in or the input ends; the count read, or -1.
	ssize_t read_full(int fd, char* buffer, size_t size)
	{
		size_t done = 0;
		while (done < size) {
			ssize_t got = read(fd, buffer + done, size - done);
			if (got < 0 && errno == EINTR)
				continue;
			if (got < 0)
				return -1;
			if (got == 0)
				break;
			done += static_cast<size_t>(got);
		}
		return static_cast<ssize_t>(done);
	}

	// Reads to the end of the input. A regular file's size is known: its bytes
	// and the end-of-file fit one allocation. Other inputs grow by doubling; one
	// byte past the bound tells a full input from a longer one.
	bool read_all(const char* program, const char* name, int fd, size_t expected, size_t limit,
		std::vector<char>* bytes)
	{
		if (expected > limit)
			return too_large(program, name, limit);
		size_t filled = 0;
		size_t capacity = expected + 1;
		for (;;) {
			bytes->resize(capacity);
			ssize_t got = read_full(fd, bytes->data() + filled, capacity - filled);
			if (got < 0)
				return fail(program, name, strerror(errno));
			filled += static_cast<size_t>(got);
			if (filled > limit)
				return too_large(program, name, limit);
			if (filled < capacity) {
				bytes->resize(filled);
				return true;
			}
			capacity = capacity > limit / 2 ? limit + 1 : capacity * 2;
		}
	}

	bool cannot_write(const char* program, const char* name, int error)
	{
		fprintf(stderr, "%s: cannot write %s: %s\n", program, name, strerror(error));
		return false;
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
			size -= static_cast<size_t>(written);
		}
		return true;
	}

	bool write_directly(const char* program, const char* path, const char* bytes, size_t size)
	{
		int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
		if (fd < 0)
			return cannot_write(program, path, errno);
		bool ok = write_full(fd, bytes, size);
		int error = errno;
		if (close(fd) != 0 && ok) {
			ok = false;
			error = errno;
		}
		return ok || cannot_write(program, path, error);
	}

	// The new content under a name of its own beside the target, renamed over
	// it once complete; the mode (and, where allowed, the owner) of the file it
	// replaces are kept.
	bool write_replacing(const char* program, const std::string& target, const struct stat* old,
		const char* bytes, size_t size)
	{
		size_t slash = target.rfind('/');
		std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
		std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
		std::string temp = folder + (slash == std::string::npos ? "/." : ".") + leaf.substr(0, 200)
			+ ".XXXXXX";
		int fd = mkostemp(&temp[0], O_CLOEXEC);
		if (fd < 0)
			return cannot_write(program, target.c_str(), errno);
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
			return cannot_write(program, target.c_str(), error);
		}
		return true;
	}

} // namespace

bool write_output(const char* program, const char* path, const void* bytes, size_t size)
{
	const char* data = static_cast<const char*>(bytes);
	if (strcmp(path, "-") == 0) {
		if (fwrite(data, 1, size, stdout) != size || fflush(stdout) != 0)
			return cannot_write(program, "standard output", errno);
		return true;
	}
	std::string target = path;
	struct stat st;
	if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
		// The link stays; what it names gets the content.
		char* real = realpath(path, NULL);
		if (real == NULL)
			return cannot_write(program, path, errno);
		target = real;
		free(real);
	}
	if (stat(target.c_str(), &st) != 0) {
		if (errno != ENOENT)
			return cannot_write(program, path, errno);
		return write_replacing(program, target, NULL, data, size);
	}
	if (S_ISDIR(st.st_mode))
		return cannot_write(program, path, EISDIR);
	if (!S_ISREG(st.st_mode))
		return write_directly(program, target.c_str(), data, size);
	return write_replacing(program, target, &st, data, size);
}

bool read_input(const char* program, const char* path, size_t limit, std::vector<char>* bytes)
{
	bytes->clear();
	bool standardInput = strcmp(path, "-") == 0;
	const char* name = standardInput ? "standard input" : path;
	// A FIFO or a device at the name must not hold the open.
	int fd = standardInput ? STDIN_FILENO
						   : open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return fail(program, name, strerror(errno));
	struct stat st;
	bool ok;
	if (fstat(fd, &st) != 0)
		ok = fail(program, name, strerror(errno));
	else if (S_ISDIR(st.st_mode))
		ok = fail(program, name, strerror(EISDIR));
	else if (!standardInput && !S_ISREG(st.st_mode))
		ok = fail(program, name, "not a regular file");
	else if (!standardInput && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
		ok = fail(program, name, strerror(errno));
	else {
		try {
			size_t expected = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size)
				: limit < 65535                   ? limit
												  : 65535;
			ok = read_all(program, name, fd, expected, limit, bytes);
		} catch (const std::bad_alloc&) {
			ok = fail(program, name, strerror(ENOMEM));
		}
	}
	if (!standardInput)
		close(fd);
	if (!ok)
		std::vector<char>().swap(*bytes);
	return ok;
}

void print_version(const char* program)
{
	printf("%s %s (HTML view add-on of the Orvet mail client)\n", program, PROJECT_VERSION);
}

int usage_error(const char* program, const std::string& message)
{
	fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, message.c_str(), program);
	return 2;
}

std::string size_text(size_t bytes)
{
	const char* units[] = {"bytes", "KiB", "MiB", "GiB"};
	int unit = 0;
	while (unit < 3 && bytes >= 1024 && bytes % 1024 == 0) {
		bytes /= 1024;
		unit++;
	}
	return std::to_string(bytes) + " " + units[unit];
}

int finish(const char* program, int status)
{
	// As gnulib's close_stdout: an earlier write error, or one that only the
	// flush or the close sees, fails the run.
	bool earlier = ferror(stdout) != 0;
	errno = 0;
	bool closed = fclose(stdout) == 0;
	if (!earlier && closed)
		return status;
	if (errno != 0)
		fprintf(stderr, "%s: write error: %s\n", program, strerror(errno));
	else
		fprintf(stderr, "%s: write error\n", program);
	return 1;
}

} // namespace toolio
