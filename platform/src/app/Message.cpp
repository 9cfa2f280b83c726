/*
 * Stores a message's content as named fields, each holding the packed bytes of items of one type.
 * Typed adders and replacers turn their value into bytes, which are checked for their type and
 * limits before a field takes them; finders look up name, type and index and hand back a pointer
 * into the field or a copy. Nested messages are kept flattened, with their depth noted beside
 * them. Separate from the fields is the delivery state, which must be settled with Finish before
 * it is dropped, so that a waiting sender is woken. Failures, including lack of memory, come back
 * as status codes.
 */
#include "app/MessagePrivate.h"
#include "app/RemoteMessaging.h"

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <Point.h>
#include <Rect.h>

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>

// Returns 0 for a type without a size known here, such as strings, refs, messages and
// caller-defined types; callers take 0 as "no size to enforce".
size_t kit::fixed_type_size(type_code type)
{
	switch (type) {
	case B_BOOL_TYPE:
	case B_CHAR_TYPE:
	case B_INT8_TYPE:
	case B_UINT8_TYPE:
		return 1;
	case B_INT16_TYPE:
	case B_UINT16_TYPE:
		return 2;
	case B_INT32_TYPE:
	case B_UINT32_TYPE:
	case B_FLOAT_TYPE:
	case B_RGB_COLOR_TYPE:
		return 4;
	case B_INT64_TYPE:
	case B_UINT64_TYPE:
	case B_DOUBLE_TYPE:
	case B_TIME_TYPE:
	case B_OFF_T_TYPE:
	case B_SIZE_T_TYPE:
	case B_SSIZE_T_TYPE:
	case B_POINTER_TYPE:
	case B_POINT_TYPE:
		return 8;
	case B_RECT_TYPE:
		return 16;
	default:
		return 0;
	}
}

// Values are copied in and out with plain memcpy and never byte-swapped, so the host's own layout
// is the stored layout.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "items are kept little-endian");
static_assert(sizeof(void*) == 8, "pointer fields are flattened as 8 bytes");
static_assert(sizeof(BPoint) == 8 && sizeof(BRect) == 16, "point and rect layout");

// The index is not checked, so callers compare it with count first. Fixed-size items are found by
// multiplication: item 3 of an int32 field starts at byte 12. Others need the offsets table.
const char* kit::MessageField::ItemData(uint32 index) const
{
	if (fixedSize)
		return bytes.data() + (size_t)index * itemSize;
	return bytes.data() + offsets[index];
}

size_t kit::MessageField::ItemSize(uint32 index) const
{
	if (fixedSize)
		return itemSize;
	// The last item has no following offset and runs to the end of the bytes. With "ab" and "c"
	// stored, offsets are 0 and 3 in 5 bytes, so the sizes are 3 and 2, NULs included.
	size_t end = index + 1 < count ? offsets[index + 1] : bytes.size();
	return end - offsets[index];
}

// Adds an item at the end, or leaves the field as it was on failure. The caller has already
// checked type and size.
status_t kit::MessageField::Append(const void* data, size_t size, int depth)
{
	// Offsets are 32-bit, so the total of all bytes must fit in a uint32, and count must fit in
	// the int32 that GetInfo reports.
	if (count >= (uint32)INT32_MAX || size > UINT32_MAX - bytes.size())
		return B_NO_MEMORY;
	// The bytes go in last: if that append throws, the string is unchanged and just the side
	// tables need undoing.
	try {
		if (!fixedSize)
			offsets.push_back((uint32)bytes.size());
		if (type == B_MESSAGE_TYPE)
			depths.push_back((uint8)depth);
		bytes.append((const char*)data, size);
	} catch (const std::bad_alloc&) {
		// Before the call the table had exactly count entries, so one more means that the push
		// succeeded and has to be taken back.
		if (!fixedSize && offsets.size() > count)
			offsets.pop_back();
		if (type == B_MESSAGE_TYPE && depths.size() > count)
			depths.pop_back();
		return B_NO_MEMORY;
	}
	count++;
	return B_OK;
}

// Swaps one item's bytes in place. For a fixed-size field the new size must equal itemSize, which
// ReplaceData ensures, as no offsets exist to record a difference.
status_t kit::MessageField::Replace(uint32 index, const void* data, size_t size, int depth)
{
	// Position and old size are read before the bytes move, since both are derived from the
	// current offsets.
	size_t start = ItemData(index) - bytes.data();
	size_t old = ItemSize(index);
	// Growth alone can pass the 32-bit limit; testing size > old first keeps the subtraction from
	// wrapping.
	if (size > old && size - old > UINT32_MAX - bytes.size())
		return B_NO_MEMORY;
	try {
		bytes.replace(start, old, (const char*)data, size);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	if (!fixedSize) {
		// Later items move by the size difference. If item 0 grows from 3 to 5 bytes, an offset of
		// 3 becomes 5.
		for (uint32 i = index + 1; i < count; i++)
			offsets[i] = (uint32)(offsets[i] - old + size);
	}
	if (type == B_MESSAGE_TYPE)
		depths[index] = (uint8)depth;
	return B_OK;
}

// Closes the gap left by one item. The field may end up with no items; RemoveData then drops it
// from the message.
void kit::MessageField::Remove(uint32 index)
{
	size_t start = ItemData(index) - bytes.data();
	size_t old = ItemSize(index);
	bytes.erase(start, old);
	if (!fixedSize) {
		offsets.erase(offsets.begin() + index);
		// The offset is already erased but count is still the old one, hence the i + 1. Removing
		// item 1 of offsets 0, 3, 5 leaves 0, 5, and the 5 drops by the item's 2 bytes to 3.
		for (uint32 i = index; i + 1 < count; i++)
			offsets[i] = (uint32)(offsets[i] - old);
	}
	if (type == B_MESSAGE_TYPE)
		depths.erase(depths.begin() + index);
	count--;
}

// Linear search by exact name. The name must not be NULL; callers reject that beforehand.
kit::MessageField* BMessageData::Find(const char* name)
{
	for (kit::MessageField& field : fields) {
		if (field.name == name)
			return &field;
	}
	return NULL;
}

const kit::MessageField* BMessageData::Find(const char* name) const
{
	return const_cast<BMessageData*>(this)->Find(name);
}

// A message without nested messages has depth 1, and one holding a message of depth 2 has depth 3.
// The depths noted when items were stored are used, so nothing is parsed again.
int BMessageData::Depth() const
{
	int deepest = 0;
	for (const kit::MessageField& field : fields) {
		if (field.type != B_MESSAGE_TYPE)
			continue;
		for (uint8 depth : field.depths)
			deepest = std::max(deepest, (int)depth);
	}
	return deepest + 1;
}

// Forgets the delivery without telling anyone. Call Finish first when a sender may be waiting,
// because the slot and completion are dropped here unsignalled.
void BMessageData::ClearDelivery()
{
	targetToken = KIT_NO_TOKEN;
	replyLooperToken = KIT_NO_TOKEN;
	replyHandlerToken = KIT_NO_TOKEN;
	delivered = false;
	replySent = false;
	remote = false;
	remoteTeam = -1;
	replySlot.reset();
	completion.reset();
}

// Ends the delivery: an unanswered sender gets B_NO_REPLY, and whoever waits on the completion
// learns whether the message was handled. Calling it again does nothing, as both references are
// gone after the first call.
void BMessageData::Finish(bool handled)
{
	if (replySlot && !replySent) {
		// The sender is still waiting: nobody answered, so it learns that.
		std::lock_guard<std::mutex> guard(replySlot->lock);
		// Tested under the slot's lock, so a reply that is already in place is not overwritten by
		// B_NO_REPLY.
		if (!replySlot->replied) {
			replySlot->reply.MakeEmpty();
			replySlot->reply.what = B_NO_REPLY;
			replySlot->replied = true;
			replySlot->done.notify_all();
			kit::remote_answer(replySlot.get());
		}
	}
	replySent = true;
	replySlot.reset();
	if (completion) {
		std::lock_guard<std::mutex> guard(completion->lock);
		// The first result stands: a completion that is already finished keeps its handled value.
		if (!completion->finished) {
			completion->finished = true;
			completion->handled = handled;
			completion->done.notify_all();
		}
	}
	completion.reset();
}

// #pragma mark - construction

BMessage::BMessage() : what(0), fData(new BMessageData)
{
}

BMessage::BMessage(uint32 command) : what(command), fData(new BMessageData)
{
}

// Copies what and the fields but not the delivery state, so destroying the copy cannot answer the
// original's sender.
BMessage::BMessage(const BMessage& other) : what(other.what), fData(new BMessageData)
{
	fData->fields = other.fData->fields;
}

BMessage::~BMessage()
{
	// Deleting a message that was never answered must still release its sender, which would
	// otherwise go on waiting.
	fData->Finish(false);
	delete fData;
}

BMessage& BMessage::operator=(const BMessage& other)
{
	// Self-assignment must do nothing, as the steps below would end the message's own delivery.
	if (this != &other) {
		what = other.what;
		fData->fields = other.fData->fields;
		// The old delivery is settled before ClearDelivery drops the references needed to signal
		// it.
		fData->Finish(false);
		fData->ClearDelivery();
	}
	return *this;
}

// #pragma mark - information

status_t BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound,
	type_code* typeFound, int32* countFound) const
{
	if (index < 0)
		return B_BAD_INDEX;
	// Counts just the fields that pass the type filter, so index is a position among those. With
	// two int32 fields between strings, index 1 for B_INT32_TYPE is the second int32 field,
	// wherever it stands.
	int32 seen = 0;
	for (kit::MessageField& field : fData->fields) {
		if (typeRequested != B_ANY_TYPE && field.type != typeRequested)
			continue;
		if (seen++ != index)
			continue;
		// Points into the field's own name, which the caller must not free or change and which
		// goes away with the field.
		if (nameFound != NULL)
			*nameFound = const_cast<char*>(field.name.c_str());
		if (typeFound != NULL)
			*typeFound = field.type;
		if (countFound != NULL)
			*countFound = (int32)field.count;
		return B_OK;
	}
	// Tells a type that no field has from an index beyond the matching fields.
	return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == NULL)
		return B_BAD_VALUE;
	const kit::MessageField* field = fData->Find(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (typeFound != NULL)
		*typeFound = field->type;
	if (countFound != NULL)
		*countFound = (int32)field->count;
	return B_OK;
}

// Counts fields, not items: one name with five values counts once.
int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const kit::MessageField& field : fData->fields) {
		if (type == B_ANY_TYPE || field.type == type)
			count++;
	}
	return count;
}

bool BMessage::IsEmpty() const
{
	return fData->fields.empty();
}

// Leaves what and the delivery state alone, so an emptied message can still be replied to.
status_t BMessage::MakeEmpty()
{
	fData->fields.clear();
	return B_OK;
}

// Prints the code as four characters, highest byte first, with a dot for each unprintable byte:
// 0x41420001 comes out as 'AB..'.
static void print_type_code(uint32 code)
{
	char text[5];
	for (int i = 0; i < 4; i++) {
		char c = (char)((code >> (24 - 8 * i)) & 0xff);
		text[i] = (c >= 0x20 && c < 0x7f) ? c : '.';
	}
	text[4] = '\0';
	printf("'%s'", text);
}

// Declared ahead because print_item and print_fields call each other for nested messages.
static void print_fields(const BMessageData* data, int indent);

static void print_item(type_code type, const char* data, size_t size, int indent)
{
	switch (type) {
	case B_STRING_TYPE:
		printf("string(\"%s\", %zu bytes)", data, size);
		return;
	case B_BOOL_TYPE:
		printf("bool(%s)", data[0] ? "true" : "false");
		return;
	case B_INT8_TYPE: {
		int8 v;
		// Items are packed without padding and may be unaligned, so values are copied out rather
		// than read through a cast pointer.
		memcpy(&v, data, 1);
		printf("int8(%d)", v);
		return;
	}
	case B_INT16_TYPE: {
		int16 v;
		memcpy(&v, data, 2);
		printf("int16(%d)", v);
		return;
	}
	case B_INT32_TYPE: {
		int32 v;
		memcpy(&v, data, 4);
		printf("int32(%" PRId32 " or 0x%" PRIx32 ")", v, (uint32)v);
		return;
	}
	case B_INT64_TYPE: {
		int64 v;
		memcpy(&v, data, 8);
		printf("int64(%" PRId64 ")", v);
		return;
	}
	case B_FLOAT_TYPE: {
		float v;
		memcpy(&v, data, 4);
		printf("float(%.4f)", v);
		return;
	}
	case B_DOUBLE_TYPE: {
		double v;
		memcpy(&v, data, 8);
		printf("double(%.8f)", v);
		return;
	}
	case B_POINTER_TYPE: {
		void* v;
		memcpy(&v, data, sizeof(v));
		printf("pointer(%p)", v);
		return;
	}
	case B_POINT_TYPE: {
		BPoint v;
		memcpy(&v, data, sizeof(v));
		printf("BPoint(x:%.1f, y:%.1f)", v.x, v.y);
		return;
	}
	case B_RECT_TYPE: {
		BRect v;
		memcpy(&v, data, sizeof(v));
		printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)", v.left, v.top, v.right, v.bottom);
		return;
	}
	case B_MESSAGE_TYPE: {
		// A nested message is stored flattened and has to be rebuilt before its fields can be
		// listed.
		BMessage nested;
		if (nested.Unflatten(data, (ssize_t)size) != B_OK) {
			printf("message(unreadable)");
			return;
		}
		printf("message(");
		print_type_code(nested.what);
		printf(") {\n");
		print_fields(BMessageData::Of(&nested), indent + 4);
		// The empty string padded to indent columns puts the brace under the line that opened the
		// message.
		printf("%*s}", indent, "");
		return;
	}
	default:
		printf("type ");
		print_type_code(type);
		printf(", %zu bytes", size);
		return;
	}
}

static void print_fields(const BMessageData* data, int indent)
{
	for (const kit::MessageField& field : data->fields) {
		for (uint32 i = 0; i < field.count; i++) {
			printf("%*s%s[%" PRIu32 "] ", indent, "", field.name.c_str(), i);
			print_item(field.type, field.ItemData(i), field.ItemSize(i), indent);
			printf("\n");
		}
	}
}

void BMessage::PrintToStream() const
{
	printf("BMessage(");
	print_type_code(what);
	printf(") {\n");
	print_fields(fData, 4);
	printf("}\n");
	fflush(stdout);
}

// #pragma mark - adding

// Checks that the bytes can stand as an item of the type: fixed-size types
// keep their size, strings end with their NUL, message items are flattened
// messages. Returns the nesting depth of a message item through depth.
static status_t check_item(type_code type, const void* data, size_t size, int* depth)
{
	*depth = 0;
	// A size of 0 means that the type sets no length, so any length passes this test.
	size_t fixed = kit::fixed_type_size(type);
	if (fixed != 0 && size != fixed)
		return B_BAD_VALUE;
	if (type == B_STRING_TYPE) {
		// The size test comes first: it keeps an empty item, whose data may be NULL, from being
		// read. Just the last byte is looked at, so "ab" must arrive as 3 bytes.
		if (size == 0 || ((const char*)data)[size - 1] != '\0')
			return B_BAD_VALUE;
	}
	if (type == B_REF_TYPE && !kit::ref_item_valid((const char*)data, size))
		return B_BAD_VALUE;
	if (type == B_MESSAGE_TYPE) {
		status_t status = kit::message_parse((const char*)data, size, 1, NULL, depth);
		if (status != B_OK)
			return B_BAD_VALUE;
	}
	return B_OK;
}

// Adds one item whose bytes have been checked.
static status_t add_item(BMessageData* data, const char* name, type_code type, const void* bytes,
	size_t size, bool isFixedSize, int depth)
{
	// Known fixed-size types are always fixed; strings, refs and messages never
	// are, since every item of theirs is checked on its own.
	if (kit::fixed_type_size(type) != 0)
		isFixedSize = true;
	if (type == B_STRING_TYPE || type == B_MESSAGE_TYPE || type == B_REF_TYPE)
		isFixedSize = false;
	// The caller's flag matters just for types not settled above. Size 0 is refused because
	// itemSize 0 is what variable-size fields carry, and itemSize is a uint32.
	if (isFixedSize && (size == 0 || size > UINT32_MAX))
		return B_BAD_VALUE;
	kit::MessageField* field = data->Find(name);
	// The existing field decides the layout: a second item must match its type and, when fixed,
	// its size. The isFixedSize of this call is then ignored.
	if (field != NULL) {
		if (field->type != type)
			return B_BAD_TYPE;
		if (field->fixedSize && field->itemSize != size)
			return B_BAD_VALUE;
		return field->Append(bytes, size, depth);
	}
	if (strlen(name) > KIT_MESSAGE_MAX_NAME)
		return B_BAD_VALUE;
	// The new field is put in the list first and filled there; any later failure pops it again, so
	// no empty field stays behind.
	try {
		data->fields.emplace_back();
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	field = &data->fields.back();
	status_t status = B_OK;
	try {
		field->name = name;
	} catch (const std::bad_alloc&) {
		status = B_NO_MEMORY;
	}
	field->type = type;
	field->fixedSize = isFixedSize;
	field->itemSize = isFixedSize ? (uint32)size : 0;
	// The first item is added after type and fixedSize are set, because Append reads both to
	// decide which tables to extend.
	if (status == B_OK)
		status = field->Append(bytes, size, depth);
	if (status != B_OK)
		data->fields.pop_back();
	return status;
}

// The last parameter, a count, is ignored; the field grows as items come.
status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool isFixedSize, int32 /*count*/)
{
	if (name == NULL || numBytes < 0 || (data == NULL && numBytes > 0))
		return B_BAD_VALUE;
	// B_ANY_TYPE is the wildcard of the lookups, so no field may have it as its own type.
	if (type == B_ANY_TYPE)
		return B_BAD_TYPE;
	int depth;
	status_t status = check_item(type, data, (size_t)numBytes, &depth);
	if (status != B_OK)
		return status;
	// The message around the item adds one level, as Depth() does, so the item itself must stay
	// below the maximum. Other types have depth 0 and pass.
	if (depth >= KIT_MESSAGE_MAX_DEPTH)
		return B_BAD_VALUE;
	return add_item(fData, name, type, data, (size_t)numBytes, isFixedSize, depth);
}

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == NULL)
		return B_BAD_VALUE;
	// The NUL is stored as part of the item: "abc" takes 4 bytes.
	return AddData(name, B_STRING_TYPE, string, (ssize_t)strlen(string) + 1, false);
}

status_t BMessage::AddInt8(const char* name, int8 value)
{
	return AddData(name, B_INT8_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt16(const char* name, int16 value)
{
	return AddData(name, B_INT16_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt32(const char* name, int32 value)
{
	return AddData(name, B_INT32_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt64(const char* name, int64 value)
{
	return AddData(name, B_INT64_TYPE, &value, sizeof(value));
}

status_t BMessage::AddBool(const char* name, bool value)
{
	// Normalised to one byte of 0 or 1, the size that fixed_type_size demands for a bool.
	uint8 byte = value ? 1 : 0;
	return AddData(name, B_BOOL_TYPE, &byte, 1);
}

status_t BMessage::AddFloat(const char* name, float value)
{
	return AddData(name, B_FLOAT_TYPE, &value, sizeof(value));
}

status_t BMessage::AddDouble(const char* name, double value)
{
	return AddData(name, B_DOUBLE_TYPE, &value, sizeof(value));
}

// Stores the address itself, not what it points to; the message does not keep the target alive.
status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	return AddData(name, B_POINTER_TYPE, &pointer, sizeof(pointer));
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
	return AddData(name, B_POINT_TYPE, &point, sizeof(point));
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
	return AddData(name, B_RECT_TYPE, &rect, sizeof(rect));
}

// A reference item: device and folder node (8 bytes each), a byte telling
// which of name and folder path are present, then both texts with their NUL
// (empty when absent).
enum { kRefHasName = 1, kRefHasPath = 2, kRefHeader = 17 };

// Checks the layout without reading past size, so that readers may then use the texts as C
// strings.
bool kit::ref_item_valid(const char* data, size_t size)
{
	// The shortest item is the 17-byte header plus two lone NULs, 19 bytes.
	if (size < kRefHeader + 2)
		return false;
	uint8 flags = (uint8)data[16];
	if ((flags & ~(kRefHasName | kRefHasPath)) != 0)
		return false;
	const char* name = data + kRefHeader;
	const char* end = data + size;
	const char* nameEnd = (const char*)memchr(name, '\0', (size_t)(end - name));
	// At least one byte must follow the name's NUL, for the NUL of the path.
	if (nameEnd == NULL || nameEnd + 1 >= end)
		return false;
	const char* path = nameEnd + 1;
	const char* pathEnd = (const char*)memchr(path, '\0', (size_t)(end - path));
	// The path's first NUL must be the very last byte, which rules out trailing data. Name "a" and
	// path "/x" make 22 bytes: the name's NUL is at 18, the path starts at 19 and its NUL is at
	// 21.
	if (pathEnd != end - 1)
		return false;
	// A text flagged absent must be empty. The reverse is allowed: a set flag with an empty text
	// means an empty string rather than NULL.
	if ((!(flags & kRefHasName) && nameEnd != name) || (!(flags & kRefHasPath) && pathEnd != path))
		return false;
	return true;
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	std::string bytes;
	try {
		int64 device = (int64)ref->device;
		int64 directory = (int64)ref->directory;
		bytes.append((const char*)&device, 8);
		bytes.append((const char*)&directory, 8);
		// The flags keep a NULL text apart from an empty one, since both are written as a single
		// NUL.
		bytes.push_back((char)((ref->name != NULL ? kRefHasName : 0)
			| (ref->directory_path != NULL ? kRefHasPath : 0)));
		bytes.append(ref->name != NULL ? ref->name : "");
		bytes.push_back('\0');
		bytes.append(ref->directory_path != NULL ? ref->directory_path : "");
		bytes.push_back('\0');
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return AddData(name, B_REF_TYPE, bytes.data(), (ssize_t)bytes.size(), false);
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == NULL)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_REF_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	const char* bytes = (const char*)data;
	// This also establishes that both NULs exist, which the strlen below relies on.
	if (!kit::ref_item_valid(bytes, (size_t)size))
		return B_BAD_DATA;
	int64 device;
	int64 directory;
	memcpy(&device, bytes, 8);
	memcpy(&directory, bytes + 8, 8);
	uint8 flags = (uint8)bytes[16];
	const char* leaf = bytes + kRefHeader;
	const char* path = leaf + strlen(leaf) + 1;
	// Built in a local first, so the caller's ref stays untouched if copying a text fails.
	entry_ref found((dev_t)device, (ino_t)directory, (flags & kRefHasName) ? leaf : NULL);
	if ((flags & kRefHasName) && found.name == NULL)
		return B_NO_MEMORY;
	if (found.set_directory_path((flags & kRefHasPath) ? path : NULL) != B_OK)
		return B_NO_MEMORY;
	*ref = found;
	return B_OK;
}

// Stores a flattened snapshot, so later changes to the added message do not show here. Flattening
// is finished before the fields change, so a message can be added to itself.
status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (name == NULL || message == NULL)
		return B_BAD_VALUE;
	int depth = message->fData->Depth();
	if (depth >= KIT_MESSAGE_MAX_DEPTH)
		return B_BAD_VALUE;
	ssize_t size = message->FlattenedSize();
	// A negative size is an error code and is passed on as such.
	if (size < 0)
		return (status_t)size;
	std::string bytes;
	try {
		bytes.resize((size_t)size);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	status_t status = message->Flatten(&bytes[0], size);
	if (status != B_OK)
		return status;
	// Goes straight to add_item: the bytes were just made by Flatten and the depth is known, so
	// the parse in AddData is not needed.
	return add_item(fData, name, B_MESSAGE_TYPE, bytes.data(), bytes.size(), false, depth);
}

// #pragma mark - removing

status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (name == NULL)
		return B_BAD_VALUE;
	if (index < 0)
		return B_BAD_INDEX;
	for (auto it = fData->fields.begin(); it != fData->fields.end(); ++it) {
		if (it->name != name)
			continue;
		if ((uint32)index >= it->count)
			return B_BAD_INDEX;
		it->Remove((uint32)index);
		// A field without items is dropped, after which the name counts as not found and can be
		// used with another type.
		if (it->count == 0)
			fData->fields.erase(it);
		return B_OK;
	}
	return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == NULL)
		return B_BAD_VALUE;
	for (auto it = fData->fields.begin(); it != fData->fields.end(); ++it) {
		if (it->name == name) {
			fData->fields.erase(it);
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

// #pragma mark - finding

static status_t find_item(const BMessageData* data, const char* name, type_code type, int32 index,
	const char** item, size_t* size)
{
	// Shared lookup, testing name, then type, then index, so the error tells how far it got. The
	// item returned points into the field and is not a copy.
	if (name == NULL)
		return B_BAD_VALUE;
	const kit::MessageField* field = data->Find(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || (uint32)index >= field->count)
		return B_BAD_INDEX;
	*item = field->ItemData((uint32)index);
	*size = field->ItemSize((uint32)index);
	return B_OK;
}

// The data stays owned by the message, and the pointer can become invalid once the field is
// changed or removed. Either output may be NULL.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
	const char* item;
	size_t size;
	status_t status = find_item(fData, name, type, index, &item, &size);
	if (status != B_OK)
		return status;
	if (data != NULL)
		*data = item;
	if (numBytes != NULL)
		*numBytes = (ssize_t)size;
	return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

// Copies a fixed-size item out; the value is untouched on failure.
static status_t find_fixed(const BMessageData* data, const char* name, type_code type, int32 index,
	void* value, size_t size)
{
	if (value == NULL)
		return B_BAD_VALUE;
	const char* item;
	size_t itemSize;
	status_t status = find_item(data, name, type, index, &item, &itemSize);
	if (status != B_OK)
		return status;
	// Keeps the copy from running past the item or the caller's variable when the stored size
	// differs from the expected one.
	if (itemSize != size)
		return B_BAD_DATA;
	memcpy(value, item, size);
	return B_OK;
}

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

// Hands out the stored text itself, not a copy; the caller must copy it to keep it beyond a change
// to the message.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == NULL)
		return B_BAD_VALUE;
	const char* item;
	size_t size;
	status_t status = find_item(fData, name, B_STRING_TYPE, index, &item, &size);
	if (status != B_OK)
		return status;
	*string = item;
	return B_OK;
}

// Makes both forms of a finder, for the first item and for a given index. The size comes from
// Type, so Type must be as large as the items of its code.
#define KIT_FIND_FIXED(Name, Type, code) \
	status_t BMessage::Find##Name(const char* name, Type* value) const \
	{ \
		return find_fixed(fData, name, code, 0, value, sizeof(Type)); \
	} \
	status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const \
	{ \
		return find_fixed(fData, name, code, index, value, sizeof(Type)); \
	}

KIT_FIND_FIXED(Int8, int8, B_INT8_TYPE)
KIT_FIND_FIXED(Int16, int16, B_INT16_TYPE)
KIT_FIND_FIXED(Int32, int32, B_INT32_TYPE)
KIT_FIND_FIXED(Int64, int64, B_INT64_TYPE)
KIT_FIND_FIXED(Float, float, B_FLOAT_TYPE)
KIT_FIND_FIXED(Double, double, B_DOUBLE_TYPE)
KIT_FIND_FIXED(Pointer, void*, B_POINTER_TYPE)
KIT_FIND_FIXED(Point, BPoint, B_POINT_TYPE)
KIT_FIND_FIXED(Rect, BRect, B_RECT_TYPE)

status_t BMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	if (value == NULL)
		return B_BAD_VALUE;
	// Read as a byte rather than as a bool, because a stored item may hold a value other than 0 or
	// 1; any nonzero value counts as true.
	uint8 byte;
	status_t status = find_fixed(fData, name, B_BOOL_TYPE, index, &byte, 1);
	if (status == B_OK)
		*value = byte != 0;
	return status;
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

// Rebuilds a separate message from the stored bytes on each call, so changing the result does not
// alter the item here. Use ReplaceMessage to write it back.
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == NULL)
		return B_BAD_VALUE;
	const char* item;
	size_t size;
	status_t status = find_item(fData, name, B_MESSAGE_TYPE, index, &item, &size);
	if (status != B_OK)
		return status;
	// Unflatten reads all the bytes before it replaces the fields, so the
	// message may be this one.
	return message->Unflatten(item, (ssize_t)size);
}

// #pragma mark - replacing

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	// Replacing never creates a field: a missing name or index is an error, and the type must
	// match exactly, with no wildcard.
	if (name == NULL || numBytes < 0 || (data == NULL && numBytes > 0))
		return B_BAD_VALUE;
	kit::MessageField* field = fData->Find(name);
	if (field == NULL)
		return B_NAME_NOT_FOUND;
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || (uint32)index >= field->count)
		return B_BAD_INDEX;
	// Items of a fixed-size field are located by multiplying, so a different length would misplace
	// those after it. Variable-size items may grow or shrink.
	if (field->fixedSize && (size_t)numBytes != field->itemSize)
		return B_BAD_VALUE;
	int depth;
	status_t status = check_item(type, data, (size_t)numBytes, &depth);
	if (status != B_OK)
		return status;
	if (depth >= KIT_MESSAGE_MAX_DEPTH)
		return B_BAD_VALUE;
	return field->Replace((uint32)index, data, (size_t)numBytes, depth);
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == NULL)
		return B_BAD_VALUE;
	return ReplaceData(name, B_STRING_TYPE, index, string, (ssize_t)strlen(string) + 1);
}

status_t BMessage::ReplaceInt32(const char* name, int32 value)
{
	return ReplaceData(name, B_INT32_TYPE, 0, &value, sizeof(value));
}

status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
	return ReplaceData(name, B_INT32_TYPE, index, &value, sizeof(value));
}

status_t BMessage::ReplaceInt64(const char* name, int64 value)
{
	return ReplaceData(name, B_INT64_TYPE, 0, &value, sizeof(value));
}

status_t BMessage::ReplaceBool(const char* name, bool value)
{
	uint8 byte = value ? 1 : 0;
	return ReplaceData(name, B_BOOL_TYPE, 0, &byte, 1);
}

status_t BMessage::ReplacePoint(const char* name, BPoint point)
{
	return ReplaceData(name, B_POINT_TYPE, 0, &point, sizeof(point));
}

status_t BMessage::ReplaceRect(const char* name, BRect rect)
{
	return ReplaceData(name, B_RECT_TYPE, 0, &rect, sizeof(rect));
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	if (name == NULL || message == NULL)
		return B_BAD_VALUE;
	ssize_t size = message->FlattenedSize();
	if (size < 0)
		return (status_t)size;
	std::string bytes;
	try {
		bytes.resize((size_t)size);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	status_t status = message->Flatten(&bytes[0], size);
	if (status != B_OK)
		return status;
	// Takes the checked path, where the bytes are parsed again; that yields the depth to store and
	// applies the nesting limit.
	return ReplaceData(name, B_MESSAGE_TYPE, 0, bytes.data(), size);
}

// #pragma mark - testing

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	// The lookup's outputs are needed for the call but discarded. A NULL name or a type mismatch
	// simply gives false.
	const char* item;
	size_t size;
	return find_item(fData, name, type, index, &item, &size) == B_OK;
}

bool BMessage::HasString(const char* name, int32 index) const
{
	return HasData(name, B_STRING_TYPE, index);
}

bool BMessage::HasInt32(const char* name, int32 index) const
{
	return HasData(name, B_INT32_TYPE, index);
}

bool BMessage::HasInt64(const char* name, int32 index) const
{
	return HasData(name, B_INT64_TYPE, index);
}

bool BMessage::HasBool(const char* name, int32 index) const
{
	return HasData(name, B_BOOL_TYPE, index);
}

bool BMessage::HasMessage(const char* name, int32 index) const
{
	return HasData(name, B_MESSAGE_TYPE, index);
}

bool BMessage::HasRef(const char* name, int32 index) const
{
	return HasData(name, B_REF_TYPE, index);
}

bool BMessage::HasPoint(const char* name, int32 index) const
{
	return HasData(name, B_POINT_TYPE, index);
}

bool BMessage::HasRect(const char* name, int32 index) const
{
	return HasData(name, B_RECT_TYPE, index);
}

bool BMessage::HasPointer(const char* name, int32 index) const
{
	return HasData(name, B_POINTER_TYPE, index);
}

// #pragma mark - drag and drop

bool BMessage::WasDropped() const
{
	// The drop point field itself is the mark, so it must be removed to make a message count as
	// not dropped.
	return HasData(KIT_DROP_POINT_FIELD, B_POINT_TYPE);
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
	BPoint point;
	if (offset != NULL) {
		BPoint grab;
		// The caller's offset keeps its value when the message carries none.
		if (FindPoint(KIT_DROP_OFFSET_FIELD, &grab) == B_OK)
			*offset = grab;
	}
	// The status is ignored: without a drop point, the default-constructed point is returned.
	FindPoint(KIT_DROP_POINT_FIELD, &point);
	return point;
}

status_t kit::message_set_dropped(BMessage* message, BPoint dropPoint, BPoint offset)
{
	if (message == NULL)
		return B_BAD_VALUE;
	// Old values go first because AddPoint appends. A message dropped twice would otherwise hold
	// two points, and DropPoint, which reads item 0, would still report the first. A missing field
	// is no error here.
	message->RemoveName(KIT_DROP_POINT_FIELD);
	message->RemoveName(KIT_DROP_OFFSET_FIELD);
	status_t status = message->AddPoint(KIT_DROP_POINT_FIELD, dropPoint);
	if (status == B_OK)
		status = message->AddPoint(KIT_DROP_OFFSET_FIELD, offset);
	return status;
}
