// What every program of the project does with its streams and with the
// files a user names: inputs read whole up to a stated bound, named files
// read only when they are regular files (found out without blocking),
// standard output checked at exit, and standard descriptors that were closed
// at start held so that no file opened takes their place.
#ifndef ORVET_TOOLS_TOOL_IO_H
#define ORVET_TOOLS_TOOL_IO_H

#include <stddef.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace toolio {

// "rsrc 1.0.0" and the project's name, on standard output, for --version.
void print_version(const char* program);

// The options every program answers alike: --help and -h print the usage,
// --version the version, on standard output. Whether the argument was one.
bool answer_help_or_version(const char* program, const std::string& argument,
	void (*usage)(FILE* out));

// Says what was wrong with the command line and where help is; the usage
// status, 2.
int usage_error(const char* program, const std::string& message);

// Reads all of path ("-": standard input) into bytes. A named file must be
// a regular file; it is read with one allocation of its size. Standard
// input may be a pipe or a device, read in growing blocks. More than limit
// bytes is refused before more is taken. On failure the reason goes to
// standard error after the program's name, and the result is false.
bool read_input(const char* program, const char* path, size_t limit, std::vector<char>* bytes);

// Writes bytes to path ("-": standard output) with kit_write_file, so that
// a failure loses nothing (kit/WriteFile.h). On failure the reason goes to
// standard error and the result is false.
bool write_output(const char* program, const char* path, const void* bytes, size_t size);

// "64 MiB": a bound as the help texts and the messages give it.
std::string size_text(size_t bytes);

// A type code in words: "string", "int32", "time", ...; other codes as
// their four characters when printable, else as 0x and eight hex digits.
std::string type_text(type_code type);

// Flushes and closes standard output, as the GNU tools do at exit, so that
// a full disk or a failed write is a failure and not a success. Returns
// status when the output went out whole, else 1 after saying why.
int finish(const char* program, int status);

} // namespace toolio

#endif
