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
#include <system_error>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include <ByteOrder.h>

#include "storage/AttrUtil.h"
#include "storage/PathUtil.h"
#include "support/Records.h"

using namespace kit;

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

// CRC-32 of image bytes that start at `offset` of the image, continuing
// `crc` (start with crc32_z(0, Z_NULL, 0)), with the checksum field counted
// as zero. zlib's crc32 is this same CRC (IEEE 802.3).
uLong checksum_update(uLong crc, uint64 offset, const unsigned char* data, size_t size)
{
	static const unsigned char kZero[4] = {0, 0, 0, 0};
	const uint64 field = kChecksumOffset;
	if (offset + size <= field || offset >= field + 4)
		return crc32_z(crc, data, size);
	for (size_t i = 0; i < size;) {
		uint64 at = offset + i;
		size_t run;
		if (at < field) {
			run = min_c(size - i, (size_t)(field - at));
			crc = crc32_z(crc, data + i, run);
		} else if (at < field + 4) {
			run = min_c(size - i, (size_t)(field + 4 - at));
			crc = crc32_z(crc, kZero, run);
		} else {
			run = size - i;
			crc = crc32_z(crc, data + i, run);
		}
		i += run;
	}
	return crc;
}

uint32 image_checksum(const unsigned char* data, size_t size)
{
	return (uint32)checksum_update(crc32_z(0, Z_NULL, 0), 0, data, size);
}

// A resource's bytes are read from the file when they are first asked for:
// opening a file checks it whole in one streaming pass and reads its index,
// so listing a large file or taking one resource out of it never holds all
// of it. Until then `data` is null and `fileOffset` says where the bytes lie.
struct Item {
	type_code type;
	int32 id;
	std::string name;
	std::unique_ptr<char[]> storage;
	// Once read never null: an empty resource has a byte of its own, so that
	// every resource has its own address for LoadResource and
	// RemoveResource(const void*).
	char* data = NULL;
	size_t size = 0;
	uint64 fileOffset = 0;
};

// Heap blocks of exactly size bytes (one at least). Allocation failures
// throw std::bad_alloc, which each entry point of this file turns into
// B_NO_MEMORY.
std::unique_ptr<char[]> new_block(size_t size)
{
	return std::unique_ptr<char[]>(new char[size > 0 ? size : 1]);
}

void own_block(Item* item, size_t size)
{
	item->storage = new_block(size);
	item->data = item->storage.get();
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
		kit::write_record(entry, image + kHeaderSize + i * kEntrySize);
		memcpy(image + namesStart + nameOffset, item.name.data(), item.name.size());
		memcpy(image + dataOffset, item.data, item.size);
		nameOffset += item.name.size();
		dataOffset += item.size;
	}
	// The checksum covers the header too, its own field counted as zero.
	FileHeader header = {{}, kVersion, (uint16)kHeaderSize, (uint32)items.size(), total, namesStart,
		0, 0};
	memcpy(header.magic, kMagic, sizeof(kMagic));
	kit::write_record(header, image);
	header.checksum = image_checksum(image, total);
	kit::write_record(header, image);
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

// The checksum of bytes [from, to) of the file, read through a buffer that
// stays in the cache between the read and the sum.
status_t checksum_of_range(int fd, uint64 from, uint64 to, uLong* outCrc)
{
	const size_t kChunk = 128u << 10;
	std::unique_ptr<unsigned char[]> chunk;
	try {
		chunk.reset(new unsigned char[kChunk]);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	uLong crc = crc32_z(0, Z_NULL, 0);
	for (uint64 done = from; done < to;) {
		size_t part = (size_t)min_c((uint64)kChunk, to - done);
		status_t status = read_fully(fd, (off_t)done, chunk.get(), part);
		if (status != B_OK)
			return status;
		crc = checksum_update(crc, done, chunk.get(), part);
		done += part;
	}
	*outCrc = crc;
	return B_OK;
}

// The checksum of the whole file. A large file is summed in stretches on
// several threads at once and the sums are combined (zlib's crc32_combine),
// so that checking it costs about what reading it does.
status_t checksum_of_file(int fd, uint64 size, uLong* outCrc)
{
	const uint64 kStretch = 8u << 20;
	unsigned cores = std::thread::hardware_concurrency();
	unsigned count = (unsigned)min_c((uint64)min_c(cores, 4u), size / kStretch);
	if (count < 2)
		return checksum_of_range(fd, 0, size, outCrc);
	std::vector<uLong> sums;
	std::vector<status_t> results;
	std::vector<std::thread> threads;
	try {
		sums.assign(count, 0);
		results.assign(count, B_OK);
		threads.reserve(count);
	} catch (const std::bad_alloc&) {
		return checksum_of_range(fd, 0, size, outCrc);
	}
	uint64 step = size / count;
	auto sum = [&](unsigned i) {
		uint64 to = i + 1 == count ? size : (i + 1) * step;
		results[i] = checksum_of_range(fd, i * step, to, &sums[i]);
	};
	try {
		for (unsigned i = 1; i < count; i++)
			threads.emplace_back(sum, i);
	} catch (const std::system_error&) {
		// No thread to be had: the rest is summed here.
	}
	sum(0);
	for (std::thread& thread : threads)
		thread.join();
	for (unsigned i = 1 + (unsigned)threads.size(); i < count; i++)
		sum(i);
	uLong crc = sums[0];
	for (unsigned i = 0; i < count; i++) {
		if (results[i] != B_OK)
			return results[i];
		if (i > 0) {
			uint64 to = i + 1 == count ? size : (i + 1) * step;
			crc = crc32_combine(crc, sums[i], (z_off_t)(to - i * step));
		}
	}
	*outCrc = crc;
	return B_OK;
}

// Checks the file whole without holding it: its header, then the checksum
// over all of it in one streaming pass through a small buffer. *outStat is
// what the file was when it was checked.
status_t verify_file(int fd, struct stat* outStat, FileHeader* outHeader)
{
	struct stat& st = *outStat;
	if (fstat(fd, &st) != 0)
		return errno_status();
	if (!S_ISREG(st.st_mode))
		return B_BAD_VALUE;
	memset(outHeader, 0, sizeof(*outHeader));
	if (st.st_size == 0)
		return B_OK;
	if ((uint64)st.st_size < kHeaderSize || (uint64)st.st_size > (uint64)SIZE_MAX / 2)
		return B_BAD_DATA;
	unsigned char bytes[kHeaderSize];
	status_t status = read_fully(fd, 0, bytes, sizeof(bytes));
	if (status != B_OK)
		return status;
	*outHeader = kit::read_record<FileHeader>(bytes);
	status = check_header(*outHeader, (size_t)st.st_size);
	if (status != B_OK)
		return status;

	uLong crc = 0;
	status = checksum_of_file(fd, (uint64)st.st_size, &crc);
	if (status != B_OK)
		return status;
	return (uint32)crc == outHeader->checksum ? B_OK : B_BAD_DATA;
}

// The index and the names of a checked file; the data stay in the file.
status_t read_index(int fd, const FileHeader& header, std::vector<std::unique_ptr<Item>>* items)
{
	items->clear();
	if (header.count == 0)
		return B_OK;
	try {
		size_t indexSize = (size_t)header.count * kEntrySize;
		std::unique_ptr<unsigned char[]> index(new unsigned char[indexSize]);
		status_t status = read_fully(fd, kHeaderSize, index.get(), indexSize);
		if (status != B_OK)
			return status;
		std::set<std::pair<type_code, int32>> seen;
		char name[kMaxNameLength];
		for (uint64 i = 0; i < header.count; i++) {
			IndexEntry entry = kit::read_record<IndexEntry>(index.get() + i * kEntrySize);
			status = check_entry(entry, header);
			if (status != B_OK)
				return status;
			status = read_fully(fd, (off_t)(header.namesOffset + entry.nameOffset),
				(unsigned char*)name, entry.nameLength);
			if (status != B_OK)
				return status;
			if (memchr(name, '\0', entry.nameLength) != NULL
				|| !seen.insert(std::make_pair(entry.type, (int32)entry.id)).second)
				return B_BAD_DATA;
			std::unique_ptr<Item> item(new Item);
			item->type = entry.type;
			item->id = (int32)entry.id;
			item->name.assign(name, entry.nameLength);
			item->size = entry.dataSize;
			item->fileOffset = entry.dataOffset;
			if (entry.dataSize == 0)
				own_block(item.get(), 0);
			items->push_back(std::move(item));
		}
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

// The bytes of a resource are read later from the file that was checked:
// the same inode, its contents not changed since (its change time moves
// when a writer renames a new file over it, which leaves it as it was).
bool unchanged(const struct stat& now, const struct stat& checked)
{
	return now.st_dev == checked.st_dev && now.st_ino == checked.st_ino
		&& now.st_size == checked.st_size && now.st_mtim.tv_sec == checked.st_mtim.tv_sec
		&& now.st_mtim.tv_nsec == checked.st_mtim.tv_nsec;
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
			// Written-only: read the file through a descriptor of our own.
			close(fd);
			if (from.NodePath() == NULL)
				return B_PERMISSION_DENIED;
			fd = open(from.NodePath(), O_RDONLY | O_CLOEXEC);
			if (fd < 0)
				return errno_status();
		}
		struct stat checked;
		FileHeader header = {};
		std::vector<std::unique_ptr<Item>> parsed;
		status_t result = verify_file(fd, &checked, &header);
		if (result == B_OK)
			result = read_index(fd, header, &parsed);
		if (result != B_OK) {
			close(fd);
			return result;
		}
		Forget();
		source = fd;
		sourceState = checked;
		items.swap(parsed);
		return B_OK;
	}

	// The bytes of a resource, read from the file the first time; null when
	// they cannot be read or the file changed since it was checked.
	char* Loaded(Item* item)
	{
		if (item->data != NULL)
			return item->data;
		struct stat now;
		if (source < 0 || fstat(source, &now) != 0 || !unchanged(now, sourceState))
			return NULL;
		std::unique_ptr<char[]> block;
		try {
			block = new_block(item->size);
		} catch (const std::bad_alloc&) {
			return NULL;
		}
		if (read_fully(source, (off_t)item->fileOffset, (unsigned char*)block.get(), item->size)
			!= B_OK)
			return NULL;
		item->storage = std::move(block);
		item->data = item->storage.get();
		return item->data;
	}

	// Part of a resource not yet read, straight from the checked file, so
	// that a large one can be read in pieces without being held whole.
	status_t ReadFromSource(const Item* item, unsigned char* data, uint64 offset, size_t length)
	{
		struct stat now;
		if (source < 0 || fstat(source, &now) != 0 || !unchanged(now, sourceState))
			return B_IO_ERROR;
		return read_fully(source, (off_t)(item->fileOffset + offset), data, length) == B_OK
			? B_OK
			: B_IO_ERROR;
	}

	status_t LoadAll()
	{
		for (const std::unique_ptr<Item>& item : items) {
			if (Loaded(item.get()) == NULL)
				return B_IO_ERROR;
		}
		return B_OK;
	}

	// Drops the resources and the file they were read from.
	void Forget()
	{
		items.clear();
		if (source >= 0)
			close(source);
		source = -1;
	}

	~BResourcesData() { Forget(); }

	status_t Write();

	BFile file;
	std::string path;
	status_t status;
	bool readOnly;
	bool dirty;
	std::vector<std::unique_ptr<Item>> items;
	// The file the resources not yet read come from, as it was checked.
	int source = -1;
	struct stat sourceState;
};

// Writes a new image beside the file and renames it over the file
// (docs/resource-format.md), then reopens the file by its path.
status_t BResourcesData::Write()
{
	status_t result = LoadAll();
	if (result != B_OK)
		return result;
	std::vector<char> image;
	result = build_image(items, &image);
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
		fData->Forget();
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
	fData->Forget();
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
	char* bytes = fData->Loaded(item);
	if (bytes != NULL && outSize != NULL)
		*outSize = item->size;
	return bytes;
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* outSize)
{
	Item* item = fData->status == B_OK ? fData->FindNamed(type, name) : NULL;
	if (item == NULL)
		return NULL;
	char* bytes = fData->Loaded(item);
	if (bytes != NULL && outSize != NULL)
		*outSize = item->size;
	return bytes;
}

status_t BResources::PreloadResourceType(type_code type)
{
	if (fData->status != B_OK)
		return fData->status;
	for (const std::unique_ptr<Item>& item : fData->items) {
		if ((type == 0 || item->type == type) && fData->Loaded(item.get()) == NULL)
			return B_IO_ERROR;
	}
	return B_OK;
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
		const char* bytes = other.Loaded(item.get());
		if (bytes == NULL)
			return B_IO_ERROR;
		status = fData->Put(item->type, item->id, bytes, item->size, item->name.c_str());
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
	if (fData->Loaded(item) == NULL)
		return B_IO_ERROR;
	size_t end = (size_t)offset + length;
	if (end > item->size) {
		// Grown resources get a new block; a gap before offset reads as zeros.
		Item grown;
		try {
			own_block(&grown, end);
		} catch (const std::bad_alloc&) {
			return B_NO_MEMORY;
		}
		memcpy(grown.data, item->data, item->size);
		memset(grown.data + item->size, 0, end - item->size);
		item->storage = std::move(grown.storage);
		item->data = grown.data;
		item->size = end;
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
	if (length > 0 && item->data == NULL)
		return fData->ReadFromSource(item, (unsigned char*)data, (uint64)offset, length);
	if (fData->Loaded(item) == NULL)
		return B_IO_ERROR;
	if (length > 0)
		memcpy(data, item->data + offset, length);
	return B_OK;
}
