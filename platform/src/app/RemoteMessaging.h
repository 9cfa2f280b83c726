// Kit-private: messages between programs (docs/app-kit.md). A message
// crosses a Unix-domain stream socket as one frame: a 12-byte header (the
// bytes "KFRM", flags and the body's length, both 32 bits little-endian)
// and the flattened message. A sender keeps its connection to an
// application for the next message; one that waits for the answer reads
// the reply frame from it.
#ifndef _KIT_REMOTE_MESSAGING_H
#define _KIT_REMOTE_MESSAGING_H

#include "app/LooperPrivate.h"

#include <SupportDefs.h>

#include <memory>
#include <mutex>
#include <string>

class BMessage;

enum {
	KIT_REMOTE_HEADER_SIZE = 12,
	KIT_REMOTE_MAX_MESSAGE = 1024 * 1024, // bytes of one flattened message
	KIT_REMOTE_WANTS_REPLY = 1, // frame flag: the sender waits for the answer
};

namespace kit {

// Reads frames from a stream of bytes, one at a time. Bytes that are not a
// frame, or a body longer than KIT_REMOTE_MAX_MESSAGE, make it bad; the
// stream cannot be trusted after that and is dropped.
class FrameReader {
public:
	enum State { kNeedMore, kComplete, kBad };

	// Takes bytes up to the end of the current frame; *used tells how many.
	State Feed(const char* data, size_t size, size_t* used);
	// No part of a frame taken yet.
	bool AtFrameStart() const { return fHeaderGot == 0; }
	// The complete frame's flags and message (B_BAD_DATA for a body that is
	// not a well-formed message).
	uint32 Flags() const { return fFlags; }
	status_t Message(BMessage* into) const;
	void Reset();

private:
	char fHeader[KIT_REMOTE_HEADER_SIZE];
	size_t fHeaderGot = 0;
	uint32 fFlags = 0;
	uint32 fLength = 0;
	std::unique_ptr<char[]> fBody;
	size_t fBodyGot = 0;
};

// Writes one frame of the message into out.
status_t remote_frame(const BMessage* message, uint32 flags, std::string* out);

// Sends the message to the application of the team. Never blocks past the
// delivery timeout (B_TIMED_OUT, or B_WOULD_BLOCK for a zero timeout); with
// a reply message, waits for the answer up to the reply timeout.
// B_BAD_TEAM_ID when the team runs no registered application.
status_t remote_send(team_id team, const BMessage* message, bigtime_t deliveryTimeout,
	BMessage* reply, bigtime_t replyTimeout);

// Listens on the application's socket and queues what arrives to its looper.
// Started before the application registers, stopped before it unregisters.
class AppListener;
status_t listener_start(const CoreRef& core, const std::string& socketPath, AppListener** out);
void listener_stop(AppListener* listener);

// One connection of the receiving side, shared by the listener (which reads
// from it) and the reply slots of the messages that came on it (which write
// their answers); closed when the last of them lets go.
struct RemoteChannel {
	explicit RemoteChannel(int descriptor) : fd(descriptor) {}
	~RemoteChannel();
	// Ends the connection at once for the peer too, whoever still holds it.
	void Drop();

	int fd;
	std::mutex writeLock;
};

// Sends the answer of a remote message back to its waiting sender (a slot
// that has a channel) and lets go of the channel.
struct ReplySlot;
void remote_answer(ReplySlot* slot);

} // namespace kit

#endif
