// The string table's parser, for the fuzzer: it adopts a malloc'ed buffer
// of size bytes plus one spare byte as the current table.
#ifndef ORVET_LANG_RSTR_PRIVATE_H
#define ORVET_LANG_RSTR_PRIVATE_H

#include <stddef.h>

void string_table_adopt(char* buffer, size_t size);

#endif
