// Memory for a whole file's bytes. Nothing like it is in the platform's
// kits; whole-file readers use it.
#ifndef _KIT_FILE_BLOCK_H
#define _KIT_FILE_BLOCK_H

#include <stddef.h>

// An uninitialised block of at least size bytes, released with free(), or
// NULL. A large one is asked for in huge pages where the kernel offers
// them: faulting in a large file a small page at a time costs more than
// reading it.
void* kit_file_block(size_t size);

#endif
