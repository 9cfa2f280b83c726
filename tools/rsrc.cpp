// rsrc: lists, adds, extracts and removes the resources of a resource file.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <Entry.h>
#include <File.h>
#include <Resources.h>

#include "tools/support/tool_io.h"

namespace {

const char* sProgram = "rsrc";

void Usage(FILE* out)
{
	fprintf(out,
		"usage: %s list FILE\n"
		"       %s add FILE TYPE ID [--name NAME] [INPUT|-]\n"
		"       %s extract FILE TYPE ID [OUTPUT|-]\n"
		"       %s remove FILE TYPE ID\n"
		"       %s --help\n"
		"\n"
		"TYPE is a four-character code such as TEXT, or a number such as 0x54455854.\n"
		"ID is a decimal number. add reads standard input when INPUT is - or missing,\n"
		"replaces a resource of the same type and id, and creates FILE when it is\n"
		"missing; extract writes to standard output when OUTPUT is - or missing.\n",
		sProgram, sProgram, sProgram, sProgram, sProgram);
}

int Fail(const char* what, const char* subject, status_t status)
{
	if (status != B_OK)
		fprintf(stderr, "%s: %s %s: %s\n", sProgram, what, subject, toolio::status_text(status));
	else
		fprintf(stderr, "%s: %s %s\n", sProgram, what, subject);
	return 1;
}

bool ParseType(const char* text, type_code* type)
{
	size_t length = strlen(text);
	if (length == 4) {
		*type = ((type_code)(unsigned char)text[0] << 24)
			| ((type_code)(unsigned char)text[1] << 16) | ((type_code)(unsigned char)text[2] << 8)
			| (unsigned char)text[3];
		return true;
	}
	if (length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
		char* end;
		errno = 0;
		unsigned long long value = strtoull(text + 2, &end, 16);
		if (errno == 0 && *end == '\0' && value <= 0xFFFFFFFFull) {
			*type = (type_code)value;
			return true;
		}
	}
	return false;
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

bool ReadStream(FILE* in, std::vector<char>* data)
{
	char buffer[65536];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), in)) > 0)
		data->insert(data->end(), buffer, buffer + got);
	return !ferror(in);
}

int List(const char* path)
{
	BResources resources;
	BFile file(path, B_READ_ONLY);
	status_t status = file.InitCheck();
	if (status == B_OK)
		status = resources.SetTo(&file);
	if (status != B_OK)
		return Fail("cannot read", path, status);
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
	if (input == NULL || strcmp(input, "-") == 0) {
		if (!ReadStream(stdin, &data))
			return Fail("cannot read", "standard input", B_OK);
	} else {
		FILE* in = fopen(input, "rb");
		if (in == NULL)
			return Fail("cannot open", input, kit_status_from_errno(errno));
		bool ok = ReadStream(in, &data);
		fclose(in);
		if (!ok)
			return Fail("cannot read", input, B_OK);
	}

	// A missing file is created; if the resources cannot then be written,
	// the new file goes again so that no empty file is left for a result.
	BEntry entry(path);
	bool created = entry.InitCheck() == B_OK && !entry.Exists();
	BFile file(path, B_READ_WRITE | B_CREATE_FILE);
	status_t status = file.InitCheck();
	if (status != B_OK)
		return Fail("cannot open", path, status);
	BResources resources;
	status = resources.SetTo(&file);
	if (status == B_OK)
		status = resources.AddResource(type, id, data.data(), data.size(), name);
	if (status == B_OK)
		status = resources.Sync();
	if (status != B_OK) {
		resources.Unset();
		if (created)
			unlink(path);
		return Fail("cannot write", path, status);
	}
	return 0;
}

int Extract(const char* path, type_code type, int32 id, const char* output)
{
	BFile file(path, B_READ_ONLY);
	BResources resources;
	status_t status = file.InitCheck();
	if (status == B_OK)
		status = resources.SetTo(&file);
	if (status != B_OK)
		return Fail("cannot read", path, status);
	size_t size;
	const void* data = resources.LoadResource(type, id, &size);
	if (data == NULL) {
		std::string what = TypeText(type) + " " + std::to_string(id) + " in";
		return Fail("no resource", (what + " " + path).c_str(), B_OK);
	}
	bool toStdout = output == NULL || strcmp(output, "-") == 0;
	FILE* out = toStdout ? stdout : fopen(output, "wb");
	if (out == NULL)
		return Fail("cannot create", output, kit_status_from_errno(errno));
	bool ok = fwrite(data, 1, size, out) == size;
	ok = (toStdout ? fflush(out) : fclose(out)) == 0 && ok;
	if (!ok) {
		// A partial output is not a result.
		if (!toStdout)
			unlink(output);
		return Fail("cannot write", toStdout ? "standard output" : output, B_OK);
	}
	return 0;
}

int Remove(const char* path, type_code type, int32 id)
{
	BFile file(path, B_READ_WRITE);
	BResources resources;
	status_t status = file.InitCheck();
	if (status == B_OK)
		status = resources.SetTo(&file);
	if (status != B_OK)
		return Fail("cannot open", path, status);
	status = resources.RemoveResource(type, id);
	if (status == B_ENTRY_NOT_FOUND) {
		std::string what = TypeText(type) + " " + std::to_string(id) + " in";
		return Fail("no resource", (what + " " + path).c_str(), B_OK);
	}
	if (status == B_OK)
		status = resources.Sync();
	if (status != B_OK)
		return Fail("cannot write", path, status);
	return 0;
}

int UsageError(const char* message)
{
	fprintf(stderr, "%s: %s\n", sProgram, message);
	Usage(stderr);
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2)
		return UsageError("no command given");
	std::string command = argv[1];
	if (command == "--help" || command == "-h" || command == "help") {
		Usage(stdout);
		return 0;
	}
	if (argc < 3)
		return UsageError("no file given");
	const char* path = argv[2];

	if (command == "list") {
		if (argc != 3)
			return UsageError("list takes only a file");
		return List(path);
	}

	if (command != "add" && command != "extract" && command != "remove")
		return UsageError(("unknown command " + command).c_str());
	if (argc < 5)
		return UsageError((command + " needs a type and an id").c_str());
	type_code type;
	int32 id;
	if (!ParseType(argv[3], &type))
		return UsageError(
			("bad type " + std::string(argv[3]) + " (four characters, or 0x and hex digits)")
				.c_str());
	if (!ParseId(argv[4], &id))
		return UsageError(("bad id " + std::string(argv[4])).c_str());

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
