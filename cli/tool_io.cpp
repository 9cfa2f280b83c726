#include "cli/tool_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include <Errors.h>
#include <TypeConstants.h>

#include "cli/version.h"

namespace toolio {

namespace {

	// A program started with standard input, output or error closed would
	// give that number to the first file it opens, and its report or
	// diagnostics would be written into that file. Each closed one is held
	// by a descriptor that takes no reads or writes (EBADF, as if closed).
	__attribute__((constructor)) void hold_standard_descriptors()
	{
		for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
			if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
				continue;
			int held = open("/dev/null", O_PATH);
			if (held >= 0 && held != fd) {
				dup2(held, fd);
				close(held);
			}
		}
	}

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

	// A buffer of many MiB in the system's huge pages where it offers them
	// on request: faulting it in 4 KiB at a time costs more than the read.
	// The tools hand a std::vector on, so its own buffer is advised, as
	// kit_file_block advises its blocks.
	void reserve_large(std::vector<char>* bytes, size_t capacity)
	{
		const uintptr_t kHugePage = 2u << 20;
		if (capacity < 2 * kHugePage || capacity <= bytes->capacity())
			return;
		bytes->reserve(capacity);
		uintptr_t start = ((uintptr_t)bytes->data() + kHugePage - 1) & ~(kHugePage - 1);
		uintptr_t end = ((uintptr_t)bytes->data() + capacity) & ~(kHugePage - 1);
		if (end > start)
			madvise((void*)start, end - start, MADV_HUGEPAGE); // only advice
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
			reserve_large(bytes, capacity);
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

std::string type_text(type_code type)
{
	static const struct {
		type_code type;
		const char* word;
	} kWords[] = {
		{B_STRING_TYPE, "string"},
		{B_INT8_TYPE, "int8"},
		{B_INT16_TYPE, "int16"},
		{B_INT32_TYPE, "int32"},
		{B_INT64_TYPE, "int64"},
		{B_UINT8_TYPE, "uint8"},
		{B_UINT16_TYPE, "uint16"},
		{B_UINT32_TYPE, "uint32"},
		{B_UINT64_TYPE, "uint64"},
		{B_FLOAT_TYPE, "float"},
		{B_DOUBLE_TYPE, "double"},
		{B_BOOL_TYPE, "bool"},
		{B_TIME_TYPE, "time"},
		{B_MIME_STRING_TYPE, "mime string"},
		{B_MESSAGE_TYPE, "message"},
		{B_RAW_TYPE, "raw"},
	};
	for (const auto& known : kWords) {
		if (known.type == type)
			return known.word;
	}
	char text[16];
	char chars[4] = {(char)(type >> 24), (char)(type >> 16), (char)(type >> 8), (char)type};
	bool printable = true;
	for (char c : chars)
		printable = printable && c > ' ' && c < 0x7F;
	if (printable)
		snprintf(text, sizeof(text), "'%c%c%c%c'", chars[0], chars[1], chars[2], chars[3]);
	else
		snprintf(text, sizeof(text), "0x%08x", (unsigned)type);
	return text;
}

void print_version(const char* program)
{
	printf("%s %s (HTML view add-on of the Orvet mail client)\n", program, PROJECT_VERSION);
}

bool answer_help_or_version(const char* program, const std::string& argument,
	void (*usage)(FILE* out))
{
	if (argument == "--help" || argument == "-h")
		usage(stdout);
	else if (argument == "--version")
		print_version(program);
	else
		return false;
	return true;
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
