// pingpong: a launch and a message round trip between two programs. Run
// without arguments, it launches a second copy of itself through the roster
// as the application "application/x-vnd.orvet-pingpong", sends it 'PING'
// through a messenger aimed at that signature and prints the 'PONG' that
// comes back, then asks the copy to quit.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <Application.h>
#include <Entry.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>

#include "cli/tool_io.h"

namespace {

// Plays both ends of the exchange from one executable, with main choosing the role by argument.
// Without arguments Play starts the copy, polls until it can be addressed, sends one message and
// blocks for the reply, then asks the copy to quit and polls again. With --serve the process runs
// a PongApp, whose message loop answers until it is told to quit. The two sides are tied together
// by the shared signature and by the field names "text", "team" and "remote", which must match.
const char* sProgram = "pingpong";
const char* kSignature = "application/x-vnd.orvet-pingpong";

class PongApp : public BApplication {
public:
	PongApp() : BApplication(kSignature) {}

	void MessageReceived(BMessage* message) override
	{
		// Everything else goes to the base class, which keeps the default handling of standard
		// messages.
		if (message->what != 'PING') {
			BApplication::MessageReceived(message);
			return;
		}
		const char* text = "";
		message->FindString("text", &text);
		BMessage pong('PONG');
		pong.AddString("text", text);
		pong.AddInt32("team", (int32)getpid());
		pong.AddBool("remote", message->IsSourceRemote());
		message->SendReply(&pong);
	}
};

int Fail(const char* what, status_t status)
{
	fprintf(stderr, "%s: %s: %s\n", sProgram, what, kit_status_text(status));
	return 1;
}

int Serve()
{
	PongApp app;
	if (app.InitCheck() != B_OK)
		return Fail("cannot start the application", app.InitCheck());
	app.Run();
	return 0;
}

int Play()
{
	char self[4096];
	// readlink writes no terminator, so one byte is held back: at most 4095 bytes arrive and index
	// 4095 is still free for the NUL.
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (length < 0)
		return Fail("cannot find this program", B_ENTRY_NOT_FOUND);
	self[length] = '\0';
	entry_ref ref;
	status_t status = get_ref_for_path(self, &ref);
	if (status != B_OK)
		return Fail("cannot find this program", status);

	// Sends the copy into Serve; without it the copy would run Play and launch a further copy.
	const char* args[] = {"--serve"};
	team_id team;
	bigtime_t start = system_time();
	status = be_roster->Launch(&ref, 1, args, &team);
	if (status != B_OK)
		return Fail("cannot launch the partner", status);
	BMessenger partner;
	bool ended = false;
	// Launch can return before the copy has registered, so this retries for 5000 sleeps of 1 ms,
	// about five seconds plus the calls themselves.
	for (int i = 0; i < 5000 && !partner.IsValid() && !ended; i++) {
		partner = BMessenger(kSignature, team, &status);
		// The roster reaps the copy it launched: gone, it will never register.
		ended = !partner.IsValid() && kill(team, 0) != 0 && errno == ESRCH;
		if (!partner.IsValid() && !ended)
			snooze(1000);
	}
	if (!partner.IsValid())
		return Fail(ended ? "the partner ended without registering"
						  : "the partner did not register",
			status);
	printf("launched %s as team %d; registered after %lld us\n", kSignature, (int)team,
		(long long)(system_time() - start));

	BMessage ping('PING');
	ping.AddString("text", "hello from another program");
	BMessage pong;
	start = system_time();
	// Timeouts are in microseconds: one second to deliver, five to wait for the reply.
	status = partner.SendMessage(&ping, &pong, 1000000, 5000000);
	bigtime_t took = system_time() - start;
	const char* text = NULL;
	int32 from = -1;
	bool remote = false;
	// A reply of the wrong kind or lacking a field fails even when status is B_OK, hence
	// B_BAD_REPLY below.
	if (status != B_OK || pong.what != 'PONG' || pong.FindString("text", &text) != B_OK
		|| pong.FindInt32("team", &from) != B_OK || pong.FindBool("remote", &remote) != B_OK)
		return Fail("no answer to PING", status != B_OK ? status : B_BAD_REPLY);
	printf("sent PING, got PONG \"%s\" from team %d (remote source: %s) in %lld us\n", text,
		(int)from, remote ? "yes" : "no", (long long)took);

	BMessage quit(B_QUIT_REQUESTED);
	// The cast selects the overload that takes a reply handler and does not wait for an answer.
	partner.SendMessage(&quit, (BHandler*)NULL, 1000000);
	for (int i = 0; i < 5000 && be_roster->IsRunning(kSignature); i++)
		snooze(1000);
	// A partner still running is only reported; Play returns 0 either way.
	printf("partner %s\n", be_roster->IsRunning(kSignature) ? "still running" : "has quit");
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 2 && strcmp(argv[1], "--help") == 0) {
		printf("usage: %s [--serve]\n"
			   "       %s --help | --version\n"
			   "\n"
			   "Launches a copy of itself as the application %s, sends it a\n"
			   "message and prints the answer; --serve is the copy's part.\n",
			sProgram, sProgram, kSignature);
		return toolio::finish(sProgram, 0);
	}
	if (argc == 2 && strcmp(argv[1], "--version") == 0) {
		toolio::print_version(sProgram);
		return toolio::finish(sProgram, 0);
	}
	if (argc == 2 && strcmp(argv[1], "--serve") == 0)
		return Serve();
	if (argc != 1)
		return toolio::usage_error(sProgram, std::string("unknown argument ") + argv[1]);
	return toolio::finish(sProgram, Play());
}
