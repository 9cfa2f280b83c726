#include <Resources.h>

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <new>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include <ByteOrder.h>
#include <kit/FileBlock.h>

#include "storage/AttrUtil.h"
#include "storage/PathUtil.h"
#include "support/Records.h"

using namespace kit_storage;

namespace {

// The header and the index entries as they lie in the file
// (docs/resource-format.md), where every integer is little-endian.
struct FileHeader {
	char magic[8];
	uint16 version;
	uint16 headerSize;
	uint32 count;
	uint64 totalSize;
	uint64 namesOffset;
	uint32 checksum;
	uint32 reserved;
};

struct IndexEntry {
	uint32 type;
	uint32 id;
	uint64 dataOffset;
	uint64 dataSize;
	uint32 nameOffset;
	uint32 nameLength;
};

static_assert(sizeof(FileHeader) == 40 && sizeof(IndexEntry) == 32, "the file's layout");

const char kMagic[8] = {'K', 'I', 'T', 'R', 'S', 'R', 'C', 0x1a};
const uint16 kVersion = 1;
const size_t kHeaderSize = sizeof(FileHeader);
const size_t kEntrySize = sizeof(IndexEntry);
const size_t kChecksumOffset = offsetof(FileHeader, checksum);
const size_t kMaxNameLength = B_FILE_NAME_LENGTH - 1;

void convert(FileHeader* header)
{
	header->version = B_HOST_TO_LENDIAN_INT16(header->version);
	header->headerSize = B_HOST_TO_LENDIAN_INT16(header->headerSize);
	header->count = B_HOST_TO_LENDIAN_INT32(header->count);
	header->totalSize = B_HOST_TO_LENDIAN_INT64(header->totalSize);
	header->namesOffset = B_HOST_TO_LENDIAN_INT64(header->namesOffset);
	header->checksum = B_HOST_TO_LENDIAN_INT32(header->checksum);
	header->reserved = B_HOST_TO_LENDIAN_INT32(header->reserved);
}

void convert(IndexEntry* entry)
{
	entry->type = B_HOST_TO_LENDIAN_INT32(entry->type);
	entry->id = B_HOST_TO_LENDIAN_INT32(entry->id);
	entry->dataOffset = B_HOST_TO_LENDIAN_INT64(entry->dataOffset);
	entry->dataSize = B_HOST_TO_LENDIAN_INT64(entry->dataSize);
	entry->nameOffset = B_HOST_TO_LENDIAN_INT32(entry->nameOffset);
	entry->nameLength = B_HOST_TO_LENDIAN_INT32(entry->nameLength);
}

// CRC-32 of the image with the checksum field counted as zero; zlib's
// crc32 is this same CRC (IEEE 802.3), many times faster than a table loop.
uint32 image_checksum(const unsigned char* data, size_t size)
{
	static const unsigned char kZero[4] = {0, 0, 0, 0};
	uLong crc = crc32_z(0, Z_NULL, 0);
	if (size <= kChecksumOffset)
		return (uint32)crc32_z(crc, data, size);
	crc = crc32_z(crc, data, kChecksumOffset);
	size_t field = min_c(size - kChecksumOffset, (size_t)4);
	crc = crc32_z(crc, kZero, field);
	return (uint32)crc32_z(crc, data + kChecksumOffset + field, size - kChecksumOffset - field);
}

// A resource's bytes are a block of its own, or its stretch of the file image
// it was read with: the resources of one file share that image, so opening a
// large file reads it once and copies nothing. A shared stretch is copied
// before it is written (crafted entries may overlap).
struct Item {
	type_code type;
	int32 id;
	std::string name;
	std::shared_ptr<char> storage;
	// Never null: an empty resource has a byte of its own, so that every
	// resource has its own address for LoadResource and RemoveResource(const void*).
	char* data = NULL;
	size_t size = 0;
	bool shared = false;
};

// Heap blocks of exactly size bytes (one at least). Allocation failures
// throw std::bad_alloc, which each entry point of this file turns into
// B_NO_MEMORY.
std::shared_ptr<char> new_block(size_t size)
{
	return std::shared_ptr<char>(new char[size > 0 ? size : 1], std::default_delete<char[]>());
}

void own_block(Item* item, size_t size)
{
	item->storage = new_block(size);
	item->data = item->storage.get();
	item->shared = false;
}

status_t check_header(const FileHeader& header, size_t size)
{
	if (memcmp(header.magic, kMagic, sizeof(kMagic)) != 0 || header.version != kVersion
		|| header.headerSize != kHeaderSize || header.reserved != 0)
		return B_BAD_DATA;
	if (header.totalSize != size || header.count > (size - kHeaderSize) / kEntrySize
		|| header.namesOffset != kHeaderSize + header.count * kEntrySize)
		return B_BAD_DATA;
	return B_OK;
}

// Everything lies after the index and inside the image; sizes are compared
// against what is left so that no sum can overflow.
status_t check_entry(const IndexEntry& entry, const FileHeader& header)
{
	uint64 size = header.totalSize;
	uint64 namesStart = header.namesOffset;
	if (entry.dataOffset < namesStart || entry.dataOffset > size
		|| entry.dataSize > size - entry.dataOffset)
		return B_BAD_DATA;
	if (entry.nameLength > kMaxNameLength || entry.nameOffset > size - namesStart
		|| entry.nameLength > size - namesStart - entry.nameOffset)
		return B_BAD_DATA;
	return B_OK;
}

status_t parse_image(const std::shared_ptr<char>& block, size_t size,
	std::vector<std::unique_ptr<Item>>* items)
{
	const unsigned char* image = (const unsigned char*)block.get();
	items->clear();
	if (size == 0)
		return B_OK;
	if (size < kHeaderSize)
		return B_BAD_DATA;
	FileHeader header = kit_read_record<FileHeader>(image);
	status_t status = check_header(header, size);
	if (status != B_OK)
		return status;
	if (header.checksum != image_checksum(image, size))
		return B_BAD_DATA;

	try {
		std::set<std::pair<type_code, int32>> seen;
		for (uint64 i = 0; i < header.count; i++) {
			IndexEntry entry = kit_read_record<IndexEntry>(image + kHeaderSize + i * kEntrySize);
			status = check_entry(entry, header);
			if (status != B_OK)
				return status;
			const char* name = (const char*)image + header.namesOffset + entry.nameOffset;
			if (memchr(name, '\0', entry.nameLength) != NULL
				|| !seen.insert(std::make_pair(entry.type, (int32)entry.id)).second)
				return B_BAD_DATA;
			std::unique_ptr<Item> item(new Item);
			item->type = entry.type;
			item->id = (int32)entry.id;
			item->name.assign(name, entry.nameLength);
			item->size = entry.dataSize;
			if (entry.dataSize == 0) {
				own_block(item.get(), 0);
			} else {
				item->storage = block;
				item->data = block.get() + entry.dataOffset;
				item->shared = true;
			}
			items->push_back(std::move(item));
		}
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

status_t build_image(const std::vector<std::unique_ptr<Item>>& items, std::vector<char>* out)
{
	size_t namesStart = kHeaderSize + items.size() * kEntrySize;
	size_t namesSize = 0;
	for (const std::unique_ptr<Item>& item : items)
		namesSize += item->name.size();
	size_t total = namesStart + namesSize;
	for (const std::unique_ptr<Item>& item : items)
		total += item->size;
	try {
		out->assign(total, 0);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	unsigned char* image = (unsigned char*)out->data();
	size_t nameOffset = 0;
	size_t dataOffset = namesStart + namesSize;
	for (size_t i = 0; i < items.size(); i++) {
		const Item& item = *items[i];
		IndexEntry entry = {item.type, (uint32)item.id, dataOffset, item.size, (uint32)nameOffset,
			(uint32)item.name.size()};
		kit_write_record(entry, image + kHeaderSize + i * kEntrySize);
		memcpy(image + namesStart + nameOffset, item.name.data(), item.name.size());
		memcpy(image + dataOffset, item.data, item.size);
		nameOffset += item.name.size();
		dataOffset += item.size;
	}
	// The checksum covers the header too, its own field counted as zero.
	FileHeader header = {{}, kVersion, (uint16)kHeaderSize, (uint32)items.size(), total, namesStart,
		0, 0};
	memcpy(header.magic, kMagic, sizeof(kMagic));
	kit_write_record(header, image);
	header.checksum = image_checksum(image, total);
	kit_write_record(header, image);
	return B_OK;
}

status_t read_fully(int fd, off_t offset, unsigned char* buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t got = pread(fd, buffer + done, size - done, offset + (off_t)done);
		if (got < 0) {
			if (errno == EINTR)
				continue;
			return errno_status();
		}
		// The file shrank under us: what is there no longer matches its size.
		if (got == 0)
			return B_BAD_DATA;
		done += got;
	}
	return B_OK;
}

// A block for a file image (kit_file_block: huge pages for a large one).
std::shared_ptr<char> image_block(size_t size)
{
	char* block = (char*)kit_file_block(size);
	if (block == NULL)
		throw std::bad_alloc();
	// Should the count block fail, shared_ptr frees the block itself.
	return std::shared_ptr<char>(block, free);
}

// The whole file in one block of its size, left uninitialised: every byte
// is read into it.
status_t read_whole(int fd, std::shared_ptr<char>* out, size_t* outSize)
{
	struct stat st;
	if (fstat(fd, &st) != 0)
		return errno_status();
	if (!S_ISREG(st.st_mode))
		return B_BAD_VALUE;
	// Look at the header before taking the whole file into memory, so that
	// a large file of another kind is refused at once.
	if ((uint64)st.st_size >= kHeaderSize) {
		unsigned char bytes[kHeaderSize];
		status_t status = read_fully(fd, 0, bytes, sizeof(bytes));
		if (status != B_OK)
			return status;
		FileHeader header = kit_read_record<FileHeader>(bytes);
		if (memcmp(header.magic, kMagic, sizeof(kMagic)) != 0
			|| header.totalSize != (uint64)st.st_size)
			return B_BAD_DATA;
	}
	if ((uint64)st.st_size > (uint64)SIZE_MAX / 2)
		return B_NO_MEMORY;
	try {
		*out = image_block((size_t)st.st_size);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	*outSize = (size_t)st.st_size;
	return read_fully(fd, 0, (unsigned char*)out->get(), *outSize);
}

status_t write_whole(int fd, const std::vector<char>& image)
{
	size_t done = 0;
	while (done < image.size()) {
		ssize_t written = write(fd, image.data() + done, image.size() - done);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			return errno_status();
		}
		done += written;
	}
	return B_OK;
}

} // namespace

class BResourcesData {
public:
	BResourcesData() : status(B_NO_INIT), readOnly(true), dirty(false) {}

	Item* Find(type_code type, int32 id) const
	{
		for (const std::unique_ptr<Item>& item : items) {
			if (item->type == type && item->id == id)
				return item.get();
		}
		return NULL;
	}

	Item* FindNamed(type_code type, const char* name) const
	{
		if (name == NULL)
			return NULL;
		for (const std::unique_ptr<Item>& item : items) {
			if (item->type == type && item->name == name)
				return item.get();
		}
		return NULL;
	}

	Item* FindIndexOfType(type_code type, int32 index) const
	{
		if (index < 0)
			return NULL;
		for (const std::unique_ptr<Item>& item : items) {
			if (item->type == type && index-- == 0)
				return item.get();
		}
		return NULL;
	}

	// Replaces the resource of the same type and id, or adds one at the end.
	status_t Put(type_code type, int32 id, const void* data, size_t length, const char* name)
	{
		try {
			std::unique_ptr<Item> item(new Item);
			item->type = type;
			item->id = id;
			item->name = name != NULL ? name : "";
			item->size = length;
			own_block(item.get(), length);
			if (length > 0)
				memcpy(item->data, data, length);
			Item* existing = Find(type, id);
			if (existing != NULL)
				*existing = std::move(*item);
			else
				items.push_back(std::move(item));
		} catch (const std::bad_alloc&) {
			return B_NO_MEMORY;
		}
		dirty = true;
		return B_OK;
	}

	status_t Writable() const
	{
		if (status != B_OK)
			return status;
		return readOnly ? B_NOT_ALLOWED : B_OK;
	}

	status_t Load(const BFile& from)
	{
		int fd = from.Dup();
		if (fd < 0)
			return B_BAD_VALUE;
		if (!from.IsReadable()) {
			// Written-only: read the image through a descriptor of our own.
			close(fd);
			if (from.NodePath() == NULL)
				return B_PERMISSION_DENIED;
			fd = open(from.NodePath(), O_RDONLY | O_CLOEXEC);
			if (fd < 0)
				return errno_status();
		}
		std::shared_ptr<char> image;
		size_t size = 0;
		status_t result = read_whole(fd, &image, &size);
		close(fd);
		if (result != B_OK)
			return result;
		std::vector<std::unique_ptr<Item>> parsed;
		result = parse_image(image, size, &parsed);
		if (result != B_OK)
			return result;
		items.swap(parsed);
		return B_OK;
	}

	status_t Write();

	BFile file;
	std::string path;
	status_t status;
	bool readOnly;
	bool dirty;
	std::vector<std::unique_ptr<Item>> items;
};

// Writes a new image beside the file and renames it over the file
// (docs/resource-format.md), then reopens the file by its path.
status_t BResourcesData::Write()
{
	std::vector<char> image;
	status_t result = build_image(items, &image);
	if (result != B_OK)
		return result;

	char* real = realpath(path.c_str(), NULL);
	if (real == NULL)
		return errno_status();
	std::string target = real;
	free(real);
	std::string folder = parent_of(target);
	std::string leaf = leaf_of(target);
	if (leaf.size() > 200)
		leaf.resize(200);
	std::string temp = (folder == "/" ? std::string() : folder) + "/." + leaf + ".XXXXXX";
	std::vector<char> name(temp.begin(), temp.end());
	name.push_back('\0');
	int fd = mkostemp(name.data(), O_CLOEXEC);
	if (fd < 0)
		return errno_status();

	struct stat st;
	int original = file.Dup();
	if (original < 0 || fstat(original, &st) != 0)
		result = original < 0 ? B_NO_INIT : errno_status();
	if (result == B_OK)
		result = attr_copy_all(original, fd);
	if (result == B_OK) {
		// Our own file keeps its owner anyway; another's may not be ours to
		// give away, and then the new file stays ours.
		if (fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM)
			result = errno_status();
	}
	if (result == B_OK && fchmod(fd, st.st_mode & 07777) != 0)
		result = errno_status();
	if (original >= 0)
		close(original);
	if (result == B_OK)
		result = write_whole(fd, image);
	if (result == B_OK && fsync(fd) != 0)
		result = errno_status();
	if (close(fd) != 0 && result == B_OK)
		result = errno_status();
	if (result == B_OK && rename(name.data(), target.c_str()) != 0)
		result = errno_status();
	if (result != B_OK) {
		unlink(name.data());
		return result;
	}
	int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (folderFd >= 0) {
		fsync(folderFd);
		close(folderFd);
	}

	dirty = false;
	// The old descriptor names the replaced inode: follow the path.
	BFile reopened(path.c_str(), B_READ_WRITE);
	if (reopened.InitCheck() != B_OK)
		return reopened.InitCheck();
	file = reopened;
	return file.InitCheck();
}

// #pragma mark - BResources

BResources::BResources() : fData(new BResourcesData)
{
}

BResources::BResources(const BFile* file, bool clobber) : fData(new BResourcesData)
{
	SetTo(file, clobber);
}

BResources::BResources(const char* path, bool clobber) : fData(new BResourcesData)
{
	SetTo(path, clobber);
}

BResources::~BResources()
{
	Unset();
	delete fData;
}

status_t BResources::SetTo(const BFile* file, bool clobber)
{
	Unset();
	if (file == NULL || file->InitCheck() != B_OK) {
		fData->status = B_BAD_VALUE;
		return fData->status;
	}
	fData->file = *file;
	status_t status = fData->file.InitCheck();
	if (status == B_OK && file->NodePath() != NULL)
		fData->path = file->NodePath();
	fData->readOnly = !file->IsWritable();
	if (status == B_OK) {
		if (clobber) {
			if (fData->readOnly)
				status = B_NOT_ALLOWED;
			else
				fData->dirty = true;
		} else
			status = fData->Load(*file);
	}
	if (status != B_OK) {
		fData->file.Unset();
		fData->items.clear();
		fData->dirty = false;
	}
	fData->status = status;
	return status;
}

status_t BResources::SetTo(const char* path, bool clobber)
{
	if (path == NULL) {
		Unset();
		fData->status = B_BAD_VALUE;
		return fData->status;
	}
	BFile file(path, B_READ_WRITE | (clobber ? B_CREATE_FILE : 0));
	if (!clobber
		&& (file.InitCheck() == B_PERMISSION_DENIED || file.InitCheck() == B_READ_ONLY_DEVICE))
		file.SetTo(path, B_READ_ONLY);
	if (file.InitCheck() != B_OK) {
		Unset();
		fData->status = file.InitCheck();
		return fData->status;
	}
	return SetTo(&file, clobber);
}

void BResources::Unset()
{
	if (fData->status == B_OK)
		Sync();
	fData->file.Unset();
	fData->path.clear();
	fData->items.clear();
	fData->dirty = false;
	fData->readOnly = true;
	fData->status = B_NO_INIT;
}

status_t BResources::InitCheck() const
{
	return fData->status;
}

const BFile& BResources::File() const
{
	return fData->file;
}

const void* BResources::LoadResource(type_code type, int32 id, size_t* outSize)
{
	Item* item = fData->status == B_OK ? fData->Find(type, id) : NULL;
	if (item == NULL)
		return NULL;
	if (outSize != NULL)
		*outSize = item->size;
	return item->data;
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* outSize)
{
	Item* item = fData->status == B_OK ? fData->FindNamed(type, name) : NULL;
	if (item == NULL)
		return NULL;
	if (outSize != NULL)
		*outSize = item->size;
	return item->data;
}

status_t BResources::PreloadResourceType(type_code /*type*/)
{
	// Everything is read when the file is opened.
	return fData->status;
}

status_t BResources::Sync()
{
	if (fData->status != B_OK)
		return fData->status;
	if (!fData->dirty)
		return B_OK;
	if (fData->readOnly)
		return B_NOT_ALLOWED;
	return fData->Write();
}

status_t BResources::MergeFrom(BFile* fromFile)
{
	status_t status = fData->Writable();
	if (status != B_OK)
		return status;
	if (fromFile == NULL || fromFile->InitCheck() != B_OK)
		return B_BAD_VALUE;
	BResourcesData other;
	status = other.Load(*fromFile);
	if (status != B_OK)
		return status;
	for (const std::unique_ptr<Item>& item : other.items) {
		status = fData->Put(item->type, item->id, item->data, item->size, item->name.c_str());
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

status_t BResources::WriteTo(BFile* file)
{
	if (fData->status != B_OK)
		return fData->status;
	if (file == NULL || file->InitCheck() != B_OK || file->NodePath() == NULL)
		return B_BAD_VALUE;
	if (!file->IsWritable())
		return B_NOT_ALLOWED;
	// The resources move to the new file, which becomes ours.
	fData->file = *file;
	fData->path = file->NodePath();
	fData->readOnly = false;
	fData->dirty = true;
	return Sync();
}

status_t BResources::AddResource(type_code type, int32 id, const void* data, size_t length,
	const char* name)
{
	status_t status = fData->Writable();
	if (status != B_OK)
		return status;
	if (data == NULL && length > 0)
		return B_BAD_VALUE;
	if (name != NULL && (strlen(name) > kMaxNameLength))
		return B_NAME_TOO_LONG;
	return fData->Put(type, id, data, length, name);
}

bool BResources::HasResource(type_code type, int32 id)
{
	return fData->status == B_OK && fData->Find(type, id) != NULL;
}

bool BResources::HasResource(type_code type, const char* name)
{
	return fData->status == B_OK && fData->FindNamed(type, name) != NULL;
}

static void report(const Item* item, type_code* type, int32* id, const char** name, size_t* length)
{
	if (type != NULL)
		*type = item->type;
	if (id != NULL)
		*id = item->id;
	if (name != NULL)
		*name = item->name.c_str();
	if (length != NULL)
		*length = item->size;
}

bool BResources::GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound,
	const char** nameFound, size_t* lengthFound)
{
	if (fData->status != B_OK || byIndex < 0 || (size_t)byIndex >= fData->items.size())
		return false;
	report(fData->items[byIndex].get(), typeFound, idFound, nameFound, lengthFound);
	return true;
}

bool BResources::GetResourceInfo(type_code byType, int32 andIndex, int32* idFound,
	const char** nameFound, size_t* lengthFound)
{
	Item* item = fData->status == B_OK ? fData->FindIndexOfType(byType, andIndex) : NULL;
	if (item == NULL)
		return false;
	report(item, NULL, idFound, nameFound, lengthFound);
	return true;
}

bool BResources::GetResourceInfo(type_code byType, int32 andId, const char** nameFound,
	size_t* lengthFound)
{
	Item* item = fData->status == B_OK ? fData->Find(byType, andId) : NULL;
	if (item == NULL)
		return false;
	report(item, NULL, NULL, nameFound, lengthFound);
	return true;
}

bool BResources::GetResourceInfo(type_code byType, const char* andName, int32* idFound,
	size_t* lengthFound)
{
	Item* item = fData->status == B_OK ? fData->FindNamed(byType, andName) : NULL;
	if (item == NULL)
		return false;
	report(item, NULL, idFound, NULL, lengthFound);
	return true;
}

status_t BResources::RemoveResource(const void* resource)
{
	status_t status = fData->Writable();
	if (status != B_OK)
		return status;
	if (resource == NULL)
		return B_BAD_VALUE;
	for (size_t i = 0; i < fData->items.size(); i++) {
		if (fData->items[i]->data == resource) {
			fData->items.erase(fData->items.begin() + i);
			fData->dirty = true;
			return B_OK;
		}
	}
	return B_BAD_VALUE;
}

status_t BResources::RemoveResource(type_code type, int32 id)
{
	status_t status = fData->Writable();
	if (status != B_OK)
		return status;
	for (size_t i = 0; i < fData->items.size(); i++) {
		if (fData->items[i]->type == type && fData->items[i]->id == id) {
			fData->items.erase(fData->items.begin() + i);
			fData->dirty = true;
			return B_OK;
		}
	}
	return B_ENTRY_NOT_FOUND;
}

status_t BResources::WriteResource(type_code type, int32 id, const void* data, off_t offset,
	size_t length)
{
	status_t status = fData->Writable();
	if (status != B_OK)
		return status;
	Item* item = fData->Find(type, id);
	if (item == NULL)
		return B_ENTRY_NOT_FOUND;
	if ((data == NULL && length > 0) || offset < 0 || (uint64)offset > SIZE_MAX / 2
		|| length > SIZE_MAX / 2)
		return B_BAD_VALUE;
	size_t end = (size_t)offset + length;
	if (end > item->size || item->shared) {
		// A grown resource gets a new block, and a gap before offset reads as
		// zeros; a stretch of the file image becomes a block of its own.
		size_t size = max_c(end, item->size);
		Item copy;
		try {
			own_block(&copy, size);
		} catch (const std::bad_alloc&) {
			return B_NO_MEMORY;
		}
		memcpy(copy.data, item->data, item->size);
		memset(copy.data + item->size, 0, size - item->size);
		item->storage = std::move(copy.storage);
		item->data = copy.data;
		item->shared = false;
		item->size = size;
	}
	if (length > 0)
		memcpy(item->data + offset, data, length);
	fData->dirty = true;
	return B_OK;
}

status_t BResources::ReadResource(type_code type, int32 id, void* data, off_t offset, size_t length)
{
	if (fData->status != B_OK)
		return fData->status;
	Item* item = fData->Find(type, id);
	if (item == NULL)
		return B_ENTRY_NOT_FOUND;
	if ((data == NULL && length > 0) || offset < 0 || (uint64)offset > item->size
		|| length > item->size - (size_t)offset)
		return B_BAD_VALUE;
	if (length > 0)
		memcpy(data, item->data + offset, length);
	return B_OK;
}
