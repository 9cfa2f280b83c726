// The language list's parser, for the fuzzer: it adopts a malloc'ed buffer
// of size bytes plus one spare byte as the current list (null: no list).
#ifndef ORVET_LANG_LANG_PRIVATE_H
#define ORVET_LANG_LANG_PRIVATE_H

#include <stddef.h>

void language_list_adopt(char* list, size_t size);

#endif
