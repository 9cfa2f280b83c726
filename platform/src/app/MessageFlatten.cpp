// The flattened form of a message; docs/message-format.md describes it.
// Every reader check is done against the bytes actually present, so no size
// claimed by the data is trusted before the bytes behind it are there.
#include "app/MessagePrivate.h"

#include <ByteOrder.h>

#include <DataIO.h>
#include <Message.h>

#include <string.h>

#include <memory>
#include <new>
#include <string_view>
#include <unordered_set>

#include "support/Records.h"

namespace {

// The header and a field's header as they lie in the bytes
// (docs/message-format.md), where every integer is little-endian.
struct MessageHeader {
	char magic[4];
	uint16 version;
	uint16 flags;
	uint32 size;
	uint32 what;
	uint32 fieldCount;
};

struct FieldHeader {
	uint32 type;
	uint16 flags;
	uint16 nameLength; // its NUL included
	uint32 count;
};

static_assert(sizeof(MessageHeader) == 20 && sizeof(FieldHeader) == 12, "the flattened layout");

void convert(MessageHeader* header)
{
	header->version = B_HOST_TO_LENDIAN_INT16(header->version);
	header->flags = B_HOST_TO_LENDIAN_INT16(header->flags);
	header->size = B_HOST_TO_LENDIAN_INT32(header->size);
	header->what = B_HOST_TO_LENDIAN_INT32(header->what);
	header->fieldCount = B_HOST_TO_LENDIAN_INT32(header->fieldCount);
}

void convert(FieldHeader* header)
{
	header->type = B_HOST_TO_LENDIAN_INT32(header->type);
	header->flags = B_HOST_TO_LENDIAN_INT16(header->flags);
	header->nameLength = B_HOST_TO_LENDIAN_INT16(header->nameLength);
	header->count = B_HOST_TO_LENDIAN_INT32(header->count);
}

const char kMagic[4] = {'K', 'M', 'S', 'G'};
const uint16 kVersion = 1;
const size_t kHeaderSize = sizeof(MessageHeader);
const size_t kFieldHeaderSize = sizeof(FieldHeader);
const uint16 kFieldFixedSize = 0x0001;

template <typename Record> void put(char*& out, Record record)
{
	kit::write_record(record, out);
	out += sizeof(record);
}

void put(char*& out, const void* bytes, size_t size)
{
	memcpy(out, bytes, size);
	out += size;
}

size_t field_flattened_size(const kit::MessageField& field)
{
	size_t size = kFieldHeaderSize + field.name.size() + 1;
	if (field.fixedSize)
		size += 4;
	else
		size += 4 * (size_t)field.count;
	return size + field.bytes.size();
}

// Reads exactly size bytes unless the stream ends or fails first; returns
// the count read or the stream's error.
ssize_t read_fully(BDataIO* stream, char* buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t got = stream->Read(buffer + done, size - done);
		if (got < 0)
			return got;
		if (got == 0)
			break;
		done += (size_t)got;
	}
	return (ssize_t)done;
}

// Checks the header at the start of the bytes and gives it in host order.
status_t check_header(const char* buffer, size_t available, MessageHeader* header)
{
	if (available < sizeof(kMagic) || memcmp(buffer, kMagic, sizeof(kMagic)) != 0)
		return B_NOT_A_MESSAGE;
	if (available < kHeaderSize)
		return B_BAD_DATA;
	*header = kit::read_record<MessageHeader>(buffer);
	if (header->version != kVersion || header->flags != 0)
		return B_BAD_DATA;
	if (header->size < kHeaderSize || header->size > (uint32)KIT_MESSAGE_MAX_SIZE)
		return B_BAD_DATA;
	return B_OK;
}

// The bytes of one message not read yet. Every step checks what is left, so
// no size claimed by the data is trusted before the bytes behind it are
// there.
class Cursor {
public:
	Cursor(const char* at, const char* end) : fAt(at), fEnd(end) {}

	size_t Left() const { return (size_t)(fEnd - fAt); }

	// The next size bytes, or NULL when fewer are left.
	const char* Take(size_t size)
	{
		if (Left() < size)
			return NULL;
		const char* at = fAt;
		fAt += size;
		return at;
	}

	// The next record, in host order; false when too few bytes are left.
	template <typename Record> bool Read(Record* record)
	{
		const char* at = Take(sizeof(Record));
		if (at != NULL)
			*record = kit::read_record<Record>(at);
		return at != NULL;
	}

private:
	const char* fAt;
	const char* fEnd;
};

// Field names are checked for repeats against a set only when there are
// many; typical messages have a handful of fields.
class NameSet {
public:
	explicit NameSet(uint32 fieldCount) : fLinear(fieldCount <= kLinear) {}

	// False when the name was there already.
	bool Insert(std::string_view name)
	{
		if (!fLinear)
			return fNames.insert(name).second;
		for (uint32 i = 0; i < fCount; i++) {
			if (fFirst[i] == name)
				return false;
		}
		fFirst[fCount++] = name;
		return true;
	}

private:
	static const uint32 kLinear = 16;
	bool fLinear;
	uint32 fCount = 0;
	std::string_view fFirst[kLinear];
	std::unordered_set<std::string_view> fNames;
};

// A field's header, its item size when fixed-size, and its name, checked
// against the rules of the format.
status_t read_field_header(Cursor* in, FieldHeader* header, uint32* itemSize,
	std::string_view* name)
{
	if (!in->Read(header))
		return B_BAD_DATA;
	bool fixedSize = (header->flags & kFieldFixedSize) != 0;
	size_t knownSize = kit::fixed_type_size(header->type);
	bool alwaysVariable = header->type == B_STRING_TYPE || header->type == B_MESSAGE_TYPE
		|| header->type == B_REF_TYPE;
	if ((header->flags & ~kFieldFixedSize) != 0 || header->count == 0 || header->nameLength == 0
		|| header->type == B_ANY_TYPE || (knownSize != 0 && !fixedSize)
		|| (fixedSize && alwaysVariable))
		return B_BAD_DATA;
	*itemSize = 0;
	if (fixedSize
		&& (!in->Read(itemSize) || *itemSize == 0 || (knownSize != 0 && *itemSize != knownSize)))
		return B_BAD_DATA;
	const char* text = in->Take(header->nameLength);
	if (text == NULL || memchr(text, '\0', header->nameLength) != text + header->nameLength - 1)
		return B_BAD_DATA;
	*name = std::string_view(text, header->nameLength - 1u);
	return B_OK;
}

// One variable-size item's bytes as its type requires them; a nested
// message gives its depth.
status_t check_item(type_code type, const char* data, uint32 length, int level, int* depth)
{
	*depth = 0;
	switch (type) {
	case B_STRING_TYPE:
		return length > 0 && data[length - 1] == '\0' ? B_OK : B_BAD_DATA;
	case B_REF_TYPE:
		return kit::ref_item_valid(data, length) ? B_OK : B_BAD_DATA;
	case B_MESSAGE_TYPE:
		// Exactly one message, well-formed itself.
		if (kit::message_parse(data, length, level + 1, NULL, depth) != B_OK
			|| kit::read_record<MessageHeader>(data).size != length)
			return B_BAD_DATA;
		return B_OK;
	default:
		return B_OK;
	}
}

// The items of one field, into the field unless it is NULL (then the bytes
// are only checked); deepest keeps the deepest nested message seen.
status_t read_items(Cursor* in, const FieldHeader& header, uint32 itemSize, int level,
	kit::MessageField* field, int* deepest)
{
	if ((header.flags & kFieldFixedSize) != 0) {
		if ((uint64)header.count * itemSize > in->Left())
			return B_BAD_DATA;
		size_t bytes = (size_t)header.count * itemSize;
		const char* data = in->Take(bytes);
		if (field != NULL) {
			field->bytes.assign(data, bytes);
			field->count = header.count;
		}
		return B_OK;
	}
	// Every variable-size item has at least its size word.
	if (header.count > in->Left() / 4)
		return B_BAD_DATA;
	for (uint32 i = 0; i < header.count; i++) {
		uint32 length;
		const char* data = in->Read(&length) ? in->Take(length) : NULL;
		if (data == NULL)
			return B_BAD_DATA;
		int depth;
		status_t status = check_item(header.type, data, length, level, &depth);
		if (status == B_OK && field != NULL)
			status = field->Append(data, length, depth);
		if (status != B_OK)
			return status;
		*deepest = max_c(*deepest, depth);
	}
	return B_OK;
}

// The fields after the header, which end exactly where the message does.
status_t read_fields(Cursor* in, uint32 fieldCount, int level, BMessageData* data, int* deepest)
{
	NameSet names(fieldCount);
	if (data != NULL)
		data->fields.reserve(min_c(fieldCount, (uint32)64));
	for (uint32 f = 0; f < fieldCount; f++) {
		FieldHeader header;
		uint32 itemSize;
		std::string_view name;
		status_t status = read_field_header(in, &header, &itemSize, &name);
		if (status == B_OK && !names.Insert(name))
			status = B_BAD_DATA;
		if (status != B_OK)
			return status;
		kit::MessageField* field = NULL;
		if (data != NULL) {
			field = &data->fields.emplace_back();
			field->name.assign(name.data(), name.size());
			field->type = header.type;
			field->fixedSize = (header.flags & kFieldFixedSize) != 0;
			field->itemSize = itemSize;
		}
		status = read_items(in, header, itemSize, level, field, deepest);
		if (status != B_OK)
			return status;
	}
	return in->Left() == 0 ? B_OK : B_BAD_DATA;
}

} // namespace

// #pragma mark - writing

ssize_t BMessage::FlattenedSize() const
{
	size_t size = kHeaderSize;
	for (const kit::MessageField& field : fData->fields)
		size += field_flattened_size(field);
	return (ssize_t)size;
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == NULL || size < 0)
		return B_BAD_VALUE;
	ssize_t needed = FlattenedSize();
	if (needed > (ssize_t)KIT_MESSAGE_MAX_SIZE)
		return B_BAD_VALUE;
	if (size < needed)
		return B_BUFFER_OVERFLOW;

	char* out = buffer;
	MessageHeader header = {{}, kVersion, 0, (uint32)needed, what, (uint32)fData->fields.size()};
	memcpy(header.magic, kMagic, sizeof(kMagic));
	put(out, header);
	for (const kit::MessageField& field : fData->fields) {
		uint16 nameLength = (uint16)(field.name.size() + 1);
		put(out,
			FieldHeader{field.type, field.fixedSize ? kFieldFixedSize : (uint16)0, nameLength,
				field.count});
		if (field.fixedSize)
			put(out, field.itemSize);
		put(out, field.name.c_str(), nameLength);
		if (field.fixedSize) {
			put(out, field.bytes.data(), field.bytes.size());
			continue;
		}
		for (uint32 i = 0; i < field.count; i++) {
			size_t itemSize = field.ItemSize(i);
			put(out, (uint32)itemSize);
			put(out, field.ItemData(i), itemSize);
		}
	}
	return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == NULL)
		return B_BAD_VALUE;
	ssize_t needed = FlattenedSize();
	if (needed > (ssize_t)KIT_MESSAGE_MAX_SIZE)
		return B_BAD_VALUE;
	std::unique_ptr<char[]> bytes;
	try {
		bytes.reset(new char[(size_t)needed]);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	const char* buffer = bytes.get();
	status_t status = Flatten(bytes.get(), needed);
	ssize_t written = 0;
	while (status == B_OK && written < needed) {
		ssize_t result = stream->Write(buffer + written, (size_t)(needed - written));
		if (result < 0)
			status = (status_t)result;
		else if (result == 0)
			status = B_IO_ERROR;
		else
			written += result;
	}
	if (size != NULL)
		*size = written;
	return status;
}

// #pragma mark - reading

status_t kit::message_parse(const char* buffer, size_t size, int level, BMessage* into, int* depth)
{
	MessageHeader header = {};
	status_t status = level > KIT_MESSAGE_MAX_DEPTH ? B_BAD_DATA
													: check_header(buffer, size, &header);
	// Each field takes at least its header, a NUL and one item's bytes.
	if (status == B_OK
		&& (header.size > size
			|| header.fieldCount > (header.size - kHeaderSize) / (kFieldHeaderSize + 2)))
		status = B_BAD_DATA;

	// The fields are built apart and swapped in at the end: the bytes may
	// belong to the very message being filled.
	BMessageData* target = into != NULL ? BMessageData::Of(into) : NULL;
	BMessageData built;
	int deepest = 0;
	if (status == B_OK) {
		Cursor in(buffer + kHeaderSize, buffer + header.size);
		try {
			status = read_fields(&in, header.fieldCount, level, target != NULL ? &built : NULL,
				&deepest);
		} catch (const std::bad_alloc&) {
			status = B_NO_MEMORY;
		}
	}
	if (target != NULL) {
		if (status == B_OK)
			target->fields.swap(built.fields);
		else
			target->fields.clear();
		into->what = status == B_OK ? header.what : 0;
	}
	if (status == B_OK && depth != NULL)
		*depth = deepest + 1;
	return status;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
	if (buffer == NULL || size < 0) {
		what = 0;
		fData->fields.clear();
		return B_BAD_VALUE;
	}
	return kit::message_parse(buffer, (size_t)size, 1, this, NULL);
}

status_t BMessage::Unflatten(BDataIO* stream)
{
	what = 0;
	fData->fields.clear();
	if (stream == NULL)
		return B_BAD_VALUE;

	char start[kHeaderSize];
	ssize_t got = read_fully(stream, start, sizeof(kMagic));
	if (got < 0)
		return (status_t)got;
	if ((size_t)got < sizeof(kMagic) || memcmp(start, kMagic, sizeof(kMagic)) != 0)
		return B_NOT_A_MESSAGE;
	got = read_fully(stream, start + sizeof(kMagic), kHeaderSize - sizeof(kMagic));
	if (got < 0)
		return (status_t)got;
	MessageHeader header = {};
	status_t status = check_header(start, sizeof(kMagic) + (size_t)got, &header);
	if (status != B_OK)
		return status;
	uint32 total = header.size;

	// The buffer grows with the bytes that actually arrive, so a size claim
	// alone never makes a large allocation.
	std::string bytes;
	try {
		bytes.assign(start, kHeaderSize);
		const size_t kChunk = 64 * 1024;
		while (bytes.size() < total) {
			size_t want = total - bytes.size();
			if (want > kChunk)
				want = kChunk;
			size_t at = bytes.size();
			bytes.resize(at + want);
			got = read_fully(stream, &bytes[at], want);
			if (got < 0)
				return (status_t)got;
			if ((size_t)got < want)
				return B_BAD_DATA;
		}
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return kit::message_parse(bytes.data(), bytes.size(), 1, this, NULL);
}
