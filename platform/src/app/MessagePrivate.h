// Kit-private view of a message: its fields and what the delivery machinery
// records on it. Only the kit's own sources include this.
#ifndef _KIT_MESSAGE_PRIVATE_H
#define _KIT_MESSAGE_PRIVATE_H

#include <Message.h>
#include <Point.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Field names of a dropped message's marks, as the platform uses them.
#define KIT_DROP_POINT_FIELD "_drop_point_"
#define KIT_DROP_OFFSET_FIELD "_drop_offset_"

// Handler tokens with a meaning of their own.
enum {
	KIT_NO_TOKEN = -1,
	KIT_PREFERRED_TOKEN = -2, // the looper's preferred handler, or the looper
};

// Sanity limits of the flattened form (see docs/message-format.md).
enum {
	KIT_MESSAGE_MAX_DEPTH = 32, // nesting of messages in messages
	KIT_MESSAGE_MAX_SIZE = 64 * 1024 * 1024, // bytes of one flattened message
	KIT_MESSAGE_MAX_NAME = 65534, // bytes of a field name, without the NUL
};

namespace kit {

struct RemoteChannel;

// Where a waiting sender expects its answer. Shared by the sender and the
// delivered copy; whoever comes last frees it.
struct ReplySlot {
	std::mutex lock;
	std::condition_variable done;
	bool replied = false;
	BMessage reply;
	// A sender in another program waits on this connection instead.
	std::shared_ptr<RemoteChannel> remote;
};

// Signalled once the looper is done with a message (handled, or thrown away
// when the looper quits first).
struct Completion {
	std::mutex lock;
	std::condition_variable done;
	bool finished = false;
	bool handled = false;
};

// A field keeps its items back to back in one buffer, so that memory stays
// in proportion to the flattened size whatever the item count.
struct MessageField {
	std::string name;
	type_code type = 0;
	bool fixedSize = false;
	uint32 itemSize = 0; // for fixed-size fields
	uint32 count = 0;
	std::string bytes;
	std::vector<uint32> offsets; // variable-size fields: where each item starts
	std::vector<uint8> depths; // message fields: nesting depth of each item

	const char* ItemData(uint32 index) const;
	size_t ItemSize(uint32 index) const;
	status_t Append(const void* data, size_t size, int depth);
	status_t Replace(uint32 index, const void* data, size_t size, int depth);
	void Remove(uint32 index);
};

} // namespace kit

class BMessageData {
public:
	std::vector<kit::MessageField> fields;

	// Delivery state; none of it is copied with the message.
	int32 targetToken = KIT_NO_TOKEN; // handler the message goes to in its looper
	int32 replyLooperToken = KIT_NO_TOKEN;
	int32 replyHandlerToken = KIT_NO_TOKEN;
	bool delivered = false;
	bool replySent = false;
	bool remote = false; // came from another program
	team_id remoteTeam = -1; // and that program's team
	std::shared_ptr<kit::ReplySlot> replySlot;
	std::shared_ptr<kit::Completion> completion;

	static BMessageData* Of(const BMessage* message) { return message->fData; }

	kit::MessageField* Find(const char* name);
	const kit::MessageField* Find(const char* name) const;
	int Depth() const;
	void ClearDelivery();
	// Tells a waiting sender and a completion waiter that the message is done.
	void Finish(bool handled);
};

namespace kit {

// Size in bytes of an item of a fixed-size type, or 0 when the type has none.
size_t fixed_type_size(type_code type);

// Whether the bytes are a well-formed entry_ref item (see docs/message-format.md).
bool ref_item_valid(const char* data, size_t size);

// Checks flattened bytes of a message, and fills the message when given;
// the depth of the message (1 for one without nested messages) is returned
// through depth. The message is left empty on failure.
status_t message_parse(const char* buffer, size_t size, int level, BMessage* into, int* depth);

// Marks a message as dropped at the point, with the offset of the grab.
status_t message_set_dropped(BMessage* message, BPoint dropPoint, BPoint offset);

} // namespace kit

#endif
