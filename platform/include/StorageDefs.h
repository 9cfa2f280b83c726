#ifndef _STORAGE_DEFS_H
#define _STORAGE_DEFS_H

#include <fcntl.h>
#include <SupportDefs.h>

#define B_DEV_NAME_LENGTH 128
#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 1024
#define B_ATTR_NAME_LENGTH (B_FILE_NAME_LENGTH - 1)
#define B_MAX_SYMLINKS 16

// Open modes of BFile.
enum {
	B_READ_ONLY = 0x0000,
	B_WRITE_ONLY = 0x0001,
	B_READ_WRITE = 0x0002,
	B_FAIL_IF_EXISTS = 0x0100,
	B_CREATE_FILE = 0x0200,
	B_ERASE_FILE = 0x0400,
	B_OPEN_AT_END = 0x0800,
	// Linux additions, for files in shared folders such as /tmp: never
	// follow a symbolic link at the final component, and create the file
	// readable and writable by its owner only.
	B_NO_TRAVERSE = 0x00010000,
	B_PRIVATE_FILE = 0x00020000,
	// Linux addition, for files a program reads by a name it was given:
	// refuse anything but a regular file (B_BAD_TYPE), without blocking on
	// a FIFO or a device while finding out.
	B_REGULAR_FILE_ONLY = 0x00040000,
};

enum node_flavor {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
	B_ANY_NODE = 0x07
};

#endif
