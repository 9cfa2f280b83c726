// Bounded copies into the fixed buffers of the family's code: nothing is
// ever written past size bytes, and the copy is always terminated.
#ifndef ORVET_UTILS_COPY_BOUNDED_H
#define ORVET_UTILS_COPY_BOUNDED_H

#include <string.h>

// At most length bytes of from, cut to size - 1; a buffer of no bytes gets
// nothing.
inline void copy_bounded(char* to, const char* from, size_t length, size_t size)
{
	if (size == 0)
		return;
	if (length > size - 1)
		length = size - 1;
	if (length > 0)
		memcpy(to, from, length);
	to[length] = '\0';
}

// A NUL-terminated text (NULL counts as empty), cut to size - 1 bytes.
inline void copy_bounded(char* to, const char* from, size_t size)
{
	copy_bounded(to, from, from != NULL && size > 0 ? strnlen(from, size - 1) : 0, size);
}

#endif
