// Writing a program's output file: apart from the rest of the streams code,
// since it is the one part that needs the kit, and a program that writes
// only to standard output can then do without loading the kit.
#include "cli/tool_io.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <Errors.h>
#include <kit/WriteFile.h>

namespace toolio {

bool write_output(const char* program, const char* path, const void* bytes, size_t size)
{
	if (kit_write_file(path, bytes, size) == B_OK)
		return true;
	const char* name = strcmp(path, "-") == 0 ? "standard output" : path;
	fprintf(stderr, "%s: cannot write %s: %s\n", program, name, strerror(errno));
	return false;
}

} // namespace toolio
