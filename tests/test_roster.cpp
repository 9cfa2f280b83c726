// The roster, launches and messages between programs, with real processes:
// copies of the test application in the test tree's application folder,
// registered in its private runtime folder.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <Application.h>
#include <Entry.h>
#include <Message.h>
#include <Messenger.h>
#include <MimeType.h>
#include <OS.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include "tests/support/event.h"
#include "tests/support/roster_apps.h"
#include "tests/support/test_env.h"

using testenv::AppArguments;
using testenv::AppMessages;
using testenv::WaitUntil;

namespace {

const char* kSignature = "application/x-vnd.kit-roster-test";

// Each test gets the test application installed under kSignature, with fRef naming its file. Every
// team in fTeams is handed to EndApp() afterwards, so a test that launches in some other way than
// through Start() has to add its team there itself.
class Roster : public ::testing::Test {
protected:
	void SetUp() override
	{
		testenv::UseAppLog();
		fPath = testenv::InstallApp("RosterTest", kSignature);
		// A fatal failure here makes gtest leave out the test body, so no test runs with an fRef
		// that names nothing.
		ASSERT_EQ(get_ref_for_path(fPath.c_str(), &fRef), B_OK);
	}

	void TearDown() override
	{
		// Runs even when a test stopped at a failed ASSERT, so the teams collected up to then are
		// still ended. Teams that have already quit or were killed are in the list as well.
		for (team_id team : fTeams)
			testenv::EndApp(team);
	}

	// Launches by signature and waits until the application has registered.
	team_id Start(int argc = 0, const char* const* args = NULL)
	{
		team_id team = -1;
		// EXPECT and not ASSERT: a fatal assertion returns without a value, which a method that
		// returns a team cannot do.
		EXPECT_EQ(be_roster->Launch(kSignature, argc, args, &team), B_OK);
		// Noted before the wait, so that an application that starts but never registers is still
		// ended in TearDown().
		fTeams.push_back(team);
		// Having a team does not mean that it is registered yet. Polling the roster here lets
		// callers look the application up by signature or connect to its socket straight away.
		EXPECT_TRUE(WaitUntil([&] {
			app_info info;
			return be_roster->GetRunningAppInfo(team, &info) == B_OK;
		}));
		return team;
	}

	std::string fPath;
	entry_ref fRef;
	std::vector<team_id> fTeams;
};

std::string SocketPath(team_id team)
{
	// The file is named by the team alone: team 4711 listens at run/kit/4711.sock in the test
	// tree, beside its registration 4711.app.
	return testenv::Path("run/kit/" + std::to_string(team) + ".sock");
}

int Connect(team_id team)
{
	// A raw stream socket instead of a BMessenger, so that a test can send bytes no messenger
	// would produce. On success the caller owns the descriptor and has to close it; -1 means that
	// nobody took the connection.
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_un address;
	memset(&address, 0, sizeof(address));
	address.sun_family = AF_UNIX;
	std::string path = SocketPath(team);
	memcpy(address.sun_path, path.c_str(), path.size() + 1);
	if (connect(fd, (struct sockaddr*)&address, sizeof(address)) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

std::string Frame(uint32 length, const std::string& body, const char* magic = "KFRM")
{
	// The layout is four magic bytes, four zero bytes, the length as four bytes with the lowest
	// first, then the body. A length of 300 (0x12c) becomes 2c 01 00 00. The length is taken as
	// given and not from the body, so that a test can make the two disagree. Exactly four bytes of
	// magic are read, so it must have that many.
	std::string frame(magic, 4);
	frame.append(4, '\0');
	for (int i = 0; i < 4; i++)
		frame += (char)((length >> (8 * i)) & 0xff);
	return frame + body;
}

std::string Flattened(const BMessage& message)
{
	// Flatten() fills a buffer of fixed size, so the string gets its full length first. The bytes
	// may contain NULs; only the string's own size tells where they end.
	std::string bytes((size_t)message.FlattenedSize(), '\0');
	message.Flatten(&bytes[0], (ssize_t)bytes.size());
	return bytes;
}

status_t Send(team_id team, uint32 what, const char* text, bigtime_t timeout = 1000000)
{
	// Each call makes a new messenger, aimed by signature and team together, so the right copy is
	// reached even when several run. The null handler chooses the overload that takes a timeout
	// and does not wait for a reply: B_OK speaks of the sending, not of what the application did
	// with the message. The timeout is in microseconds, one second by default.
	BMessenger messenger(kSignature, team);
	BMessage message(what);
	message.AddString("text", text);
	return messenger.SendMessage(&message, (BHandler*)NULL, timeout);
}

bool Received(team_id team, const std::string& line)
{
	// Searches the whole log, so a line written long before matches too. Callers give the line
	// with its newline, which keeps "text=1" from matching "text=10".
	return WaitUntil([&] { return AppMessages(team).find(line) != std::string::npos; });
}

} // namespace

TEST_F(Roster, LaunchesWithExactlyTheArgumentsGiven)
{
	// Makes the test application the preferred one for this type, which is how the "type" case
	// below finds it. The other cases go by signature or by ref and do not need this.
	BMimeType type("text/x-kit-roster-test");
	ASSERT_EQ(type.SetPreferredApp(kSignature), B_OK);
	// The arguments are what a shell would split, expand or run: blanks, quotes, separators,
	// wildcards, a line break, an empty string. They can arrive unchanged only if nothing on the
	// way interprets them. The field how picks the Launch() overload, so that all three ways in
	// are covered.
	struct Case {
		const char* how;
		std::vector<const char*> args;
	} cases[] = {
		{"signature", {}},
		{"signature", {"plain", "with blanks", "\"double\" 'single'"}},
		{"type", {";", "$(touch injected)", "`id`", "a|b&c>d"}},
		{"ref", {"line\nbreak", "-leading", "--", ""}},
		{"ref", {"*", "~", "\\", "\t"}},
	};
	for (const Case& c : cases) {
		team_id team = -1;
		int argc = (int)c.args.size();
		// For the case without arguments argc is 0 and data() may be null, so that launch passes
		// no usable array.
		const char* const* args = c.args.data();
		status_t status;
		if (strcmp(c.how, "signature") == 0)
			status = be_roster->Launch(kSignature, argc, args, &team);
		else if (strcmp(c.how, "type") == 0)
			status = be_roster->Launch("text/x-kit-roster-test", argc, args, &team);
		else
			status = be_roster->Launch(&fRef, argc, args, &team);
		ASSERT_EQ(status, B_OK) << c.how;
		fTeams.push_back(team);
		std::vector<std::string> arrived;
		// The launched copy notes its arguments in its own time, after Launch() has returned,
		// hence the wait.
		ASSERT_TRUE(WaitUntil([&] { return AppArguments(team, &arrived); })) << c.how;
		std::vector<std::string> expected(c.args.begin(), c.args.end());
		// Comparing the whole lists also catches an argument that was added, dropped, split or
		// moved, not just one that was altered.
		EXPECT_EQ(arrived, expected) << c.how;
	}
	// Looks for the file that the argument "$(touch injected)" would leave behind if a shell ran
	// it in the test tree's folder.
	EXPECT_FALSE(testenv::Exists(testenv::Path("injected")));
}

TEST_F(Roster, RefusesWhatCannotBeLaunched)
{
	testenv::WriteFile(testenv::Path("apps/plain.txt"), "not a program");
	// Without an execute bit the file exists and can be read, so what is left to refuse is that it
	// is no program.
	chmod(testenv::Path("apps/plain.txt").c_str(), 0644);
	// The link's target is a name nothing here creates, so the ref itself exists but cannot be
	// resolved.
	symlink(testenv::Path("apps/nowhere").c_str(), testenv::Path("apps/broken").c_str());
	entry_ref plain, broken, folder;
	get_ref_for_path(testenv::Path("apps/plain.txt").c_str(), &plain);
	get_ref_for_path(testenv::Path("apps/broken").c_str(), &broken);
	get_ref_for_path(testenv::Path("apps").c_str(), &folder);
	// Each case sets either type or ref. An unknown application signature and an ordinary type
	// that nobody claims give different errors, and text that is no MIME type at all gives a
	// third.
	struct {
		const char* type;
		const entry_ref* ref;
		status_t expected;
	} cases[] = {
		{"application/x-vnd.kit-nobody", NULL, B_LAUNCH_FAILED_APP_NOT_FOUND},
		{"text/x-kit-unclaimed", NULL, B_LAUNCH_FAILED_NO_PREFERRED_APP},
		{"not a type", NULL, B_BAD_VALUE},
		{NULL, &plain, B_LAUNCH_FAILED_EXECUTABLE},
		{NULL, &folder, B_LAUNCH_FAILED_EXECUTABLE},
		{NULL, &broken, B_LAUNCH_FAILED_NO_RESOLVE_LINK},
	};
	for (const auto& c : cases) {
		// A recognizable start value: if a failing Launch() wrote anything here, even -1, the
		// check at the end of the loop would notice.
		team_id team = 12345;
		// The presence of a ref decides the overload; type is null in those cases and must not be
		// used.
		status_t status = c.ref != NULL ? be_roster->Launch(c.ref, 0, NULL, &team)
										: be_roster->Launch(c.type, 0, NULL, &team);
		EXPECT_EQ(status, c.expected) << (c.type != NULL ? c.type : c.ref->name);
		EXPECT_EQ(team, 12345) << "no team for a failed launch";
	}
}

TEST_F(Roster, TellsAboutRunningApplications)
{
	app_info info;
	// Nothing has been launched yet, and each query has its own way to say so: false, B_ERROR from
	// GetAppInfo(), and an error code in place of a team from TeamFor().
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
	EXPECT_FALSE(be_roster->IsRunning(&fRef));
	EXPECT_EQ(be_roster->GetAppInfo(kSignature, &info), B_ERROR);
	EXPECT_EQ(be_roster->TeamFor(kSignature), B_BAD_TEAM_ID);

	team_id team = Start();
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	EXPECT_TRUE(be_roster->IsRunning(&fRef));
	ASSERT_EQ(be_roster->GetAppInfo(&fRef, &info), B_OK);
	EXPECT_EQ(info.team, team);
	// On Linux a process's main thread has the process id as its thread id, so equal numbers mean
	// that the registration names the main thread.
	EXPECT_EQ(info.thread, team) << "the main thread registers";
	EXPECT_STREQ(info.signature, kSignature);
	EXPECT_EQ(info.ref, fRef);
	EXPECT_EQ(info.flags, (uint32)B_MULTIPLE_LAUNCH);
	EXPECT_EQ(be_roster->TeamFor(kSignature), team);
	// Signatures are MIME types: letter case does not matter.
	EXPECT_EQ(be_roster->TeamFor("Application/X-Vnd.Kit-Roster-Test"), team);

	entry_ref found;
	ASSERT_EQ(be_roster->FindApp(kSignature, &found), B_OK);
	EXPECT_EQ(found, fRef);

	struct stat st;
	// lstat() looks at the entry itself, so a link to a private folder would not pass for the
	// folder. The mask drops the file type bits and leaves the permissions: owner only.
	ASSERT_EQ(lstat(testenv::Path("run/kit").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	ASSERT_EQ(lstat(SocketPath(team).c_str(), &st), 0);
	EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "a socket on a path, never an abstract one";

	ASSERT_EQ(Send(team, B_QUIT_REQUESTED, ""), B_OK);
	// The socket is checked after this without a further wait: by the time the application no
	// longer counts as running, its socket has to be gone.
	EXPECT_TRUE(WaitUntil([&] { return !be_roster->IsRunning(kSignature); }));
	EXPECT_FALSE(testenv::Exists(SocketPath(team)));
}

TEST_F(Roster, AKilledApplicationIsNotCountedAndIsCleanedUp)
{
	team_id team = Start();
	std::string registration = testenv::Path("run/kit/" + std::to_string(team) + ".app");
	ASSERT_TRUE(testenv::Exists(registration));
	BMessenger messenger(kSignature, team);
	ASSERT_TRUE(messenger.IsValid());
	BMessage early('MARK');
	ASSERT_EQ(messenger.SendMessage(&early), B_OK); // the connection is kept for the next one
	// SIGKILL gives the application no chance to remove its own files, so its registration and
	// socket have to be cleaned away from outside. The checks below expect that to be done once
	// IsRunning() says false.
	kill(team, SIGKILL);
	EXPECT_TRUE(WaitUntil([&] { return !be_roster->IsRunning(kSignature); }));
	EXPECT_FALSE(testenv::Exists(registration));
	EXPECT_FALSE(testenv::Exists(SocketPath(team)));
	EXPECT_FALSE(messenger.IsValid());
	// Once its last thread has ended too, the kept connection is closed.
	EXPECT_TRUE(WaitUntil([&] { return kill(team, 0) != 0; }));
	// Goes through the messenger that was already connected before the kill. The send has to name
	// the dead team as its error, not report success for bytes that nobody will read.
	BMessage late('MARK');
	EXPECT_EQ(messenger.SendMessage(&late), B_BAD_TEAM_ID);
}

TEST_F(Roster, LaunchesAtTheSameMomentLeaveOneConsistentRegistry)
{
	const int kCount = 6;
	// Full size from the start: each thread writes only its own element, so no lock is needed and
	// the vector does not move while they run.
	std::vector<team_id> teams(kCount, -1);
	std::vector<std::thread> threads;
	// The index is captured by value, because the loop counts on while the threads are running.
	for (int i = 0; i < kCount; i++)
		threads.emplace_back([&, i] { be_roster->Launch(kSignature, 0, NULL, &teams[i]); });
	// The teams may be read only after every thread has been joined; before that a Launch() could
	// still be writing its element.
	for (std::thread& thread : threads)
		thread.join();
	for (team_id team : teams) {
		ASSERT_GT(team, 0);
		fTeams.push_back(team);
		// Compares the signature too, so that a record which is found but does not hold what this
		// copy registered does not count.
		EXPECT_TRUE(WaitUntil([&] {
			app_info info;
			return be_roster->GetRunningAppInfo(team, &info) == B_OK
				&& strcmp(info.signature, kSignature) == 0;
		}));
	}
	// Six copies share the signature, so a lookup by signature has to pick one. The test only
	// requires that it be one of the six.
	app_info oldest;
	ASSERT_EQ(be_roster->GetAppInfo(kSignature, &oldest), B_OK);
	EXPECT_NE(std::find(teams.begin(), teams.end(), oldest.team), teams.end());
	// Sent to each team separately, because a message aimed at the signature alone would reach a
	// single copy.
	for (team_id team : teams)
		EXPECT_EQ(Send(team, B_QUIT_REQUESTED, ""), B_OK);
	EXPECT_TRUE(WaitUntil([&] { return !be_roster->IsRunning(kSignature); }));
}

TEST_F(Roster, MessengerReachesAnotherProgramsApplication)
{
	team_id team = Start();
	// Aimed by signature alone, unlike Send(), so the roster has to supply the team.
	BMessenger messenger(kSignature);
	ASSERT_TRUE(messenger.IsValid());
	EXPECT_FALSE(messenger.IsTargetLocal());
	BMessage echo('ECHO');
	echo.AddString("text", "round trip");
	BMessage reply;
	// The two times are separate limits in microseconds: one second to deliver the message, then
	// five seconds for the reply to come.
	ASSERT_EQ(messenger.SendMessage(&echo, &reply, 1000000, 5000000), B_OK);
	EXPECT_EQ(reply.what, (uint32)'ECHD');
	const char* text = NULL;
	EXPECT_EQ(reply.FindString("text", &text), B_OK);
	EXPECT_STREQ(text, "round trip");
	EXPECT_TRUE(reply.HasBool("echoed"));
	EXPECT_TRUE(Received(team, "ECHO remote=1 text=round trip\n"));

	// Messages of one sender arrive in the order sent.
	std::string expected = "ECHO remote=1 text=round trip\n";
	// Each Send() uses a messenger of its own, so the order has to hold for this whole program and
	// not just within one messenger.
	for (int i = 0; i < 20; i++) {
		ASSERT_EQ(Send(team, 'MARK', std::to_string(i).c_str()), B_OK);
		expected += "MARK remote=1 text=" + std::to_string(i) + "\n";
	}
	// Compares the complete log instead of searching it, so that a lost, doubled or swapped
	// message fails the test. It polls because a send returns before the application has noted the
	// message.
	EXPECT_TRUE(WaitUntil([&] { return AppMessages(team) == expected; })) << AppMessages(team);

	// A message nobody answers gives B_NO_REPLY to a waiting sender.
	BMessage mark('MARK');
	// The status is B_OK because the delivery worked; that no answer came shows only in the what
	// of the reply.
	ASSERT_EQ(messenger.SendMessage(&mark, &reply, 1000000, 5000000), B_OK);
	EXPECT_EQ(reply.what, (uint32)B_NO_REPLY);

	status_t status;
	// A team of -1 means that none is given. A running team is enough by itself, but together with
	// a signature it does not carry it is an error, so a messenger never quietly reaches some
	// other application.
	struct {
		const char* signature;
		team_id team;
		status_t expected;
	} cases[] = {
		{NULL, -1, B_BAD_VALUE},
		{"not a signature", -1, B_BAD_TYPE},
		{"application/x-vnd.kit-nobody", -1, B_BAD_TEAM_ID},
		{"application/x-vnd.kit-nobody", team, B_MISMATCHED_VALUES},
		{NULL, team, B_OK},
	};
	for (const auto& c : cases) {
		BMessenger aimed(c.signature, c.team, &status);
		EXPECT_EQ(status, c.expected) << (c.signature != NULL ? c.signature : "(null)");
		EXPECT_EQ(aimed.IsValid(), c.expected == B_OK);
	}
}

TEST_F(Roster, LaunchWithAMessageDeliversIt)
{
	BMessage message('MARK');
	message.AddString("text", "first");
	team_id team = -1;
	// The test does not wait for the registration here: getting the message to a copy that is only
	// just starting is left to Launch().
	ASSERT_EQ(be_roster->Launch(kSignature, &message, &team), B_OK);
	fTeams.push_back(team);
	EXPECT_TRUE(Received(team, "MARK remote=1 text=first\n"));
}

TEST_F(Roster, MalformedAndOversizedMessagesAreDropped)
{
	team_id team = Start();
	BMessage good('MARK');
	good.AddString("text", "raw");
	std::string body = Flattened(good);
	// The first case announces 2097152 bytes and sends none of them. The third has the right magic
	// and a true length, so it fails only when the body is read as a message. In the last, a body
	// of 80 bytes would be announced as 80 and sent as 40.
	std::string cases[] = {
		Frame(2 * 1024 * 1024, ""), // longer than the bound
		Frame((uint32)body.size(), body, "JUNK"), // not a frame
		Frame(16, std::string(16, 'x')), // a frame, but not a message
		Frame((uint32)body.size(), body.substr(0, body.size() / 2)), // cut short
	};
	for (const std::string& bytes : cases) {
		// A new connection for each case, so that the leftovers of one cannot be read as the start
		// of the next.
		int fd = Connect(team);
		ASSERT_GE(fd, 0);
		// The receiver may close while this is still writing. Without MSG_NOSIGNAL that would
		// raise SIGPIPE and end the test program; the result is not checked because a partial send
		// is fine here.
		send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
		// Ends only the sending direction. The receiver then sees the end of the data in the case
		// that is cut short, instead of waiting for the other half, while recv() below can still
		// tell how it reacted.
		shutdown(fd, SHUT_WR);
		char byte;
		// Blocks until the receiver acts. 0 is an orderly close and -1 a reset, which happens when
		// it closes with bytes unread; a positive count would mean that it answered.
		EXPECT_LE(recv(fd, &byte, 1, 0), 0) << "the receiver drops the connection";
		close(fd);
	}
	// The same bytes, well framed, arrive; nothing before them did.
	int fd = Connect(team);
	std::string frame = Frame((uint32)body.size(), body);
	ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), (ssize_t)frame.size());
	close(fd);
	EXPECT_TRUE(Received(team, "MARK remote=1 text=raw\n"));
	// The log has to be exactly this one line, which proves that none of the four bad frames was
	// taken for a message.
	EXPECT_EQ(AppMessages(team), "MARK remote=1 text=raw\n");
	EXPECT_TRUE(be_roster->IsRunning(kSignature));

	BMessage huge('HUGE');
	// These 1100 KiB are refused, while the 900 KiB message of the next test gets as far as the
	// socket, so the limit lies between the two. AddData() copies the bytes; the temporary string
	// is gone after this statement.
	huge.AddData("bytes", B_RAW_TYPE, std::string(1100 * 1024, 'h').data(), 1100 * 1024);
	EXPECT_EQ(BMessenger(kSignature).SendMessage(&huge), B_BAD_VALUE) << "refused before sending";
}

TEST_F(Roster, ASlowReceiverDoesNotHoldTheSenderPastItsTimeout)
{
	team_id team = Start();
	BMessage slow('SLOW');
	slow.AddInt64("usec", 1000000);
	BMessenger messenger(kSignature);
	ASSERT_EQ(messenger.SendMessage(&slow), B_OK);
	// Only this line in the log shows that the handler has begun. Without the wait, the next
	// message might arrive before the application is busy.
	ASSERT_TRUE(Received(team, "SLOW remote=1 text=\n"));
	// Busy in its handler: the application still takes messages in.
	bigtime_t start = system_time();
	EXPECT_EQ(Send(team, 'MARK', "while busy", 100000), B_OK);
	// Less than the 1000000 microseconds the handler is kept busy, so the send cannot have waited
	// for it to finish.
	EXPECT_LT(system_time() - start, 1000000);

	// Stopped, it takes nothing: a message larger than the socket's buffers
	// cannot go, and the send gives up at its timeout.
	kill(team, SIGSTOP);
	// The signal is sent, not yet taken: wait until every thread has stopped.
	int stopped = 0;
	// WUNTRACED makes waitpid() return for a child that has stopped, without reaping it. This
	// works because the launched application is a direct child of the test program.
	ASSERT_EQ(waitpid(team, &stopped, WUNTRACED), team);
	ASSERT_TRUE(WIFSTOPPED(stopped));
	BMessage big('BIG ');
	big.AddData("bytes", B_RAW_TYPE, std::string(900 * 1024, 'b').data(), 900 * 1024);
	start = system_time();
	EXPECT_EQ(messenger.SendMessage(&big, (BHandler*)NULL, 200000), B_TIMED_OUT);
	bigtime_t took = system_time() - start;
	// The lower bound shows that the send really used its 200000 microseconds; the upper one is
	// wide, to leave room for a slow machine.
	EXPECT_GE(took, 200000);
	EXPECT_LT(took, 2000000);
	// With a timeout of 0 the send does not wait at all, and says so with a different error than
	// one whose time ran out.
	EXPECT_EQ(messenger.SendMessage(&big, (BHandler*)NULL, 0), B_WOULD_BLOCK);
	BMessage reply;
	start = system_time();
	BMessage echo('ECHO');
	// This message is small and still goes in, as the log shows once the application continues.
	// What runs out is the wait for the reply, 200000 microseconds.
	EXPECT_EQ(messenger.SendMessage(&echo, &reply, 100000, 200000), B_TIMED_OUT);
	EXPECT_LT(system_time() - start, 2000000);

	// Its backlog full, it takes no connection either.
	std::vector<int> waiting;
	for (int i = 0; i < 1000; i++) {
		// Non-blocking, because connect() on a Unix socket with a full backlog would otherwise
		// wait for the stopped application. The first failure ends the loop; 1000 is just a
		// ceiling.
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		struct sockaddr_un address;
		memset(&address, 0, sizeof(address));
		address.sun_family = AF_UNIX;
		std::string path = SocketPath(team);
		memcpy(address.sun_path, path.c_str(), path.size() + 1);
		bool connected = connect(fd, (struct sockaddr*)&address, sizeof(address)) == 0;
		// The descriptor whose connect() failed is kept too, so that the loop further down closes
		// them all.
		waiting.push_back(fd);
		if (!connected)
			break;
	}
	start = system_time();
	EXPECT_EQ(Send(team, 'MARK', "backlog", 100000), B_TIMED_OUT);
	EXPECT_LT(system_time() - start, 2000000);
	EXPECT_EQ(Send(team, 'MARK', "backlog", 0), B_WOULD_BLOCK);
	for (int fd : waiting)
		close(fd);
	kill(team, SIGCONT);
	EXPECT_TRUE(Received(team, "MARK remote=1 text=while busy\n")) << AppMessages(team);
	EXPECT_TRUE(Received(team, "ECHO remote=1 text=\n")) << "taken when it went on";
	// After all the failed sends, a new message has to get through as before.
	EXPECT_EQ(Send(team, 'MARK', "after"), B_OK);
	EXPECT_TRUE(Received(team, "MARK remote=1 text=after\n"));
}

TEST_F(Roster, APeerOfAnotherUserIsRefused)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to run a peer under another uid";
	team_id team = Start();
	BMessage foreign('FRGN');
	foreign.AddString("text", "from another user");
	// Built before the fork, so the child only has to connect and send. The frame is well formed:
	// nothing but the sender's identity gives a reason to refuse it.
	std::string frame = Frame((uint32)Flattened(foreign).size(), Flattened(foreign));

	// The peer keeps only the right to pass the folder's permissions, so
	// that what stops it is the receiver's uid check alone.
	pid_t child = fork();
	// The child leaves by _exit() on every path, so it does not run the exit handlers or flush the
	// stdio buffers it copied from the test program. Its status tells the parent what happened: 3
	// the identity could not be changed, 4 no connection, 5 the receiver sent something, 0 it
	// closed.
	if (child == 0) {
		// Giving up uid 0 normally clears the permitted capabilities. This flag keeps them through
		// setresuid(), so that one can be put back into effect below.
		prctl(PR_SET_KEEPCAPS, 1);
		// The group goes first: once the uid has changed, the process may no longer change its
		// gid.
		if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
			_exit(3);
		struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
		// Version 3 of the interface takes two elements of 32 capability bits each.
		// CAP_DAC_OVERRIDE is number 1, so it is bit value 2 in the first element; the second
		// stays zero.
		struct __user_cap_data_struct data[2];
		memset(data, 0, sizeof(data));
		data[0].effective = data[0].permitted = (1u << CAP_DAC_OVERRIDE);
		if (syscall(SYS_capset, &header, data) != 0)
			_exit(3);
		int fd = Connect(team);
		if (fd < 0)
			_exit(4);
		send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
		char byte;
		ssize_t got = recv(fd, &byte, 1, 0);
		_exit(got <= 0 ? 0 : 5); // closed, or reset with our bytes unread
	}
	int status;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	// Only status 3 skips the test; failing to connect or getting an answer are real failures and
	// reach the check below.
	if (WEXITSTATUS(status) == 3)
		GTEST_SKIP() << "this machine allows no peer under another uid";
	EXPECT_EQ(WEXITSTATUS(status), 0) << "the receiver closes on the peer";
	// Sent after the foreign message, so once this one is in the log, an accepted "FRGN" would
	// have had its chance to appear too.
	ASSERT_EQ(Send(team, 'MARK', "own"), B_OK);
	EXPECT_TRUE(Received(team, "MARK remote=1 text=own\n"));
	EXPECT_EQ(AppMessages(team).find("FRGN"), std::string::npos);
}

TEST(RuntimeFolder, IsPrivateAndNeverALink)
{
	const char* saved = getenv("XDG_RUNTIME_DIR");
	// Copied, because the pointer from getenv() may no longer be valid once setenv() changes the
	// variable.
	std::string original = saved != NULL ? saved : "";
	std::string open = testenv::Path("open-run");
	testenv::MakeDirs(open);
	chmod(open.c_str(), 0755);
	std::string elsewhere = testenv::Path("elsewhere");
	testenv::MakeDirs(elsewhere);
	// The link's target is itself private, so being a link is the only thing wrong with that case.
	chmod(elsewhere.c_str(), 0700);
	std::string link = testenv::Path("link-run");
	symlink(elsewhere.c_str(), link.c_str());
	// Without a session folder: the user's cache folder, never a name in a
	// shared folder that another user may take first (planted here).
	testenv::MakeDirs(testenv::Path("fallback-tmp"));
	std::string planted = testenv::Path("fallback-tmp/kit-runtime-" + std::to_string(geteuid()));
	testenv::MakeDirs(planted);
	chmod(planted.c_str(), 0777);
	std::string cache = testenv::Path("home/.cache");
	setenv("XDG_CACHE_HOME", cache.c_str(), 1);
	std::string fallback = cache + "/kit-runtime";

	struct {
		const char* runtime; // null: unset
		std::string registration; // empty: none may appear
	} cases[] = {
		{original.c_str(), original + "/kit/" + std::to_string(getpid()) + ".app"},
		{open.c_str(), ""},
		{link.c_str(), ""},
		{NULL, fallback + "/" + std::to_string(getpid()) + ".app"},
	};
	// If the fallback went by TMPDIR, the registration would land in the planted folder, and the
	// check for it under the cache folder would fail.
	setenv("TMPDIR", testenv::Path("fallback-tmp").c_str(), 1);
	for (const auto& c : cases) {
		if (c.runtime != NULL)
			setenv("XDG_RUNTIME_DIR", c.runtime, 1);
		else
			unsetenv("XDG_RUNTIME_DIR");
		{
			// Lives in a block of its own, so that it is destroyed before the next case creates
			// another and before the check that its registration has gone. It runs in the test
			// program, hence the file names with getpid().
			BApplication app(kSignature);
			ASSERT_EQ(app.InitCheck(), B_OK);
			if (!c.registration.empty()) {
				EXPECT_TRUE(testenv::Exists(c.registration)) << c.registration;
			}
			// InitCheck() is B_OK even where the folder is refused: the application works but is
			// not registered, and the roster must not claim that it runs.
			EXPECT_EQ(be_roster->IsRunning(kSignature), !c.registration.empty())
				<< (c.runtime != NULL ? c.runtime : "(unset)");
		}
		if (!c.registration.empty()) {
			EXPECT_FALSE(testenv::Exists(c.registration)) << "unregistered with the application";
		}
	}
	struct stat st;
	ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	EXPECT_FALSE(testenv::Exists(elsewhere + "/kit"));
	ASSERT_EQ(lstat(cache.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	EXPECT_FALSE(testenv::Exists(elsewhere + "/kit"));
	EXPECT_FALSE(testenv::Exists(open + "/kit"));
	setenv("XDG_RUNTIME_DIR", original.c_str(), 1);
	unsetenv("TMPDIR");
	unsetenv("XDG_CACHE_HOME");
}

namespace {

// Runs pingpong in a process group of its own, its output in a pipe, until
// every program that holds the pipe (the copy it launched too) has ended,
// or the deadline: false then, and the group is killed.
bool run_pingpong_to_the_end(std::string* output, int* status)
{
	int fds[2];
	if (pipe(fds) != 0)
		return false;
	std::string program = testenv::BuildPath("pingpong");
	pid_t pid = fork();
	if (pid == 0) {
		setpgid(0, 0);
		dup2(fds[1], 1);
		dup2(fds[1], 2);
		// Descriptors 1 and 2 now hold the pipe. Any further copy kept across execl() could delay
		// the end of file the parent waits for.
		close(fds[0]);
		close(fds[1]);
		execl(program.c_str(), program.c_str(), (char*)NULL);
		_exit(127);
	}
	// As long as the parent held a writing end itself, read() would never report the end.
	close(fds[1]);
	// Set in the child and here as well, so that the group exists for the kill below whichever
	// process runs first.
	setpgid(pid, pid);
	bool ended = testenv::WaitUntil(
		[&]() {
			struct pollfd wait = {fds[0], POLLIN, 0};
			// A timeout of 0 keeps the check from blocking, so the deadline holds even when the
			// pipe stays silent. No data yet just means asking again.
			if (poll(&wait, 1, 0) <= 0)
				return false;
			char buffer[512];
			ssize_t got = read(fds[0], buffer, sizeof(buffer));
			if (got > 0)
				output->append(buffer, got);
			// read() gives 0 only when no process has the writing end open any more, which is how
			// the end of the launched copy is noticed as well.
			return got == 0;
		},
		20000);
	if (!ended)
		kill(-pid, SIGKILL);
	close(fds[0]);
	waitpid(pid, status, 0);
	return ended;
}

} // namespace

// Where the runtime folder is refused, the copy pingpong launched cannot
// register: it says so and ends, and so does pingpong, instead of the copy
// waiting for ever for messages that can never reach it.
TEST(RuntimeFolder, ALaunchedCopyThatCannotRegisterEnds)
{
	const char* saved = getenv("XDG_RUNTIME_DIR");
	std::string original = saved != NULL ? saved : "";
	std::string open = testenv::Path("open-run");
	testenv::MakeDirs(open);
	chmod(open.c_str(), 0777);
	std::string others = testenv::Path("others-run");
	testenv::MakeDirs(others);
	chmod(others.c_str(), 0700);
	// Only root can give a folder away. Without that it would remain this user's own private
	// folder and be accepted, so the case is left out.
	bool chowned = chown(others.c_str(), 65534, 65534) == 0;
	std::string link = testenv::Path("link-run");
	symlink(original.c_str(), link.c_str());
	// Two names of 60 characters and a slash make 121, more than the 108 bytes Linux allows for a
	// socket path, yet each name is short enough for the file system. The mode is 0700, so only
	// the length is wrong.
	std::string deep = testenv::Path(std::string(60, 'd') + "/" + std::string(60, 'e'));
	testenv::MakeDirs(deep);
	chmod(deep.c_str(), 0700);
	std::string plantedCache = testenv::Path("planted-cache");
	testenv::MakeDirs(plantedCache + "/kit-runtime");
	chmod((plantedCache + "/kit-runtime").c_str(), 0777);

	const struct {
		const char* what;
		std::string runtime; // empty: unset
		std::string cache;
		const char* reason;
	} cases[] = {
		{"a folder anyone may write to", open, "", "not allowed"},
		{"another user's folder", others, "", "not allowed"},
		{"a link", link, "", "not allowed"},
		{"a path too long for a socket", deep, "", "name too long"},
		{"a fallback planted open", "", plantedCache, "not allowed"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.runtime == others && !chowned)
			continue; // another user's folder needs root
		if (c.runtime.empty())
			unsetenv("XDG_RUNTIME_DIR");
		else
			setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
		if (!c.cache.empty())
			setenv("XDG_CACHE_HOME", c.cache.c_str(), 1);
		std::string output;
		int status = 0;
		EXPECT_TRUE(run_pingpong_to_the_end(&output, &status)) << "still running\n" << output;
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
		// This line comes from the launched copy, the next one checked from the pingpong that
		// started it. Both write into the same pipe.
		EXPECT_NE(output.find("pingpong: cannot register the application "
							  "application/x-vnd.orvet-pingpong with the roster: "
					  + std::string(c.reason)),
			std::string::npos)
			<< output;
		EXPECT_NE(output.find("pingpong: the partner ended without registering"), std::string::npos)
			<< output;
		// Only the fallback case sets this; removed again so that it cannot reach a following
		// case.
		unsetenv("XDG_CACHE_HOME");
	}
	setenv("XDG_RUNTIME_DIR", original.c_str(), 1);
}

// Only this user can put anything into the runtime folder, but a stray
// entry under a live team's name must still be passed over, never waited on.
TEST(RuntimeFolder, EntriesThatAreNotRegistrationsArePassedOver)
{
	std::string folder = testenv::Path("run/kit");
	testenv::MakeDirs(folder);
	chmod(folder.c_str(), 0700);
	// A dead process's entry could be dropped by its name alone. With a living one the roster has
	// to look at the entry itself.
	std::string record = folder + "/1.app"; // process 1 is always running
	struct {
		const char* what;
		int (*make)(const std::string& path);
	} cases[] = {
		{"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600); }},
		{"a link",
			[](const std::string& path) { return symlink("/proc/self/stat", path.c_str()); }},
		{"bytes that are no message",
			[](const std::string& path) {
				testenv::WriteFile(path, std::string(100, 'x'));
				return 0;
			}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// The entry of the case before must go first: mkfifo() and symlink() fail on a name that
		// is taken, and writing the file would follow the link.
		unlink(record.c_str());
		ASSERT_EQ(c.make(record), 0);
		alarm(20); // a read that waits ends the test program instead of hanging it
		app_info info;
		EXPECT_FALSE(be_roster->IsRunning(kSignature));
		EXPECT_NE(be_roster->GetRunningAppInfo(1, &info), B_OK);
		// Cancels the timer, so that it cannot end the program in some later test.
		alarm(0);
	}
	unlink(record.c_str());
}

TEST(AppSignatureTool, SetsTheAttributeThatFindAppReads)
{
	std::string path = testenv::InstallApp("Tool", "");
	std::string tool = "'" + testenv::BuildPath("appsig") + "' '" + path + "'";
	std::string output;
	EXPECT_EQ(testenv::RunCommand(tool + " application/x-vnd.kit-tool 2>&1", "", &output), 0)
		<< output;
	EXPECT_EQ(testenv::RunCommand(tool, "", &output), 0);
	EXPECT_EQ(output, "application/x-vnd.kit-tool\n");
	// Reads the attribute without the kit, so that a mistake shared by the tool and the kit's
	// reader would show.
	EXPECT_EQ(testenv::RunCommand("getfattr --only-values -n user.BEOS:APP_SIG '" + path + "'", "",
				  &output),
		0);
	// The stored value includes its terminating NUL, which has to be appended as a character,
	// since a literal's own would be dropped.
	EXPECT_EQ(output, std::string("application/x-vnd.kit-tool") + '\0');
	entry_ref found, expected;
	get_ref_for_path(path.c_str(), &expected);
	ASSERT_EQ(be_roster->FindApp("application/x-vnd.kit-tool", &found), B_OK);
	EXPECT_EQ(found, expected);

	std::string bare = testenv::InstallApp("Bare", "");
	EXPECT_EQ(testenv::RunCommand("'" + testenv::BuildPath("appsig") + "' '" + bare + "' 2>&1", "",
				  &output),
		1);
	EXPECT_EQ(output, "appsig: " + bare + " carries no signature\n");

	// Status 2 is for an argument that is wrong in itself, here a type that is no application
	// signature; a file that is missing or has no signature gives 1.
	EXPECT_EQ(testenv::RunCommand(tool + " text/plain 2>&1", "", &output), 2) << output;
	EXPECT_NE(output.find("appsig: "), std::string::npos);
	EXPECT_EQ(testenv::RunCommand("'" + testenv::BuildPath("appsig") + "' '"
					  + testenv::Path("missing") + "' 2>&1",
				  "", &output),
		1);
	EXPECT_EQ(testenv::RunCommand("'" + testenv::BuildPath("appsig") + "' --help", "", &output), 0);
}

TEST(PingPongExample, LaunchesAndMessagesAnotherProgram)
{
	std::string output;
	ASSERT_EQ(testenv::RunCommand("'" + testenv::BuildPath("pingpong") + "' 2>&1", "", &output), 0)
		<< output;
	EXPECT_NE(output.find("sent PING, got PONG \"hello from another program\""), std::string::npos)
		<< output;
	EXPECT_NE(output.find("(remote source: yes)"), std::string::npos) << output;
	EXPECT_NE(output.find("partner has quit"), std::string::npos) << output;
}

namespace {

// This program's application, running its loop in a thread, notes what it
// receives.
class Receiver : public BApplication {
public:
	Receiver() : BApplication("application/x-vnd.kit-roster-receiver") {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'ECHD') {
			// Set before the signal and read by the test only after the wait, so the flag is
			// complete when the other thread looks at it.
			fRemote = message->IsSourceRemote();
			fGot.Signal();
		} else
			BApplication::MessageReceived(message);
	}

	testenv::Event fGot;
	bool fRemote = false;
};

} // namespace

TEST_F(Roster, AnAnswerToASenderThatDoesNotWaitGoesToItsApplication)
{
	team_id team = Start();
	Receiver receiver;
	ASSERT_EQ(receiver.InitCheck(), B_OK);
	// The constructor leaves the application locked by this thread; the loop in the other thread
	// could not get on without the lock.
	receiver.Unlock();
	std::thread loop([&] { receiver.Run(); });
	BMessage echo('ECHO');
	// No reply message and no handler are given, so the answer goes to this program's own
	// application object, the receiver.
	EXPECT_EQ(BMessenger(kSignature, team).SendMessage(&echo), B_OK);
	receiver.fGot.WaitFor(1);
	EXPECT_TRUE(receiver.fRemote);
	receiver.PostMessage(B_QUIT_REQUESTED);
	// The thread uses receiver by reference, so it has to end before receiver goes out of scope.
	loop.join();
}
