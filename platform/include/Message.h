// Messages: a what code and named, typed fields. A message flattens into a
// self-delimiting byte form and is rebuilt from it; any bytes that are not a
// well-formed flattened message are refused with an error.
#ifndef _MESSAGE_H
#define _MESSAGE_H

#include <SupportDefs.h>

class BDataIO;
class BHandler;
class BMessenger;
class BMessageData;
struct BPoint;
struct BRect;
struct entry_ref;

class BMessage {
public:
	uint32 what;

	BMessage();
	BMessage(uint32 what);
	BMessage(const BMessage& other);
	virtual ~BMessage();
	BMessage& operator=(const BMessage& other);

	status_t GetInfo(type_code typeRequested, int32 index, char** nameFound, type_code* typeFound,
		int32* countFound = NULL) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = NULL) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	status_t MakeEmpty();
	void PrintToStream() const;

	// Adding to a field of another type gives B_BAD_TYPE. Items must be
	// readable back: fixed-size types keep their size, strings end with their
	// NUL, nested messages and references are well-formed (B_BAD_VALUE).
	// AddMessage stores a copy of the message as it is now.
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);
	status_t AddString(const char* name, const char* string);
	status_t AddInt8(const char* name, int8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddRect(const char* name, BRect rect);
	status_t AddRef(const char* name, const entry_ref* ref);
	status_t AddMessage(const char* name, const BMessage* message);

	status_t RemoveData(const char* name, int32 index = 0);
	status_t RemoveName(const char* name);

	// B_NAME_NOT_FOUND, B_BAD_TYPE (B_ANY_TYPE matches any) or B_BAD_INDEX;
	// the outputs are left alone on failure. Data and strings point into the
	// message and stay valid until the field changes.
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindPoint(const char* name, int32 index, BPoint* point) const;
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;

	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceMessage(const char* name, const BMessage* message);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplacePoint(const char* name, BPoint point);
	status_t ReplaceRect(const char* name, BRect rect);
	// The item must keep the field's type (and size, for a fixed-size field).
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
		ssize_t numBytes);

	bool HasData(const char* name, type_code type, int32 index = 0) const;
	bool HasString(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasInt64(const char* name, int32 index = 0) const;
	bool HasBool(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;
	bool HasRef(const char* name, int32 index = 0) const;
	bool HasPoint(const char* name, int32 index = 0) const;
	bool HasRect(const char* name, int32 index = 0) const;
	bool HasPointer(const char* name, int32 index = 0) const;

	// Flattened form (docs/message-format.md): self-delimiting, so a reader
	// of a stream takes exactly one message. Unflatten refuses truncated or
	// malformed bytes (B_NOT_A_MESSAGE, B_BAD_DATA) and leaves the message
	// empty then. Flatten into a short buffer gives B_BUFFER_OVERFLOW.
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	status_t Flatten(BDataIO* stream, ssize_t* size = NULL) const;
	status_t Unflatten(const char* buffer, ssize_t size);
	status_t Unflatten(BDataIO* stream);

	// Replies. A message delivered through a messenger remembers where an
	// answer goes; a reply to a message whose sender waits unblocks it.
	status_t SendReply(uint32 command, BHandler* replyTo = NULL);
	status_t SendReply(BMessage* reply, BHandler* replyTo = NULL,
		bigtime_t timeout = B_INFINITE_TIMEOUT);
	bool IsSourceWaiting() const;
	bool IsSourceRemote() const;
	bool WasDelivered() const;
	BMessenger ReturnAddress() const;

	// Drag and drop.
	bool WasDropped() const;
	BPoint DropPoint(BPoint* offset = NULL) const;

private:
	friend class BMessageData;
	BMessageData* fData;
};

#endif
