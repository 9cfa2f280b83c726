// Files as a mail program needs them: the volume of a path, the trash,
// moves without clobbering, string attributes, whole-file reads.
#ifndef ORVET_UTILS_FILES_H
#define ORVET_UTILS_FILES_H

#include <SupportDefs.h>

class BEntry;
class BNode;
class BPath;
class BVolume;

// False when no mounted volume has the folder above the path as its root,
// and for a path object that holds no path.
bool utils_VolumeForFile(BVolume* volume, const BPath* path);
// Into the trash of the entry's own volume (the boot volume's when its volume
// is not found), as "name", "name 2", "name 3", ...; failures leave it where
// it was.
void utils_MoveToTrash(BEntry* entry);
// The file's new full path when it was moved, else path itself. The new path
// lives in a buffer of the calling thread, valid until that thread's next
// call; copy it to keep it longer.
const char* utils_MoveFileToFolder_RenameIfExists(const char* path, const char* folder);
// 0 when the attribute already holds the value (nothing written); else the
// write's result (strlen(value) + 1, or a negative status).
int32 utils_ChangeAttribute(BNode* node, const char* name, const char* value);
// The first bytes of the file, up to limit (below 1: all, at most
// 2147483647), in a new buffer for free() (from kit_file_block, so that a
// large one lies in huge pages); NULL and length 0 for a missing,
// empty or unreadable file and for anything that has no size (a pipe, a
// device, a folder).
char* utils_ReadFile(const char* path, int32* length, int32 limit);
// The size in bytes; 0 when the file cannot be opened or has no size;
// 2147483647 for a file of that size or more.
int32 utils_FileSize(const char* path);

#endif
