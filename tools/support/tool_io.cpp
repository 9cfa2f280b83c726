#include "tools/support/tool_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include <Errors.h>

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

} // namespace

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

const char* status_text(status_t status)
{
	switch (status) {
	case B_BAD_DATA:
		return "not in the expected format, or damaged";
	case B_BAD_TYPE:
		// What the kit's files give for a name that is no regular file.
		return "not a regular file";
	case B_ENTRY_NOT_FOUND:
		return "no such file or folder";
	case B_PERMISSION_DENIED:
		return "permission denied";
	case B_NOT_ALLOWED:
		return "not allowed";
	case B_NO_MEMORY:
		return "out of memory";
	case B_NAME_TOO_LONG:
		return "name too long";
	case B_NOT_A_DIRECTORY:
		return "not a folder";
	case B_IS_A_DIRECTORY:
		return "is a folder";
	case B_DEVICE_FULL:
		return "device full";
	case B_READ_ONLY_DEVICE:
		return "read-only device";
	case B_UNSUPPORTED:
		return "not supported by the file system";
	case B_BAD_VALUE:
		return "bad value";
	case B_IO_ERROR:
		return "input/output error";
	case B_NO_MORE_FDS:
		return "too many open files";
	case B_LINK_LIMIT:
		return "too many levels of symbolic links";
	case B_TIMED_OUT:
		return "timed out";
	default:
		return "error";
	}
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
