// Attribute indices of a volume. On Linux the kit keeps them in a registry of
// its own, one per volume, under the user settings folder (docs/storage.md);
// the registry lists the indices and their types, it answers no queries.
#ifndef _FS_INDEX_H
#define _FS_INDEX_H

#include <dirent.h>
#include <time.h>

#include <SupportDefs.h>

typedef struct index_info {
	uint32 type;
	off_t size;
	time_t modification_time;
	time_t creation_time;
	uid_t uid;
	gid_t gid;
} index_info;

// Statuses: 0, or B_BAD_VALUE (a device that is not mounted, an empty name),
// B_BAD_TYPE (a type no index can have: string, the integer and floating
// types, time), B_NAME_TOO_LONG, B_FILE_EXISTS (creating an index that
// exists leaves it as it was), B_ENTRY_NOT_FOUND, B_BAD_DATA (a damaged
// registry entry).
int fs_create_index(dev_t device, const char* name, uint32 type, uint32 flags);
int fs_remove_index(dev_t device, const char* name);
int fs_stat_index(dev_t device, const char* name, index_info* info);

// The names of the volume's indices, in no particular order; NULL with errno
// set when the volume has no registry it can read.
DIR* fs_open_index_dir(dev_t device);
struct dirent* fs_read_index_dir(DIR* dir);
void fs_rewind_index_dir(DIR* dir);
int fs_close_index_dir(DIR* dir);

#endif
