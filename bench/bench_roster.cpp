// Launches and messages between programs against their bare peers: a launch
// of the test application through the roster (until the program has ended)
// against posix_spawn + waitpid of the same program with the same argument,
// and a message round trip to the running test application against a write
// and read of the same bytes on a connected Unix socket with an echoing
// process. Runs in a private runtime folder of its own.
#include <benchmark/benchmark.h>

#include <Entry.h>
#include <Message.h>
#include <Messenger.h>
#include <Node.h>
#include <OS.h>
#include <Roster.h>
#include <TypeConstants.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

const char* kSignature = "application/x-vnd.kit-bench-app";
std::string sApp; // the test application

// Waits until a process that is not our child to wait for has ended.
void WaitForEnd(pid_t pid)
{
	int fd = (int)syscall(SYS_pidfd_open, pid, 0);
	if (fd < 0)
		return; // gone already
	struct pollfd p = {fd, POLLIN, 0};
	poll(&p, 1, 10000);
	close(fd);
}

void BM_RosterLaunch(benchmark::State& state)
{
	entry_ref ref;
	if (get_ref_for_path(sApp.c_str(), &ref) != B_OK) {
		state.SkipWithError("no test application");
		return;
	}
	const char* args[] = {"--exit"};
	for (auto _ : state) {
		team_id team;
		if (be_roster->Launch(&ref, 1, args, &team) != B_OK) {
			state.SkipWithError("launch failed");
			return;
		}
		WaitForEnd(team);
	}
}
BENCHMARK(BM_RosterLaunch)->UseRealTime();

void BM_PeerSpawnAndWait(benchmark::State& state)
{
	char* argv[] = {const_cast<char*>(sApp.c_str()), const_cast<char*>("--exit"), NULL};
	for (auto _ : state) {
		pid_t pid;
		if (posix_spawn(&pid, sApp.c_str(), NULL, NULL, argv, environ) != 0) {
			state.SkipWithError("spawn failed");
			return;
		}
		int status;
		waitpid(pid, &status, 0);
	}
}
BENCHMARK(BM_PeerSpawnAndWait)->UseRealTime();

BMessage Probe()
{
	BMessage message('ECHO');
	message.AddString("text", "a message of the size a mail program sends about a file");
	message.AddInt32("index", 7);
	return message;
}

void BM_MessageRoundTrip(benchmark::State& state)
{
	team_id team = -1;
	if (be_roster->Launch(kSignature, 0, NULL, &team) != B_OK) {
		state.SkipWithError("launch failed");
		return;
	}
	BMessenger messenger;
	for (int i = 0; i < 2000 && !messenger.IsValid(); i++) {
		messenger = BMessenger(kSignature, team);
		snooze(1000);
	}
	BMessage message = Probe();
	for (auto _ : state) {
		BMessage reply;
		if (messenger.SendMessage(&message, &reply, 1000000, 1000000) != B_OK
			|| reply.what != 'ECHD') {
			state.SkipWithError("no answer");
			break;
		}
	}
	kill(team, SIGKILL);
	WaitForEnd(team);
}
BENCHMARK(BM_MessageRoundTrip)->UseRealTime();

void BM_PeerSocketWriteRead(benchmark::State& state)
{
	BMessage message = Probe();
	// The bytes the kit sends: a 12-byte frame header and the message.
	std::string bytes(12 + (size_t)message.FlattenedSize(), 'x');
	message.Flatten(&bytes[12], (ssize_t)bytes.size() - 12);
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
		state.SkipWithError("no socket pair");
		return;
	}
	pid_t echo = fork();
	if (echo == 0) {
		close(pair[0]);
		std::string buffer(bytes.size(), '\0');
		for (;;) {
			size_t got = 0;
			while (got < buffer.size()) {
				ssize_t n = read(pair[1], &buffer[got], buffer.size() - got);
				if (n <= 0)
					_exit(0);
				got += (size_t)n;
			}
			if (write(pair[1], buffer.data(), buffer.size()) != (ssize_t)buffer.size())
				_exit(1);
		}
	}
	close(pair[1]);
	std::string back(bytes.size(), '\0');
	for (auto _ : state) {
		if (write(pair[0], bytes.data(), bytes.size()) != (ssize_t)bytes.size()) {
			state.SkipWithError("write failed");
			break;
		}
		size_t got = 0;
		while (got < back.size()) {
			ssize_t n = read(pair[0], &back[got], back.size() - got);
			if (n <= 0)
				break;
			got += (size_t)n;
		}
	}
	close(pair[0]);
	int status;
	waitpid(echo, &status, 0);
}
BENCHMARK(BM_PeerSocketWriteRead)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
	// A tree of our own: the runtime folder and the application folder.
	char root[] = "/tmp/kit-bench.XXXXXX";
	if (mkdtemp(root) == NULL) {
		perror("bench_roster: mkdtemp");
		return 1;
	}
	std::string run = std::string(root) + "/run";
	std::string apps = std::string(root) + "/apps";
	mkdir(run.c_str(), 0700);
	mkdir(apps.c_str(), 0755);
	setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
	setenv("B_APPS_DIRECTORY", apps.c_str(), 1);
	setenv("B_PREFERENCES_DIRECTORY", apps.c_str(), 1);
	setenv("B_UTILITIES_DIRECTORY", apps.c_str(), 1);
	unsetenv("KIT_TEST_APP_LOG");
	sApp = apps + "/BenchApp";
	std::string copy = "cp '" KIT_TEST_APP "' '" + sApp + "'";
	if (system(copy.c_str()) != 0) {
		fprintf(stderr, "bench_roster: cannot copy %s\n", KIT_TEST_APP);
		return 1;
	}
	BNode(sApp.c_str())
		.WriteAttr(B_APP_SIGNATURE_ATTRIBUTE, B_MIME_STRING_TYPE, 0, kSignature,
			strlen(kSignature) + 1);

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	std::string remove = std::string("rm -rf '") + root + "'";
	return system(remove.c_str()) == 0 ? 0 : 1;
}
