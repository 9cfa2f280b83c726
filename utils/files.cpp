// Volumes, trash, folder moves, string attributes and file reads.
#include "utils/files.h"
#include "utils/copy_bounded.h"
#include "utils/settings.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <Node.h>
#include <Path.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <kit/FileBlock.h>

static const int32 kNoLimit = 2147483647;
static const size_t kAttrValueSize = 256;

bool utils_VolumeForFile(BVolume* volume, const BPath* path)
{
	if (volume == NULL || path == NULL || path->Path() == NULL)
		return false;
	BPath working(*path);
	BDirectory folder(working.Path());
	while (!folder.IsRootDirectory()) {
		// Only "/" has no parent, and it is a root; a failure here ends the
		// climb with no volume found.
		if (working.GetParent(&working) != B_OK)
			return false;
		folder.SetTo(working.Path());
	}

	BVolumeRoster roster;
	BDirectory root;
	roster.Rewind();
	while (roster.GetNextVolume(volume) == B_OK) {
		if (volume->GetRootDirectory(&root) == B_OK && root == folder)
			return true;
	}
	return false;
}

void utils_MoveToTrash(BEntry* entry)
{
	if (entry == NULL)
		return;
	BPath path;
	entry->GetPath(&path);
	BVolume volume;
	bool found = utils_VolumeForFile(&volume, &path);

	BPath trashPath;
	find_directory(B_TRASH_DIRECTORY, &trashPath, false, found ? &volume : NULL);
	BDirectory trash(trashPath.Path());

	// The entry's own name (at most 255 bytes), a blank and the counter.
	char candidate[512];
	entry->GetName(candidate);
	status_t status = entry->MoveTo(&trash, candidate, false);
	for (int32 counter = 2; status == B_FILE_EXISTS; counter++) {
		char number[32];
		snprintf(number, sizeof(number), "%ld", (long)counter);
		char name[B_FILE_NAME_LENGTH];
		entry->GetName(name);
		snprintf(candidate, sizeof(candidate), "%s %s", name, number);
		status = entry->MoveTo(&trash, candidate, false);
	}
}

const char* utils_MoveFileToFolder_RenameIfExists(const char* path, const char* folder)
{
	// Per thread, so that callers on several threads each keep their own.
	static thread_local char sNewPath[B_PATH_NAME_LENGTH];

	BPath file;
	file.SetTo(path, NULL, false);
	BDirectory target(folder);
	BPath parent;
	file.GetParent(&parent);
	if (parent == folder)
		return path;
	if (target.InitCheck() != B_OK)
		return path;

	char name[B_PATH_NAME_LENGTH];
	copy_bounded(name, file.Leaf(), sizeof(name));
	utils_tempname(folder, name);

	BEntry entry(path, false);
	if (entry.InitCheck() == B_OK && entry.Exists() && entry.MoveTo(&target, name, false) == B_OK) {
		entry.GetPath(&file);
		copy_bounded(sNewPath, file.Path(), sizeof(sNewPath));
		return sNewPath;
	}
	return path;
}

int32 utils_ChangeAttribute(BNode* node, const char* name, const char* value)
{
	if (node == NULL || name == NULL || value == NULL)
		return B_BAD_VALUE;
	status_t status = node->InitCheck();
	if (status != B_OK)
		return status;
	char current[kAttrValueSize];
	ssize_t length = node->ReadAttr(name, B_STRING_TYPE, 0, current, sizeof(current));
	if (length > 0 && memchr(current, '\0', length) != NULL && strcmp(current, value) == 0)
		return 0;
	node->RemoveAttr(name);
	return (int32)node->WriteAttr(name, B_STRING_TYPE, 0, value, strlen(value) + 1);
}

// The size of a regular file by the stream functions; -1 for anything else
// or when the position cannot be told. The open does not wait, so that a
// FIFO without a writer cannot hang it.
static off_t stream_size(const char* path)
{
	if (path == NULL)
		return -1;
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return -1;
	FILE* stream = fdopen(fd, "rb");
	if (stream == NULL) {
		close(fd);
		return -1;
	}
	struct stat st;
	off_t size = -1;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fseeko(stream, 0, SEEK_END) == 0)
		size = ftello(stream);
	fclose(stream);
	return size;
}

char* utils_ReadFile(const char* path, int32* length, int32 limit)
{
	if (length == NULL)
		return NULL;
	if (limit < 1)
		limit = kNoLimit;
	off_t size = stream_size(path);
	if (size < 0)
		size = 0;
	if (size > limit)
		size = limit;
	*length = 0;
	if (size == 0)
		return NULL;
	char* buffer = (char*)kit_file_block((size_t)size);
	if (buffer == NULL)
		return NULL;
	BFile file(path, B_READ_ONLY);
	if (file.Read(buffer, (size_t)size) == (ssize_t)size) {
		*length = (int32)size;
		return buffer;
	}
	free(buffer);
	return NULL;
}

int32 utils_FileSize(const char* path)
{
	off_t size = stream_size(path);
	if (size < 0)
		return 0;
	return size > kNoLimit ? kNoLimit : (int32)size;
}
