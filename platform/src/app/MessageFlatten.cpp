// The flattened form of a message; docs/message-format.md describes it.
// Every reader check is done against the bytes actually present, so no size
// claimed by the data is trusted before the bytes behind it are there.
#include "app/MessagePrivate.h"

#include <DataIO.h>
#include <Message.h>

#include <string.h>

#include <new>
#include <string_view>
#include <unordered_set>

namespace {

const uint32 kMagic = 0x47534D4B; // "KMSG" in file order
const uint16 kVersion = 1;
const size_t kHeaderSize = 20;
const size_t kFieldHeaderSize = 12;
const uint16 kFieldFixedSize = 0x0001;

void put16(char*& out, uint16 value)
{
	out[0] = (char)(value & 0xff);
	out[1] = (char)(value >> 8);
	out += 2;
}

void put32(char*& out, uint32 value)
{
	for (int i = 0; i < 4; i++)
		out[i] = (char)((value >> (8 * i)) & 0xff);
	out += 4;
}

uint16 get16(const char* in)
{
	const uint8* p = (const uint8*)in;
	return (uint16)(p[0] | (p[1] << 8));
}

uint32 get32(const char* in)
{
	const uint8* p = (const uint8*)in;
	return (uint32)p[0] | ((uint32)p[1] << 8) | ((uint32)p[2] << 16) | ((uint32)p[3] << 24);
}

size_t field_flattened_size(const KitMessageField& field)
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

// Checks the header at the start of the bytes; returns the claimed size.
status_t check_header(const char* buffer, size_t available, uint32* total)
{
	if (available < 4 || get32(buffer) != kMagic)
		return B_NOT_A_MESSAGE;
	if (available < kHeaderSize)
		return B_BAD_DATA;
	if (get16(buffer + 4) != kVersion || get16(buffer + 6) != 0)
		return B_BAD_DATA;
	uint32 size = get32(buffer + 8);
	if (size < kHeaderSize || size > (uint32)KIT_MESSAGE_MAX_SIZE)
		return B_BAD_DATA;
	*total = size;
	return B_OK;
}

} // namespace

// #pragma mark - writing

ssize_t BMessage::FlattenedSize() const
{
	size_t size = kHeaderSize;
	for (const KitMessageField& field : fData->fields)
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
	put32(out, kMagic);
	put16(out, kVersion);
	put16(out, 0);
	put32(out, (uint32)needed);
	put32(out, what);
	put32(out, (uint32)fData->fields.size());
	for (const KitMessageField& field : fData->fields) {
		put32(out, field.type);
		put16(out, field.fixedSize ? kFieldFixedSize : 0);
		put16(out, (uint16)(field.name.size() + 1));
		put32(out, field.count);
		if (field.fixedSize)
			put32(out, field.itemSize);
		memcpy(out, field.name.c_str(), field.name.size() + 1);
		out += field.name.size() + 1;
		if (field.fixedSize) {
			memcpy(out, field.bytes.data(), field.bytes.size());
			out += field.bytes.size();
			continue;
		}
		for (uint32 i = 0; i < field.count; i++) {
			size_t itemSize = field.ItemSize(i);
			put32(out, (uint32)itemSize);
			memcpy(out, field.ItemData(i), itemSize);
			out += itemSize;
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
	char* buffer = new (std::nothrow) char[(size_t)needed];
	if (buffer == NULL)
		return B_NO_MEMORY;
	status_t status = Flatten(buffer, needed);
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
	delete[] buffer;
	if (size != NULL)
		*size = written;
	return status;
}

// #pragma mark - reading

status_t kit_message_parse(const char* buffer, size_t size, int level, BMessage* into, int* depth)
{
	// The fields are built apart and swapped in at the end: the bytes may
	// belong to the very message being filled.
	BMessageData* target = into != NULL ? BMessageData::Of(into) : NULL;
	BMessageData built;
	BMessageData* data = target != NULL ? &built : NULL;
	auto fail = [&](status_t error) {
		if (target != NULL) {
			into->what = 0;
			target->fields.clear();
		}
		return error;
	};
	if (level > KIT_MESSAGE_MAX_DEPTH)
		return fail(B_BAD_DATA);
	uint32 total;
	status_t status = check_header(buffer, size, &total);
	if (status != B_OK)
		return fail(status);
	if (total > size)
		return fail(B_BAD_DATA);

	const char* end = buffer + total;
	const char* in = buffer + kHeaderSize;
	uint32 what = get32(buffer + 12);
	uint32 fieldCount = get32(buffer + 16);
	// Each field takes at least its header, a NUL and one item's bytes.
	if (fieldCount > (total - kHeaderSize) / (kFieldHeaderSize + 2))
		return fail(B_BAD_DATA);

	int deepest = 0;
	// Names are checked for repeats against a set only when there are many;
	// typical messages have a handful of fields.
	const uint32 kLinearNames = 16;
	std::unordered_set<std::string_view> names;
	std::string_view firstNames[kLinearNames];
	status = B_OK;
	try {
		if (data != NULL)
			data->fields.reserve(fieldCount < 64 ? fieldCount : 64);
		for (uint32 f = 0; f < fieldCount && status == B_OK; f++) {
			if ((size_t)(end - in) < kFieldHeaderSize) {
				status = B_BAD_DATA;
				break;
			}
			type_code type = get32(in);
			uint16 flags = get16(in + 4);
			uint16 nameLength = get16(in + 6);
			uint32 count = get32(in + 8);
			in += kFieldHeaderSize;
			bool fixedSize = (flags & kFieldFixedSize) != 0;
			size_t knownSize = kit_fixed_type_size(type);
			if ((flags & ~kFieldFixedSize) != 0 || count == 0 || nameLength == 0
				|| type == B_ANY_TYPE || (knownSize != 0 && !fixedSize)
				|| (fixedSize
					&& (type == B_STRING_TYPE || type == B_MESSAGE_TYPE || type == B_REF_TYPE))) {
				status = B_BAD_DATA;
				break;
			}
			uint32 itemSize = 0;
			if (fixedSize) {
				if ((size_t)(end - in) < 4) {
					status = B_BAD_DATA;
					break;
				}
				itemSize = get32(in);
				in += 4;
				if (itemSize == 0 || (knownSize != 0 && itemSize != knownSize)) {
					status = B_BAD_DATA;
					break;
				}
			}
			if ((size_t)(end - in) < nameLength
				|| memchr(in, '\0', nameLength) != in + nameLength - 1) {
				status = B_BAD_DATA;
				break;
			}
			std::string_view name(in, nameLength - 1u);
			in += nameLength;
			bool repeated = false;
			if (fieldCount <= kLinearNames) {
				for (uint32 i = 0; i < f && !repeated; i++)
					repeated = firstNames[i] == name;
				firstNames[f] = name;
			} else
				repeated = !names.insert(name).second;
			if (repeated) {
				status = B_BAD_DATA;
				break;
			}

			KitMessageField* field = NULL;
			if (data != NULL) {
				data->fields.emplace_back();
				field = &data->fields.back();
				field->name.assign(name.data(), name.size());
				field->type = type;
				field->fixedSize = fixedSize;
				field->itemSize = itemSize;
			}
			if (fixedSize) {
				if ((uint64)count * itemSize > (uint64)(end - in)) {
					status = B_BAD_DATA;
					break;
				}
				size_t bytes = (size_t)count * itemSize;
				if (field != NULL) {
					field->bytes.assign(in, bytes);
					field->count = count;
				}
				in += bytes;
				continue;
			}
			// Every variable-size item has at least its size word.
			if (count > (size_t)(end - in) / 4) {
				status = B_BAD_DATA;
				break;
			}
			for (uint32 i = 0; i < count; i++) {
				if ((size_t)(end - in) < 4) {
					status = B_BAD_DATA;
					break;
				}
				uint32 length = get32(in);
				in += 4;
				if (length > (size_t)(end - in)) {
					status = B_BAD_DATA;
					break;
				}
				int itemDepth = 0;
				if ((type == B_STRING_TYPE && (length == 0 || in[length - 1] != '\0'))
					|| (type == B_REF_TYPE && !kit_ref_item_valid(in, length))) {
					status = B_BAD_DATA;
					break;
				}
				if (type == B_MESSAGE_TYPE) {
					status = kit_message_parse(in, length, level + 1, NULL, &itemDepth);
					if (status != B_OK) {
						status = B_BAD_DATA;
						break;
					}
					// Nested bytes must be exactly one message.
					if (get32(in + 8) != length) {
						status = B_BAD_DATA;
						break;
					}
					if (itemDepth > deepest)
						deepest = itemDepth;
				}
				if (field != NULL) {
					status = field->Append(in, length, itemDepth);
					if (status != B_OK)
						break;
				}
				in += length;
			}
		}
	} catch (const std::bad_alloc&) {
		status = B_NO_MEMORY;
	}
	if (status == B_OK && in != end)
		status = B_BAD_DATA;
	if (status != B_OK)
		return fail(status);
	if (target != NULL) {
		target->fields.swap(built.fields);
		into->what = what;
	}
	if (depth != NULL)
		*depth = deepest + 1;
	return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
	if (buffer == NULL || size < 0) {
		what = 0;
		fData->fields.clear();
		return B_BAD_VALUE;
	}
	return kit_message_parse(buffer, (size_t)size, 1, this, NULL);
}

status_t BMessage::Unflatten(BDataIO* stream)
{
	what = 0;
	fData->fields.clear();
	if (stream == NULL)
		return B_BAD_VALUE;

	char header[kHeaderSize];
	ssize_t got = read_fully(stream, header, 4);
	if (got < 0)
		return (status_t)got;
	if (got < 4 || get32(header) != kMagic)
		return B_NOT_A_MESSAGE;
	got = read_fully(stream, header + 4, kHeaderSize - 4);
	if (got < 0)
		return (status_t)got;
	uint32 total;
	status_t status = check_header(header, 4 + (size_t)got, &total);
	if (status != B_OK)
		return status;

	// The buffer grows with the bytes that actually arrive, so a size claim
	// alone never makes a large allocation.
	std::string bytes;
	try {
		bytes.assign(header, kHeaderSize);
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
	return kit_message_parse(bytes.data(), bytes.size(), 1, this, NULL);
}
