// The library's launch and message functions, against real processes of
// the test application.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <Entry.h>
#include <Message.h>
#include <MimeType.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include "tests/support/roster_apps.h"
#include "tests/support/sanitizers.h"
#include "tests/support/test_env.h"
#include "utils/launch.h"

using testenv::AppArguments;
using testenv::AppMessages;
using testenv::WaitUntil;

namespace {

// The signature under which the fixture installs the test application and finds its running teams.
const char* kSignature = "application/x-vnd.kit-launch-test";

class Launch : public ::testing::Test {
protected:
	void SetUp() override
	{
		testenv::UseAppLog();
		fPath = testenv::InstallApp("LaunchTest", kSignature);
	}

	// Loops because a test may leave more than one instance running. Each pass ends the team just
	// found, until the roster knows no more.
	void TearDown() override
	{
		app_info info;
		while (be_roster->GetAppInfo(kSignature, &info) == B_OK)
			testenv::EndApp(info.team);
	}

	// Polls because a launched application may not be in the roster at once. If the wait fails,
	// the failure is recorded and -1 is returned.
	team_id WaitForTeam()
	{
		team_id team = -1;
		EXPECT_TRUE(WaitUntil([&] { return (team = be_roster->TeamFor(kSignature)) >= 0; }));
		return team;
	}

	std::string fPath;
};

} // namespace

TEST(ArgumentVector, HoldsCopiesInBlocksOfItsOwn)
{
	char first[] = "-a";
	// The count says how many of the strings are used; the NULLs after them are not copied.
	char** argv = utils_argv_alloc_and_copy(2, first, "b", NULL, NULL);
	ASSERT_NE(argv, nullptr);
	first[1] = 'z'; // copies, not the caller's strings
	EXPECT_STREQ(argv[0], "-a");
	EXPECT_STREQ(argv[1], "b");
	// Ten empty slots follow the arguments, here 2 to 11, and 0 to 9 for the empty vector below.
	for (int i = 2; i < 12; i++)
		EXPECT_EQ(argv[i], nullptr) << i;
	// Each block is 3000 bytes: the last byte of one is there to write.
	argv[0][UTILS_ARGV_BLOCK_SIZE - 1] = 'x';
	// The count has to match the one used for the allocation, since it tells how many blocks there
	// are to free.
	utils_argv_free(2, argv);

	argv = utils_argv_alloc_and_copy(0, NULL, NULL, NULL, NULL);
	ASSERT_NE(argv, nullptr);
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(argv[i], nullptr) << i;
	utils_argv_free(0, argv);
	utils_argv_free(0, NULL);

	// 2999 characters and the terminating zero fill a block of 3000 bytes exactly.
	std::string longest(UTILS_ARGV_BLOCK_SIZE - 1, 'l');
	argv = utils_argv_alloc_and_copy(1, longest.c_str());
	ASSERT_NE(argv, nullptr);
	EXPECT_EQ(argv[0], longest);
	utils_argv_free(1, argv);
	// One byte more would not fit its block: refused, never cut.
	std::string tooLong(UTILS_ARGV_BLOCK_SIZE, 'l');
	// One string that does not fit refuses the whole vector, even though "a" before it would fit.
	EXPECT_EQ(utils_argv_alloc_and_copy(2, "a", tooLong.c_str()), nullptr);
	EXPECT_EQ(utils_Launch_MimeType_Argv(kSignature, 1, tooLong.c_str()), -1);
	EXPECT_EQ(utils_argv_alloc_and_copy(-1), nullptr);
}

TEST_F(Launch, ByTypeAndByFileWithTheArgumentsAsGiven)
{
	BMimeType type("text/x-kit-launch-test");
	// Lets the launch by document type reach the same application as the launch by signature.
	ASSERT_EQ(type.SetPreferredApp(kSignature), B_OK);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(fPath.c_str(), &ref), B_OK);
	struct {
		const char* type; // null: by the file
		int count;
		const char* args[4];
	} cases[] = {
		{kSignature, 0, {NULL, NULL, NULL, NULL}},
		{kSignature, 2, {"-a", "b c", NULL, NULL}},
		{"text/x-kit-launch-test", 4, {"$(id)", "a;b", "'q'\"", "line\nend"}},
		{NULL, 3, {"--", "-", " leading blank", NULL}},
	};
	for (const auto& c : cases) {
		status_t status = c.type != NULL
			? utils_Launch_MimeType_Argv(c.type, c.count, c.args[0], c.args[1], c.args[2],
				c.args[3])
			: utils_Launch_Ref_Argv(&ref, c.count, c.args[0], c.args[1], c.args[2], c.args[3]);
		ASSERT_EQ(status, B_OK);
		team_id team = WaitForTeam();
		std::vector<std::string> arrived;
		ASSERT_TRUE(WaitUntil([&] { return AppArguments(team, &arrived); }));
		// Blanks, quotes, a line break and shell characters must arrive unchanged, and in the same
		// number.
		EXPECT_EQ(arrived, std::vector<std::string>(c.args, c.args + c.count));
		// Ended before the next pass, or WaitForTeam could return this team instead of the new
		// one.
		testenv::EndApp(team);
	}
	EXPECT_EQ(utils_Launch_MimeType_Argv("application/x-vnd.kit-nobody", 0),
		B_LAUNCH_FAILED_APP_NOT_FOUND);
}

TEST_F(Launch, AVectorThatCannotBeHadStartsNothing)
{
#ifdef TEST_ALLOCATOR_REPLACED
	GTEST_SKIP() << "the sanitizer's allocator reserves more than any address-space limit";
#else
	// The address-space limit cannot be confined to a single call, so a child process takes it and
	// the test program keeps its own.
	pid_t child = fork();
	if (child == 0) {
		// An array of INT_MAX slots cannot fit under this limit.
		struct rlimit limit = {(rlim_t)4 << 30, (rlim_t)4 << 30};
		setrlimit(RLIMIT_AS, &limit);
		// The vector needs ten slots more than its count, which makes INT_MAX here. At 8 bytes
		// each that is about 16 GiB, against a limit of 4 GiB. The child reports by its exit
		// status, and _exit keeps it from running the test program's own cleanup.
		_exit(utils_Launch_MimeType_Argv(kSignature, 0x7fffffff - 10, "x") == -1 ? 0 : 1);
	}
	int status;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
#endif
}

TEST_F(Launch, TeamOfARunningApplication)
{
	// An unknown signature and an installed application that is not running both give -1.
	EXPECT_EQ(utils_ThreadID_From_MimeType("application/x-vnd.kit-nobody"), -1);
	EXPECT_EQ(utils_ThreadID_From_MimeType(kSignature), -1) << "installed, not running";

	ASSERT_EQ(utils_Launch_MimeType_Argv(kSignature, 0), B_OK);
	team_id team = WaitForTeam();
	app_info info;
	ASSERT_EQ(be_roster->GetAppInfo(kSignature, &info), B_OK);
	EXPECT_EQ(utils_ThreadID_From_MimeType(kSignature), info.team);
	EXPECT_EQ(info.team, team);

	// Installed as a link to the program, it is found through the link.
	const char* linked = "application/x-vnd.kit-linked";
	std::string target = testenv::InstallApp("Linked.bin", linked);
	testenv::MakeDirs(testenv::Path("utilities/sub"));
	// Moves the program out of the way, so that only the link made next stands for it in the apps
	// folder.
	rename(target.c_str(), testenv::Path("utilities/sub/Linked.bin").c_str());
	symlink(testenv::Path("utilities/sub/Linked.bin").c_str(),
		testenv::Path("apps/Linked").c_str());
	entry_ref ref;
	ASSERT_EQ(be_roster->FindApp(linked, &ref), B_OK);
	// The roster gives the link's name, not that of the program "Linked.bin" behind it.
	EXPECT_STREQ(ref.name, "Linked");
	ASSERT_EQ(be_roster->Launch(linked, 0, NULL, NULL), B_OK);
	team_id other = -1;
	ASSERT_TRUE(WaitUntil([&] { return (other = be_roster->TeamFor(linked)) >= 0; }));
	EXPECT_EQ(utils_ThreadID_From_MimeType(linked), other);
	// TearDown ends only the teams of kSignature, so this one has to be ended here.
	testenv::EndApp(other);
	testenv::EndApp(team);
	EXPECT_EQ(utils_ThreadID_From_MimeType(kSignature), -1);
}

TEST_F(Launch, LaunchOrSendStartsOrDelivers)
{
	BMessage message('MARK');
	message.AddString("text", "hello");

	utils_LaunchOrSendBMessage(kSignature, &message);
	team_id team = WaitForTeam();
	std::vector<std::string> arrived;
	ASSERT_TRUE(WaitUntil([&] { return AppArguments(team, &arrived); }));
	// The first call only starts the application; the message does not turn into launch arguments.
	EXPECT_TRUE(arrived.empty());

	utils_LaunchOrSendBMessage(kSignature, &message);
	// The whole log is compared, so exactly one message may have arrived: the one from the second
	// call.
	EXPECT_TRUE(WaitUntil([&] { return AppMessages(team) == "MARK remote=1 text=hello\n"; }))
		<< AppMessages(team);
	EXPECT_EQ(be_roster->TeamFor(kSignature), team) << "no second launch";
	// The caller's message is its own still, and unchanged.
	EXPECT_EQ(message.what, (uint32)'MARK');
	const char* text = NULL;
	EXPECT_EQ(message.FindString("text", &text), B_OK);
	EXPECT_STREQ(text, "hello");
	EXPECT_FALSE(message.WasDelivered());
}
