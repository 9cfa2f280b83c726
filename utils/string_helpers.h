// Small helpers on NUL-terminated byte strings, changed in place.
#ifndef ORVET_UTILS_STRING_HELPERS_H
#define ORVET_UTILS_STRING_HELPERS_H

#include <SupportDefs.h>

char* utils_strchr_quote(const char* string, char c);
// A length of -1 means up to the NUL; 0 and other negative lengths give false.
bool utils_HasMultiByteChars(char* bytes, int32 length);
void utils_tolower(char* string);
// Returns the address of the original terminator, not the start.
char* utils_replace_char(char* string, char from, char to);
char* utils_ltrim(char* string, const char* set);
char* utils_rtrim(char* string, const char* set);
char* utils_trim(char* string, const char* set);

#endif
