// Writing a whole file so that a failure loses nothing. Nothing like it is
// in the platform's kits; the PNG writer and the tools use it.
#ifndef _KIT_WRITE_FILE_H
#define _KIT_WRITE_FILE_H

#include <stddef.h>

#include <SupportDefs.h>

// Writes size bytes to path ("-": standard output). A regular file, or a
// name with nothing there, gets its content through a temporary file of a
// unique name in the same folder, created exclusively, renamed over the
// target only when all is written and synced (the mode, and where allowed
// the owner, of a replaced file are kept); a symbolic link is kept and the
// file it names replaced. Links are followed only as the kernel's
// protected_symlinks rule allows, whatever its setting: in a sticky folder
// that anyone may write to (/tmp), a link owned by neither this user nor the
// folder's owner is refused with B_PERMISSION_DENIED (errno EACCES).
// Anything else (a device, a FIFO, a terminal) is written directly and never
// removed; a FIFO that no reader opens within 2 s is B_BUSTED_PIPE (errno
// ENXIO), never a wait without end. B_BAD_VALUE for an empty path, B_IS_A_DIRECTORY for a
// folder; on any failure errno holds the reason too, and no temporary file
// is left.
status_t kit_write_file(const char* path, const void* bytes, size_t size);

#endif
