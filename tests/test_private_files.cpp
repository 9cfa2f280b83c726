// The kit's private files (kit/PrivateFiles.h): a held file goes however its
// process ends, by each signal that ends a process by default (the status
// staying the signal's), by exit(), or by its owner; what the owner's
// removal did is answered for this process alone. Each way out runs in a
// child process of its own.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <Errors.h>
#include <Looper.h>
#include <Message.h>
#include <kit/PrivateFiles.h>

#include "tests/support/test_env.h"

namespace {

// Neither ignored nor a sanitizer's (which take the signal's details): the
// default, or the kit's own handler that an earlier test of this program
// installed.
bool left_to_the_kit(int signal)
{
	struct sigaction current;
	return sigaction(signal, NULL, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0
		&& current.sa_handler != SIG_IGN;
}

// A child that holds a file of its own, says so on the pipe, runs the
// ending (NULL: waits for a signal) and would then exit 0. Its wait status.
struct Child {
	pid_t pid = -1;
	int ready = -1;
};

Child start_child(const std::string& path, void (*ending)(const std::string&))
{
	int fds[2];
	Child child;
	if (pipe(fds) != 0)
		return child;
	child.pid = fork();
	if (child.pid == 0) {
		close(fds[0]);
		// The signals that dump a core leave none in the test's folder.
		struct rlimit none = {0, 0};
		setrlimit(RLIMIT_CORE, &none);
		testenv::WriteFile(path, "the mail's text");
		if (kit_private_file_add(path.c_str()) != B_OK)
			_exit(3);
		if (write(fds[1], "r", 1) != 1)
			_exit(4);
		if (ending != NULL)
			ending(path);
		for (;;)
			pause();
	}
	close(fds[1]);
	child.ready = fds[0];
	char byte;
	if (read(child.ready, &byte, 1) != 1) {
		waitpid(child.pid, NULL, 0);
		child.pid = -1;
	}
	close(child.ready);
	return child;
}

} // namespace

TEST(PrivateFiles, EachEndingSignalRemovesTheFileAndEndsTheProcessAsItsDefault)
{
	const int signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
		SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGSEGV, SIGBUS, SIGFPE, SIGSYS,
		SIGRTMIN + 3};
	for (int signal : signals) {
		SCOPED_TRACE(strsignal(signal));
		// A sanitizer's own handler (for the faults) is left to it.
		if (!left_to_the_kit(signal))
			continue;
		std::string path = testenv::Path("held-" + std::to_string(signal));
		Child child = start_child(path, NULL);
		ASSERT_GT(child.pid, 0);
		kill(child.pid, signal);
		int status = 0;
		ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
		ASSERT_TRUE(WIFSIGNALED(status)) << status;
		EXPECT_EQ(WTERMSIG(status), signal);
		EXPECT_FALSE(testenv::Exists(path));
	}
}

TEST(PrivateFiles, ExitRemovesTheFileAndAnIgnoredSignalStaysIgnored)
{
	std::string path = testenv::Path("held-exit");
	Child child = start_child(path, [](const std::string&) { exit(7); });
	ASSERT_GT(child.pid, 0);
	int status = 0;
	ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 7);
	EXPECT_FALSE(testenv::Exists(path));

	// Ignored before the first file is held: the kit leaves it so.
	path = testenv::Path("held-ignoring");
	signal(SIGUSR2, SIG_IGN);
	child = start_child(path, NULL);
	signal(SIGUSR2, SIG_DFL);
	ASSERT_GT(child.pid, 0);
	kill(child.pid, SIGUSR2);
	kill(child.pid, SIGTERM);
	ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
	ASSERT_TRUE(WIFSIGNALED(status));
	EXPECT_EQ(WTERMSIG(status), SIGTERM) << "ended by the ignored signal";
	EXPECT_FALSE(testenv::Exists(path));
}

// The answer is about this process's own removal, not about the name: the
// next holder of the name, or a forked child's end, changes nothing.
TEST(PrivateFiles, TheOwnersRemovalIsReportedWhateverTakesTheNameSince)
{
	std::string path = testenv::Path("content");
	EXPECT_EQ(kit_private_file_removed(path.c_str()), B_ENTRY_NOT_FOUND);
	testenv::WriteFile(path, "text");
	ASSERT_EQ(kit_private_file_add(path.c_str()), B_OK);
	EXPECT_EQ(kit_private_file_removed(path.c_str()), B_BUSY);

	// A child inherits the table, not the file: its end leaves the file.
	pid_t child = fork();
	if (child == 0)
		exit(0);
	ASSERT_EQ(waitpid(child, NULL, 0), child);
	EXPECT_TRUE(testenv::Exists(path));

	EXPECT_EQ(kit_private_file_remove(path.c_str()), B_OK);
	EXPECT_FALSE(testenv::Exists(path));
	testenv::WriteFile(path, "another program's file of the same name");
	EXPECT_EQ(kit_private_file_removed(path.c_str()), B_OK);
	EXPECT_TRUE(testenv::Exists(path)) << "not ours to remove";

	// Done slots are taken again: the table never fills with answers.
	for (int i = 0; i < 3 * KIT_PRIVATE_FILES_MAX; i++) {
		std::string name = path + "-" + std::to_string(i);
		testenv::WriteFile(name, "");
		ASSERT_EQ(kit_private_file_add(name.c_str()), B_OK) << i;
		ASSERT_EQ(kit_private_file_remove(name.c_str()), B_OK);
	}
	EXPECT_EQ(kit_private_file_add(""), B_BAD_VALUE);
	EXPECT_EQ(kit_private_file_add(std::string(KIT_PRIVATE_FILE_PATH_MAX, 'x').c_str()),
		B_BAD_VALUE);
}

namespace {

// Deeper than any thread's stack.
int descend(long depth)
{
	volatile char frame[512];
	frame[0] = (char)depth;
	return depth <= 0 ? 0 : descend(depth - 1) + frame[0];
}

class DeepLooper : public BLooper {
public:
	void MessageReceived(BMessage*) override
	{
		volatile long depth = 1L << 40;
		descend(depth);
	}
};

} // namespace

// A page engine that recurses past its thread's stack: the fault's handler
// runs on a stack of its own, so the file goes and the process still ends
// by the fault.
TEST(PrivateFiles, AStackOverflowInALooperRemovesTheFile)
{
	if (!left_to_the_kit(SIGSEGV))
		GTEST_SKIP() << "a sanitizer handles the faults here";
	std::string path = testenv::Path("held-overflow");
	Child child = start_child(path, [](const std::string&) {
		BLooper* looper = new DeepLooper;
		looper->Run();
		looper->PostMessage('DEEP');
	});
	ASSERT_GT(child.pid, 0);
	int status = 0;
	ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
	ASSERT_TRUE(WIFSIGNALED(status)) << status;
	EXPECT_EQ(WTERMSIG(status), SIGSEGV);
	EXPECT_FALSE(testenv::Exists(path));
}
