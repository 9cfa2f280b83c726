#include "app/RemoteMessaging.h"

#include "app/AppRegistry.h"
#include "app/MessagePrivate.h"

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "storage/PathUtil.h"
#include "support/Records.h"

namespace {

const char kFrameMagic[4] = {'K', 'F', 'R', 'M'};
// How many senders may be connected at once, and how long one may stay
// silent in the middle of a frame before it is dropped.
const size_t kMaxConnections = 64;
const bigtime_t kIdleLimit = 5000000;
// An answer to a sender that does not read it is given up after this.
const bigtime_t kReplyWriteLimit = 1000000;

// The header of a frame, as it crosses the socket.
struct FrameHeader {
	char magic[4];
	uint32 flags;
	uint32 length;
};
static_assert(sizeof(FrameHeader) == KIT_REMOTE_HEADER_SIZE, "a frame header is 12 bytes");

void convert(FrameHeader* header)
{
	::convert(&header->flags);
	::convert(&header->length);
}

// Milliseconds to wait in poll until the deadline (B_INFINITE_TIMEOUT: none).
int poll_wait(bigtime_t deadline)
{
	if (deadline == B_INFINITE_TIMEOUT)
		return -1;
	bigtime_t left = deadline - system_time();
	if (left <= 0)
		return 0;
	return (int)std::min<bigtime_t>((left + 999) / 1000, 60000);
}

bigtime_t deadline_after(bigtime_t timeout)
{
	if (timeout == B_INFINITE_TIMEOUT)
		return B_INFINITE_TIMEOUT;
	return system_time() + (timeout > 0 ? timeout : 0);
}

// Whether the other end of a connected socket runs as this user.
bool peer_is_user(int fd, pid_t* pid)
{
	struct ucred credentials;
	socklen_t length = sizeof(credentials);
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
		|| length != sizeof(credentials) || credentials.uid != geteuid())
		return false;
	if (pid != NULL)
		*pid = credentials.pid;
	return true;
}

// Writes all bytes of a non-blocking socket before the deadline.
status_t write_all(int fd, const char* data, size_t size, bigtime_t deadline, bool zeroTimeout)
{
	size_t done = 0;
	while (done < size) {
		ssize_t wrote = send(fd, data + done, size - done, MSG_NOSIGNAL);
		if (wrote > 0) {
			done += (size_t)wrote;
			continue;
		}
		if (wrote < 0 && errno == EINTR)
			continue;
		if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
			return B_BAD_PORT_ID; // the receiver went away
		int wait = poll_wait(deadline);
		if (wait == 0)
			return zeroTimeout ? B_WOULD_BLOCK : B_TIMED_OUT;
		struct pollfd p = {fd, POLLOUT, 0};
		if (poll(&p, 1, wait) < 0 && errno != EINTR)
			return B_IO_ERROR;
	}
	return B_OK;
}

// A non-blocking stream socket and the address of the path (B_NAME_TOO_LONG
// when the path does not fit one).
status_t unix_socket(const std::string& path, struct sockaddr_un* address, int* out)
{
	memset(address, 0, sizeof(*address));
	address->sun_family = AF_UNIX;
	if (path.size() >= sizeof(address->sun_path))
		return B_NAME_TOO_LONG;
	memcpy(address->sun_path, path.c_str(), path.size() + 1);
	*out = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	return *out >= 0 ? B_OK : kit::errno_status();
}

// Connects to a listening socket before the deadline. A listener whose
// backlog is full refuses non-blocking connections at once, so they are
// tried again until the deadline.
status_t connect_to(const std::string& path, bigtime_t deadline, bool zeroTimeout, int* out)
{
	struct sockaddr_un address;
	int fd;
	status_t status = unix_socket(path, &address, &fd);
	if (status != B_OK)
		return status;
	for (;;) {
		if (connect(fd, (struct sockaddr*)&address, sizeof(address)) == 0)
			break;
		if (errno == EINTR)
			continue;
		if (errno != EAGAIN) {
			close(fd);
			return B_BAD_PORT_ID;
		}
		if (poll_wait(deadline) == 0) {
			close(fd);
			return zeroTimeout ? B_WOULD_BLOCK : B_TIMED_OUT;
		}
		snooze(std::min<bigtime_t>(1000, std::max<bigtime_t>(deadline - system_time(), 1)));
	}
	*out = fd;
	return B_OK;
}

// Reads one frame before the deadline. B_OK with the message; B_CANCELED
// when the other end closed before a whole frame came.
status_t read_frame(int fd, bigtime_t deadline, BMessage* into)
{
	kit::FrameReader reader;
	char buffer[16384];
	for (;;) {
		ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
		if (got == 0)
			return B_CANCELED;
		if (got < 0) {
			if (errno == EINTR)
				continue;
			if (errno != EAGAIN && errno != EWOULDBLOCK)
				return B_CANCELED;
			int wait = poll_wait(deadline);
			if (wait == 0)
				return B_TIMED_OUT;
			struct pollfd p = {fd, POLLIN, 0};
			if (poll(&p, 1, wait) < 0 && errno != EINTR)
				return B_IO_ERROR;
			continue;
		}
		size_t offset = 0;
		while (offset < (size_t)got) {
			size_t used;
			kit::FrameReader::State state = reader.Feed(buffer + offset, (size_t)got - offset,
				&used);
			offset += used;
			if (state == kit::FrameReader::kBad)
				return B_BAD_DATA;
			if (state == kit::FrameReader::kComplete)
				return reader.Message(into);
		}
	}
}

} // namespace

// #pragma mark - frames

kit::FrameReader::State kit::FrameReader::Feed(const char* data, size_t size, size_t* used)
{
	size_t taken = 0;
	if (fHeaderGot < KIT_REMOTE_HEADER_SIZE) {
		taken = std::min(size, KIT_REMOTE_HEADER_SIZE - fHeaderGot);
		memcpy(fHeader + fHeaderGot, data, taken);
		fHeaderGot += taken;
		if (fHeaderGot < KIT_REMOTE_HEADER_SIZE) {
			*used = taken;
			return kNeedMore;
		}
		FrameHeader header = kit::read_record<FrameHeader>(fHeader);
		fFlags = header.flags;
		fLength = header.length;
		if (memcmp(header.magic, kFrameMagic, 4) != 0 || fLength == 0
			|| fLength > KIT_REMOTE_MAX_MESSAGE
			|| (fFlags & ~(uint32)KIT_REMOTE_WANTS_REPLY) != 0) {
			*used = taken;
			return kBad;
		}
		fBody.reset(new (std::nothrow) char[fLength]);
		fBodyGot = 0;
		if (!fBody) {
			*used = taken;
			return kBad;
		}
	}
	size_t body = std::min(size - taken, (size_t)fLength - fBodyGot);
	memcpy(fBody.get() + fBodyGot, data + taken, body);
	fBodyGot += body;
	*used = taken + body;
	return fBodyGot == fLength ? kComplete : kNeedMore;
}

status_t kit::FrameReader::Message(BMessage* into) const
{
	if (fHeaderGot < KIT_REMOTE_HEADER_SIZE || fBodyGot != fLength || !fBody)
		return B_NO_INIT;
	status_t status = kit::message_parse(fBody.get(), fLength, 1, into, NULL);
	return status == B_OK ? B_OK : B_BAD_DATA;
}

void kit::FrameReader::Reset()
{
	fHeaderGot = 0;
	fFlags = 0;
	fLength = 0;
	fBody.reset();
	fBodyGot = 0;
}

status_t kit::remote_frame(const BMessage* message, uint32 flags, std::string* out)
{
	ssize_t size = message->FlattenedSize();
	if (size <= 0)
		return B_BAD_VALUE;
	if (size > KIT_REMOTE_MAX_MESSAGE)
		return B_BAD_VALUE; // the receiver would drop it
	try {
		out->assign(KIT_REMOTE_HEADER_SIZE + (size_t)size, '\0');
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	FrameHeader header;
	memcpy(header.magic, kFrameMagic, 4);
	header.flags = flags;
	header.length = (uint32)size;
	char* bytes = &(*out)[0];
	kit::write_record(header, bytes);
	return message->Flatten(bytes + KIT_REMOTE_HEADER_SIZE, size);
}

// #pragma mark - sending

namespace {

// A connection this program keeps to another program's application. One
// sender at a time uses it; a connection whose stream may be out of step
// (a frame cut short by a timeout, an answer not waited for) is dropped.
struct PeerConnection {
	team_id team = -1;
	int fd = -1;
	std::mutex inUse;
	~PeerConnection()
	{
		if (fd >= 0)
			close(fd);
	}
};

typedef std::shared_ptr<PeerConnection> PeerRef;

// Connections by team, a few only; a child after fork starts afresh rather
// than share its parent's streams.
const size_t kMaxKeptConnections = 16;
std::mutex sPeersLock;
std::vector<PeerRef>* sPeers = new std::vector<PeerRef>;
pid_t sPeersOwner = 0;

PeerRef kept_connection(team_id team)
{
	std::lock_guard<std::mutex> guard(sPeersLock);
	if (sPeersOwner != getpid()) {
		sPeers->clear();
		sPeersOwner = getpid();
	}
	for (const PeerRef& peer : *sPeers) {
		if (peer->team == team)
			return peer;
	}
	return PeerRef();
}

void keep_connection(const PeerRef& peer)
{
	std::lock_guard<std::mutex> guard(sPeersLock);
	if (sPeersOwner != getpid())
		return;
	if (sPeers->size() >= kMaxKeptConnections)
		sPeers->erase(sPeers->begin());
	sPeers->push_back(peer);
}

void forget_connection(const PeerRef& peer)
{
	std::lock_guard<std::mutex> guard(sPeersLock);
	sPeers->erase(std::remove(sPeers->begin(), sPeers->end(), peer), sPeers->end());
}

// A new connection to the registered application of the team.
status_t open_connection(team_id team, bigtime_t deadline, bool zeroTimeout, PeerRef* out)
{
	kit::AppRecord record;
	status_t status = kit::find_app(team, &record);
	if (status != B_OK)
		return status;
	std::string path;
	status = kit::app_socket_path(team, &path);
	if (status != B_OK)
		return status;
	int fd = -1;
	status = connect_to(path, deadline, zeroTimeout, &fd);
	if (status != B_OK)
		return status;
	// The socket sits in a private folder, yet its listener is checked too:
	// only this user's process of that team gets the message.
	pid_t peer;
	if (!peer_is_user(fd, &peer) || peer != team) {
		close(fd);
		return B_NOT_ALLOWED;
	}
	PeerRef connection = std::make_shared<PeerConnection>();
	connection->team = team;
	connection->fd = fd;
	*out = connection;
	return B_OK;
}

// One frame out, and the answer in when asked for. *reusable tells whether
// the stream is still in step afterwards.
status_t exchange(int fd, const std::string& frame, bigtime_t deadline, bool zeroTimeout,
	BMessage* reply, bigtime_t replyTimeout, bool* reusable)
{
	*reusable = false;
	status_t status = write_all(fd, frame.data(), frame.size(), deadline, zeroTimeout);
	if (status != B_OK || reply == NULL) {
		*reusable = status == B_OK;
		return status;
	}
	status = read_frame(fd, deadline_after(replyTimeout), reply);
	if (status == B_CANCELED) {
		// As for a local sender: nobody answered.
		reply->MakeEmpty();
		reply->what = B_NO_REPLY;
		return B_OK;
	}
	*reusable = status == B_OK;
	return status;
}

} // namespace

status_t kit::remote_send(team_id team, const BMessage* message, bigtime_t deliveryTimeout,
	BMessage* reply, bigtime_t replyTimeout)
{
	if (message == NULL)
		return B_BAD_VALUE;
	if (team <= 0)
		return B_BAD_TEAM_ID;
	std::string frame;
	status_t status = kit::remote_frame(message, reply != NULL ? KIT_REMOTE_WANTS_REPLY : 0,
		&frame);
	if (status != B_OK)
		return status;
	bool zeroTimeout = deliveryTimeout <= 0;
	bigtime_t deadline = deadline_after(deliveryTimeout);

	// A kept connection first; one that the other end has closed (the
	// application quit, or dropped it) is given up for a new one.
	PeerRef peer = kept_connection(team);
	if (peer && peer->inUse.try_lock()) {
		std::lock_guard<std::mutex> guard(peer->inUse, std::adopt_lock);
		bool reusable;
		status = exchange(peer->fd, frame, deadline, zeroTimeout, reply, replyTimeout, &reusable);
		if (reusable)
			return status;
		forget_connection(peer);
		if (status != B_BAD_PORT_ID)
			return status;
	}
	status = open_connection(team, deadline, zeroTimeout, &peer);
	if (status != B_OK)
		return status;
	std::lock_guard<std::mutex> guard(peer->inUse);
	bool reusable;
	status = exchange(peer->fd, frame, deadline, zeroTimeout, reply, replyTimeout, &reusable);
	if (reusable)
		keep_connection(peer);
	return status;
}

// #pragma mark - answering

kit::RemoteChannel::~RemoteChannel()
{
	close(fd);
}

void kit::RemoteChannel::Drop()
{
	shutdown(fd, SHUT_RDWR);
}

void kit::remote_answer(kit::ReplySlot* slot)
{
	if (!slot->remote)
		return;
	std::string frame;
	if (kit::remote_frame(&slot->reply, 0, &frame) != B_OK) {
		BMessage none(B_NO_REPLY);
		kit::remote_frame(&none, 0, &frame);
	}
	kit::RemoteChannel* channel = slot->remote.get();
	{
		std::lock_guard<std::mutex> guard(channel->writeLock);
		if (write_all(channel->fd, frame.data(), frame.size(), deadline_after(kReplyWriteLimit),
				false)
			!= B_OK)
			channel->Drop(); // an answer cut short would put the stream out of step
	}
	slot->remote.reset();
}

// #pragma mark - listening

class kit::AppListener {
public:
	AppListener(const kit::CoreRef& core, int listenFd, int wakeRead, int wakeWrite)
		: fCore(core), fListen(listenFd), fWakeRead(wakeRead), fWakeWrite(wakeWrite)
	{
	}
	~AppListener();

	void Start() { fThread = std::thread(&kit::AppListener::Loop, this); }
	void Stop();

private:
	struct Connection {
		std::shared_ptr<kit::RemoteChannel> channel;
		pid_t peer;
		bigtime_t deadline; // for the frame begun; B_INFINITE_TIMEOUT between frames
		bigtime_t lastActive;
		std::unique_ptr<kit::FrameReader> reader;
	};

	void Loop();
	void Accept();
	// False when the connection is done with (closed by the peer, or bad).
	bool Read(Connection& connection);
	// False for a message that is not well formed.
	bool Deliver(Connection& connection);
	// Makes room for a new sender: the one silent longest between frames.
	bool EvictIdle();

	kit::CoreRef fCore;
	int fListen;
	int fWakeRead;
	int fWakeWrite;
	std::thread fThread;
	std::vector<Connection> fConnections;
};

kit::AppListener::~AppListener()
{
	for (Connection& connection : fConnections)
		connection.channel->Drop();
	close(fListen);
	close(fWakeRead);
	close(fWakeWrite);
}

void kit::AppListener::Stop()
{
	char byte = 0;
	while (write(fWakeWrite, &byte, 1) < 0 && errno == EINTR) {}
	if (fThread.joinable())
		fThread.join();
}

void kit::AppListener::Loop()
{
	std::vector<struct pollfd> polled;
	for (;;) {
		polled.clear();
		polled.push_back({fWakeRead, POLLIN, 0});
		polled.push_back({fListen, POLLIN, 0});
		bigtime_t nearest = B_INFINITE_TIMEOUT;
		for (const Connection& connection : fConnections) {
			polled.push_back({connection.channel->fd, POLLIN, 0});
			nearest = std::min(nearest, connection.deadline);
		}
		if (poll(polled.data(), polled.size(), poll_wait(nearest)) < 0 && errno != EINTR)
			return;
		if (polled[0].revents != 0)
			return;
		bigtime_t now = system_time();
		// The connections polled are the first ones; Accept only adds behind.
		std::vector<Connection> kept;
		for (size_t i = 0; i < fConnections.size(); i++) {
			Connection& connection = fConnections[i];
			bool keep = true;
			if (polled[i + 2].revents != 0)
				keep = Read(connection);
			else if (connection.deadline <= now)
				keep = false; // a sender stuck in the middle of a frame
			if (keep)
				kept.push_back(std::move(connection));
			else
				connection.channel->Drop();
		}
		fConnections.swap(kept);
		if (polled[1].revents != 0)
			Accept();
	}
}

bool kit::AppListener::EvictIdle()
{
	auto oldest = fConnections.end();
	for (auto it = fConnections.begin(); it != fConnections.end(); ++it) {
		int pending = 0;
		if (it->reader->AtFrameStart() && ioctl(it->channel->fd, FIONREAD, &pending) == 0
			&& pending == 0
			&& (oldest == fConnections.end() || it->lastActive < oldest->lastActive))
			oldest = it;
	}
	if (oldest == fConnections.end())
		return false;
	oldest->channel->Drop();
	fConnections.erase(oldest);
	return true;
}

void kit::AppListener::Accept()
{
	for (;;) {
		int fd = accept4(fListen, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (fd < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		pid_t peer;
		if (!peer_is_user(fd, &peer) || (fConnections.size() >= kMaxConnections && !EvictIdle())) {
			close(fd); // another user's, or one too many
			continue;
		}
		Connection connection{std::make_shared<kit::RemoteChannel>(fd), peer, B_INFINITE_TIMEOUT,
			system_time(), std::unique_ptr<kit::FrameReader>(new kit::FrameReader)};
		// What it sent while waiting to be taken is read now, so that a
		// sender already gone leaves no place taken.
		if (Read(connection))
			fConnections.push_back(std::move(connection));
		else
			connection.channel->Drop();
	}
}

bool kit::AppListener::Read(Connection& connection)
{
	char buffer[65536];
	for (;;) {
		ssize_t got = recv(connection.channel->fd, buffer, sizeof(buffer), 0);
		if (got == 0)
			return false;
		if (got < 0)
			return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
		bigtime_t now = system_time();
		connection.lastActive = now;
		size_t offset = 0;
		while (offset < (size_t)got) {
			size_t used;
			kit::FrameReader::State state = connection.reader->Feed(buffer + offset,
				(size_t)got - offset, &used);
			offset += used;
			if (state == kit::FrameReader::kBad)
				return false;
			if (state == kit::FrameReader::kComplete && !Deliver(connection))
				return false;
		}
		connection.deadline = connection.reader->AtFrameStart() ? B_INFINITE_TIMEOUT
																: now + kIdleLimit;
	}
}

bool kit::AppListener::Deliver(Connection& connection)
{
	kit::FrameReader& reader = *connection.reader;
	BMessage* message = new (std::nothrow) BMessage;
	if (message == NULL || reader.Message(message) != B_OK) {
		delete message;
		return false; // malformed: the sender is dropped, nothing else changes
	}
	BMessageData* data = BMessageData::Of(message);
	data->targetToken = KIT_PREFERRED_TOKEN;
	data->remote = true;
	data->remoteTeam = connection.peer;
	if ((reader.Flags() & KIT_REMOTE_WANTS_REPLY) != 0) {
		data->replySlot = std::make_shared<kit::ReplySlot>();
		data->replySlot->remote = connection.channel;
	}
	reader.Reset();
	// A looper that is gone throws the message away, which answers a
	// waiting sender with B_NO_REPLY.
	kit::core_enqueue(fCore, message);
	return true;
}

status_t kit::listener_start(const kit::CoreRef& core, const std::string& socketPath,
	kit::AppListener** out)
{
	struct sockaddr_un address;
	int fd;
	status_t status = unix_socket(socketPath, &address, &fd);
	if (status != B_OK)
		return status;
	// What stands at our own team's path was left by a process gone.
	unlink(socketPath.c_str());
	int wake[2] = {-1, -1};
	if (bind(fd, (struct sockaddr*)&address, sizeof(address)) != 0
		|| chmod(socketPath.c_str(), 0600) != 0 || listen(fd, 64) != 0
		|| pipe2(wake, O_CLOEXEC) != 0) {
		status = kit::errno_status();
		close(fd);
		unlink(socketPath.c_str());
		return status;
	}
	kit::AppListener* listener = new kit::AppListener(core, fd, wake[0], wake[1]);
	try {
		listener->Start();
	} catch (const std::system_error&) {
		delete listener;
		unlink(socketPath.c_str());
		return B_NO_MORE_THREADS;
	}
	*out = listener;
	return B_OK;
}

void kit::listener_stop(kit::AppListener* listener)
{
	if (listener == NULL)
		return;
	listener->Stop();
	delete listener;
}
