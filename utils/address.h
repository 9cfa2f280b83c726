// Address lines: "name <address>" and "address (name)".
#ifndef ORVET_UTILS_ADDRESS_H
#define ORVET_UTILS_ADDRESS_H

#include <stddef.h>

// The address buffer must hold the whole line, the name buffer its first
// 1023 bytes (each with a terminator).
void utils_splitaddr(char* name, char* address, const char* line);
// The same with the buffer sizes given: results are cut to fit.
void utils_splitaddr(char* name, size_t nameSize, char* address, size_t addressSize,
	const char* line);
// The output must hold the name, the address and 6 more bytes.
char* utils_makeaddr(char* out, const char* name, const char* address);

#endif
