// Resources: typed, numbered, optionally named data kept in a file, in the
// kit's own resource format (see docs/resource-format.md). Changes are kept
// in memory and written back by Sync() and when the object is deleted; the
// file is rewritten so that a crash while writing never leaves a file that
// reads as valid but wrong, and its attributes are kept.
#ifndef _RESOURCES_H
#define _RESOURCES_H

#include <File.h>

class BResourcesData;

class BResources {
public:
	BResources();
	BResources(const BFile* file, bool clobber = false);
	BResources(const char* path, bool clobber = false);
	~BResources();

	// Refuses a file that is not in the format, is cut short or whose entries
	// point outside it (B_BAD_DATA or B_IO_ERROR). An empty file, or any file
	// with clobber, starts an empty set of resources.
	status_t SetTo(const BFile* file, bool clobber = false);
	status_t SetTo(const char* path, bool clobber = false);
	void Unset();
	status_t InitCheck() const;
	const BFile& File() const;

	// The resource's bytes, owned by this object and valid until the resource
	// is changed or removed, or the object is unset.
	const void* LoadResource(type_code type, int32 id, size_t* outSize);
	const void* LoadResource(type_code type, const char* name, size_t* outSize);
	status_t PreloadResourceType(type_code type = 0);

	// Modifying a set opened from a read-only file gives B_NOT_ALLOWED.
	status_t Sync();
	status_t MergeFrom(BFile* fromFile);
	status_t WriteTo(BFile* file);

	status_t AddResource(type_code type, int32 id, const void* data, size_t length,
		const char* name = NULL);
	bool HasResource(type_code type, int32 id);
	bool HasResource(type_code type, const char* name);

	bool GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound,
		const char** nameFound, size_t* lengthFound);
	bool GetResourceInfo(type_code byType, int32 andIndex, int32* idFound, const char** nameFound,
		size_t* lengthFound);
	bool GetResourceInfo(type_code byType, int32 andId, const char** nameFound,
		size_t* lengthFound);
	bool GetResourceInfo(type_code byType, const char* andName, int32* idFound,
		size_t* lengthFound);

	status_t RemoveResource(const void* resource);
	status_t RemoveResource(type_code type, int32 id);

	// Writes into an existing resource, growing it as needed.
	// B_ENTRY_NOT_FOUND when there is no such resource.
	status_t WriteResource(type_code type, int32 id, const void* data, off_t offset, size_t length);
	// Reads length bytes from offset of the resource; B_OK when all were read,
	// B_BAD_VALUE (and nothing copied) when the range passes the end,
	// B_ENTRY_NOT_FOUND when there is no such resource.
	status_t ReadResource(type_code type, int32 id, void* data, off_t offset, size_t length);

private:
	BResourcesData* fData;
};

#endif
