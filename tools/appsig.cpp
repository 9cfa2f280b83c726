// appsig: shows or sets the signature an application's executable carries.
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>

#include <Errors.h>
#include <MimeType.h>
#include <Node.h>
#include <Roster.h>
#include <TypeConstants.h>

#include "cli/tool_io.h"

namespace {

// Validates the whole command line before it touches the file, then reads or writes one attribute
// through a BNode. Bad arguments end with status 2, trouble with the file with 1. Successful paths
// leave through toolio::finish, which closes standard output, so a failed write still turns a 0
// into 1.
const char* sProgram = "appsig";

void Usage(FILE* out)
{
	fprintf(out,
		"usage: %s FILE [SIGNATURE]\n"
		"       %s --help | --version\n"
		"\n"
		"With a SIGNATURE (a MIME type application/...), records it as the signature\n"
		"of the executable FILE, in the attribute %s (getfattr shows it as\n"
		"user.%s); without one, prints the signature FILE carries.\n"
		"The roster finds applications in the application folders by it.\n",
		sProgram, sProgram, B_APP_SIGNATURE_ATTRIBUTE, B_APP_SIGNATURE_ATTRIBUTE);
}

int Fail(const char* what, const char* subject, status_t status)
{
	fprintf(stderr, "%s: %s %s: %s\n", sProgram, what, subject, kit_status_text(status));
	return 1;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		Usage(stdout);
		return toolio::finish(sProgram, 0);
	}
	// Accepted only as the sole argument: with a second one it falls through to the unknown option
	// error below.
	if (argc == 2 && strcmp(argv[1], "--version") == 0) {
		toolio::print_version(sProgram);
		return toolio::finish(sProgram, 0);
	}
	// A FILE whose name begins with a dash has to be given as a path, such as ./-name.
	if (argc >= 2 && argv[1][0] == '-')
		return toolio::usage_error(sProgram, std::string("unknown option ") + argv[1]);
	if (argc < 2 || argc > 3)
		return toolio::usage_error(sProgram, argc < 2 ? "no file given" : "too many arguments");
	const char* path = argv[1];
	const char* signature = argc == 3 ? argv[2] : NULL;
	// The 12 is the length of "application/", compared without regard to case: Application/x-foo
	// passes, text/plain does not.
	if (signature != NULL
		&& (!BMimeType::IsValid(signature) || strncasecmp(signature, "application/", 12) != 0))
		return toolio::usage_error(sProgram, "a signature is a MIME type application/...");

	struct stat st;
	if (stat(path, &st) != 0)
		return Fail("cannot find", path, B_ENTRY_NOT_FOUND);
	if (!S_ISREG(st.st_mode)) {
		fprintf(stderr, "%s: %s is not a regular file\n", sProgram, path);
		return 1;
	}
	BNode node(path);
	if (node.InitCheck() != B_OK)
		return Fail("cannot open", path, node.InitCheck());

	if (signature == NULL) {
		char value[B_MIME_TYPE_LENGTH];
		// Zeroing the buffer and reading one byte less than it holds keep value terminated even
		// when the stored attribute has no NUL.
		memset(value, 0, sizeof(value));
		ssize_t read = node.ReadAttr(B_APP_SIGNATURE_ATTRIBUTE, B_MIME_STRING_TYPE, 0, value,
			sizeof(value) - 1);
		// An absent attribute gets its own message, but still exits with 1, so scripts can tell it
		// from a printed signature.
		if (read == B_ENTRY_NOT_FOUND) {
			fprintf(stderr, "%s: %s carries no signature\n", sProgram, path);
			return 1;
		}
		if (read < 0)
			return Fail("cannot read the signature of", path, (status_t)read);
		printf("%s\n", value);
		return toolio::finish(sProgram, 0);
	}
	// Stored with its NUL, as the platform keeps string attributes.
	ssize_t wrote = node.WriteAttr(B_APP_SIGNATURE_ATTRIBUTE, B_MIME_STRING_TYPE, 0, signature,
		strlen(signature) + 1);
	if (wrote < 0)
		return Fail("cannot set the signature of", path, (status_t)wrote);
	return toolio::finish(sProgram, 0);
}
