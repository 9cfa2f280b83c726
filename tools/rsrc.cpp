// rsrc: lists, adds, extracts and removes the resources of a resource file.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <Errors.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>
#include <Resources.h>

#include "cli/tool_io.h"

namespace {

const char* sProgram = "rsrc";
// Resources are held in memory whole, each file's with one allocation.
const size_t kDataLimit = 64u << 20;

void Usage(FILE* out)
{
	fprintf(out,
		"usage: %s list FILE|-\n"
		"       %s add FILE TYPE ID [--name NAME] [INPUT|-]\n"
		"       %s extract FILE|- TYPE ID [OUTPUT|-]\n"
		"       %s remove FILE TYPE ID\n"
		"       %s --help | --version\n"
		"\n"
		"TYPE is a four-character code such as TEXT (a shorter one is padded with\n"
		"blanks: PNG is 'PNG '), or a number such as 0x54455854.\n"
		"ID is a decimal number. add reads standard input when INPUT is - or missing,\n"
		"replaces a resource of the same type and id, and creates FILE when it is\n"
		"missing; extract writes to standard output when OUTPUT is - or missing.\n"
		"An input holds at most %s. Writers of one FILE take turns (a lock on it).\n",
		sProgram, sProgram, sProgram, sProgram, sProgram, toolio::size_text(kDataLimit).c_str());
}

int Fail(const char* what, const char* subject, status_t status)
{
	if (status != B_OK)
		fprintf(stderr, "%s: %s %s: %s\n", sProgram, what, subject, kit_status_text(status));
	else
		fprintf(stderr, "%s: %s %s\n", sProgram, what, subject);
	return 1;
}

// Four characters, fewer padded with blanks at the end as the list shows
// them ("PNG" is 'PNG '), or 0x and hex digits.
bool ParseType(const char* text, type_code* type)
{
	size_t length = strlen(text);
	if (length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
		char* end;
		errno = 0;
		unsigned long long value = strtoull(text + 2, &end, 16);
		if (errno == 0 && *end == '\0' && value <= 0xFFFFFFFFull) {
			*type = (type_code)value;
			return true;
		}
		return false;
	}
	if (length == 0 || length > 4)
		return false;
	*type = 0;
	for (size_t i = 0; i < 4; i++)
		*type = (*type << 8) | (i < length ? (unsigned char)text[i] : ' ');
	return true;
}

bool ParseId(const char* text, int32* id)
{
	char* end;
	errno = 0;
	long long value = strtoll(text, &end, 10);
	if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
		return false;
	*id = (int32)value;
	return true;
}

std::string TypeText(type_code type)
{
	char text[16];
	bool printable = true;
	for (int shift = 24; shift >= 0; shift -= 8) {
		unsigned char c = (unsigned char)(type >> shift);
		if (c < 0x20 || c > 0x7E)
			printable = false;
	}
	if (printable) {
		snprintf(text, sizeof(text), "%c%c%c%c", (char)(type >> 24), (char)(type >> 16),
			(char)(type >> 8), (char)type);
	} else
		snprintf(text, sizeof(text), "0x%08x", (unsigned)type);
	return text;
}

// A resource file, opened for reading (only a regular file: a FIFO or a
// device at the name must not hold the tool). "-" is standard input, read
// whole into a nameless file of its own, since resources are read from a
// file. On failure says why.
bool OpenResources(const char* path, BFile* file, BResources* resources)
{
	status_t status;
	bool standardInput = strcmp(path, "-") == 0;
	if (standardInput) {
		std::vector<char> bytes;
		if (!toolio::read_input(sProgram, "-", kDataLimit, &bytes))
			return false;
		BPath temp;
		status = find_directory(B_SYSTEM_TEMP_DIRECTORY, &temp, false, NULL);
		int fd = status == B_OK ? open(temp.Path(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
		if (status == B_OK && fd < 0)
			status = kit_status_from_errno(errno);
		if (fd >= 0) {
			ssize_t written = pwrite(fd, bytes.data(), bytes.size(), 0);
			if (written < 0)
				status = kit_status_from_errno(errno);
			else if ((size_t)written != bytes.size())
				status = B_DEVICE_FULL;
			else
				status = file->SetTo(("/proc/self/fd/" + std::to_string(fd)).c_str(), B_READ_ONLY);
			close(fd);
		}
	} else
		status = file->SetTo(path, B_READ_ONLY | B_REGULAR_FILE_ONLY);
	if (status == B_OK)
		status = resources->SetTo(file);
	if (status != B_OK)
		Fail("cannot read", standardInput ? "standard input" : path, status);
	return status == B_OK;
}

// A writer holds an exclusive advisory lock on the resource file from
// before it reads it until its new image is renamed into place
// (docs/resource-format.md). The rename gives the path a new inode: a
// writer that waited for the lock on the old one opens the path again.
class LockedFile {
public:
	~LockedFile()
	{
		if (fLock >= 0)
			close(fLock);
	}

	// With B_CREATE_FILE, Created() tells whether this writer made the file:
	// of writers that all found it missing, exactly one did.
	status_t Open(const char* path, uint32 mode)
	{
		mode |= B_REGULAR_FILE_ONLY;
		for (int attempt = 0;; attempt++) {
			status_t status = B_FILE_EXISTS;
			fCreated = false;
			if ((mode & B_CREATE_FILE) != 0) {
				status = fFile.SetTo(path, mode | B_FAIL_IF_EXISTS);
				fCreated = status == B_OK;
			}
			if (status == B_FILE_EXISTS)
				status = fFile.SetTo(path, mode & ~B_CREATE_FILE);
			// Removed between the two opens: try again, a few times.
			if (status == B_ENTRY_NOT_FOUND && (mode & B_CREATE_FILE) != 0 && attempt < 16)
				continue;
			if (status != B_OK)
				return status;
			fLock = fFile.Dup();
			if (fLock < 0)
				return B_NO_MORE_FDS;
			int locked;
			while ((locked = flock(fLock, LOCK_EX)) != 0 && errno == EINTR) {}
			if (locked != 0)
				return kit_status_from_errno(errno);
			struct stat held, named;
			if (fstat(fLock, &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev
				&& held.st_ino == named.st_ino)
				return B_OK;
			close(fLock);
			fLock = -1;
		}
	}

	BFile* File() { return &fFile; }
	bool Created() const { return fCreated; }

private:
	BFile fFile;
	int fLock = -1;
	bool fCreated = false;
};

std::string ResourceText(type_code type, int32 id, const char* path)
{
	return TypeText(type) + " " + std::to_string(id) + " in " + path;
}

int List(const char* path)
{
	BFile file;
	BResources resources;
	if (!OpenResources(path, &file, &resources))
		return 1;
	type_code type;
	int32 id;
	const char* name;
	size_t size;
	for (int32 i = 0; resources.GetResourceInfo(i, &type, &id, &name, &size); i++) {
		printf("%-10s %11d %10zu%s%s\n", TypeText(type).c_str(), (int)id, size,
			name[0] != '\0' ? " " : "", name);
	}
	return 0;
}

int Add(const char* path, type_code type, int32 id, const char* name, const char* input)
{
	std::vector<char> data;
	if (!toolio::read_input(sProgram, input != NULL ? input : "-", kDataLimit, &data))
		return 1;

	// A missing file is created; if the resources cannot then be written,
	// the new file goes again (still under the lock, so it is ours) and no
	// empty file is left for a result.
	LockedFile locked;
	status_t status = locked.Open(path, B_READ_WRITE | B_CREATE_FILE);
	if (status != B_OK)
		return Fail("cannot open", path, status);
	BResources resources;
	status = resources.SetTo(locked.File());
	if (status == B_OK)
		status = resources.AddResource(type, id, data.data(), data.size(), name);
	if (status == B_OK)
		status = resources.Sync();
	if (status != B_OK) {
		resources.Unset();
		if (locked.Created())
			unlink(path);
		return Fail("cannot write", path, status);
	}
	return 0;
}

// A resource to standard output a piece at a time, each read from the file
// as it was checked.
int Stream(BResources& resources, type_code type, int32 id, size_t size, const char* path)
{
	const size_t kPiece = 1u << 20;
	std::vector<char> piece(size < kPiece ? size : kPiece);
	for (size_t done = 0; done < size;) {
		size_t length = size - done < kPiece ? size - done : kPiece;
		status_t status = resources.ReadResource(type, id, piece.data(), (off_t)done, length);
		if (status != B_OK)
			return Fail("cannot read", ResourceText(type, id, path).c_str(), status);
		for (size_t written = 0; written < length;) {
			ssize_t count = write(STDOUT_FILENO, piece.data() + written, length - written);
			if (count < 0 && errno == EINTR)
				continue;
			if (count < 0) {
				fprintf(stderr, "%s: cannot write standard output: %s\n", sProgram,
					strerror(errno));
				return 1;
			}
			written += (size_t)count;
		}
		done += length;
	}
	return 0;
}

int Extract(const char* path, type_code type, int32 id, const char* output)
{
	BFile file;
	BResources resources;
	if (!OpenResources(path, &file, &resources))
		return 1;
	if (output == NULL)
		output = "-";
	const char* name;
	size_t size;
	if (!resources.GetResourceInfo(type, id, &name, &size))
		return Fail("no resource", ResourceText(type, id, path).c_str(), B_OK);
	// To standard output the resource goes in pieces, never held whole.
	if (strcmp(output, "-") == 0)
		return Stream(resources, type, id, size, path);
	const void* data = resources.LoadResource(type, id, &size);
	if (data == NULL)
		return Fail("cannot read", ResourceText(type, id, path).c_str(), B_IO_ERROR);
	// Writing over the resource file would put one resource in its place.
	struct stat in, out;
	if (file.GetStat(&in) == B_OK && stat(output, &out) == 0 && in.st_dev == out.st_dev
		&& in.st_ino == out.st_ino)
		return Fail("will not write", (std::string(output) + ": it is " + path).c_str(), B_OK);
	return toolio::write_output(sProgram, output, data, size) ? 0 : 1;
}

int Remove(const char* path, type_code type, int32 id)
{
	LockedFile locked;
	BResources resources;
	status_t status = locked.Open(path, B_READ_WRITE);
	if (status == B_OK)
		status = resources.SetTo(locked.File());
	if (status != B_OK)
		return Fail("cannot open", path, status);
	status = resources.RemoveResource(type, id);
	if (status == B_ENTRY_NOT_FOUND)
		return Fail("no resource", ResourceText(type, id, path).c_str(), B_OK);
	if (status == B_OK)
		status = resources.Sync();
	if (status != B_OK)
		return Fail("cannot write", path, status);
	return 0;
}

int UsageError(const std::string& message)
{
	return toolio::usage_error(sProgram, message);
}

int Run(int argc, char** argv)
{
	if (argc < 2)
		return UsageError("no command given");
	std::string command = argv[1];
	if (command == "help") // taken for --help, as users type it
		command = "--help";
	if (toolio::answer_help_or_version(sProgram, command, Usage))
		return 0;
	if (command != "list" && command != "add" && command != "extract" && command != "remove")
		return UsageError("unknown command " + command);
	if (argc < 3)
		return UsageError("no file given");
	const char* path = argv[2];
	if (strcmp(path, "-") == 0 && command != "list" && command != "extract")
		return UsageError(command + " changes FILE: it cannot be standard input");

	if (command == "list") {
		if (argc != 3)
			return UsageError("list takes only a file");
		return List(path);
	}

	if (argc < 5)
		return UsageError(command + " needs a type and an id");
	type_code type;
	int32 id;
	if (!ParseType(argv[3], &type))
		return UsageError(
			"bad type " + std::string(argv[3]) + " (one to four characters, or 0x and hex digits)");
	if (!ParseId(argv[4], &id))
		return UsageError("bad id " + std::string(argv[4]));

	if (command == "remove") {
		if (argc != 5)
			return UsageError("remove takes a file, a type and an id");
		return Remove(path, type, id);
	}
	if (command == "extract") {
		if (argc > 6)
			return UsageError("extract takes at most one output");
		return Extract(path, type, id, argc == 6 ? argv[5] : NULL);
	}

	const char* name = NULL;
	const char* input = NULL;
	for (int i = 5; i < argc; i++) {
		if (strcmp(argv[i], "--name") == 0) {
			if (i + 1 >= argc)
				return UsageError("--name needs a name");
			name = argv[++i];
		} else if (strncmp(argv[i], "--name=", 7) == 0)
			name = argv[i] + 7;
		else if (input == NULL)
			input = argv[i];
		else
			return UsageError("add takes at most one input");
	}
	return Add(path, type, id, name, input);
}

} // namespace

int main(int argc, char** argv)
{
	return toolio::finish(sProgram, Run(argc, argv));
}
