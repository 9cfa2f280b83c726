// The application object: its loop in the calling thread, quitting,
// pulses, its identity, and replies that fall back to it.
#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <Roster.h>
#include <Window.h>

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/event.h"
#include "tests/support/test_env.h"

namespace {

const char* kSignature = "application/x-vnd.test-app";

using testenv::Event;

// Records the hooks in the order the loop calls them and signals an event for each, so that a
// second thread can wait for a stage instead of sleeping. The log is written by the loop's thread
// and read by the tests after Run() has returned.
class TestApp : public BApplication {
public:
	TestApp() : BApplication(kSignature) {}
	void ReadyToRun() override
	{
		fLog.push_back(B_READY_TO_RUN);
		fReady.Signal();
	}
	void MessageReceived(BMessage* message) override
	{
		fLog.push_back(message->what);
		// Pairs with the log entries made in this hook alone: ready and quit entries add no
		// thread, so fThreads can be shorter than fLog.
		fThreads.push_back(find_thread(NULL));
		fSeen.Signal();
	}
	bool QuitRequested() override
	{
		fLog.push_back(B_QUIT_REQUESTED);
		fQuitAsked.Signal();
		// The request is logged before it is answered, so refused ones appear too. With fAgree
		// false the base class isn't called at all, and its own handling of the request is
		// skipped.
		return fAgree && BApplication::QuitRequested();
	}
	void Pulse() override
	{
		// Counts first, then compares, so the quit comes from within the third pulse. A pulse
		// delivered after that would raise the count to 4 and fail the test.
		if (++fPulses == 3)
			Quit();
	}

	std::vector<uint32> fLog;
	std::vector<thread_id> fThreads;
	bool fAgree = true;
	int fPulses = 0;
	Event fReady;
	Event fSeen;
	Event fQuitAsked;
};

} // namespace

TEST(Application, RunHandlesWhatWasQueuedAndAQueuedQuitRequestEndsIt)
{
	// There must be no application left over from an earlier test in this process, as a second one
	// would be refused.
	EXPECT_EQ(nullptr, be_app);
	{
		TestApp app;
		ASSERT_EQ(B_OK, app.InitCheck());
		EXPECT_EQ(&app, be_app);
		EXPECT_TRUE(be_app_messenger.IsValid());
		// As the standalone program does: queue work and the quit request
		// before the loop exists.
		ASSERT_EQ(B_OK, app.PostMessage('EARL'));
		ASSERT_EQ(B_OK, be_app_messenger.SendMessage('MSGR'));
		ASSERT_EQ(B_OK, app.PostMessage(B_QUIT_REQUESTED));
		// Queued behind the quit request, so the loop ends before reaching it. The expected log
		// therefore stops at B_QUIT_REQUESTED.
		ASSERT_EQ(B_OK, app.PostMessage('LATE'));
		thread_id thread = app.Run();
		EXPECT_EQ(find_thread(NULL), thread) << "the loop runs in the calling thread";
		// B_READY_TO_RUN comes first although both messages were queued before Run() was called.
		EXPECT_EQ((std::vector<uint32>{B_READY_TO_RUN, 'EARL', 'MSGR', B_QUIT_REQUESTED}),
			app.fLog);
		EXPECT_EQ((std::vector<thread_id>{thread, thread}), app.fThreads);
	}
	// The inner block has ended, so the destructor has run and must have cleared both globals.
	EXPECT_EQ(nullptr, be_app);
	EXPECT_FALSE(be_app_messenger.IsValid());
}

TEST(Application, OneApplicationPerProcessWithAnApplicationSignature)
{
	struct Case {
		const char* signature;
		status_t expected;
	};
	const Case cases[] = {
		{"application/x-orvet-TextHTML", B_OK},
		{"Application/X-Mixed-Case", B_OK},
		{"text/plain", B_BAD_VALUE},
		{"application/", B_BAD_VALUE},
		{"application/with space", B_BAD_VALUE},
		{"application/x/y", B_BAD_VALUE},
		{NULL, B_BAD_VALUE},
	};
	for (const Case& c : cases) {
		status_t status = B_ERROR;
		// Each application is destroyed at the end of its pass, which frees the place for the
		// next. A bad signature is reported through status and InitCheck(), and such an object
		// must not become be_app.
		BApplication app(c.signature, &status);
		EXPECT_EQ(c.expected, status) << (c.signature ? c.signature : "(null)");
		EXPECT_EQ(c.expected, app.InitCheck());
		EXPECT_EQ(c.expected == B_OK ? &app : nullptr, be_app);
		if (c.expected == B_OK) {
			EXPECT_STREQ(c.signature, app.Signature());
		}
	}

	BApplication first(kSignature);
	status_t status = B_OK;
	BApplication second(kSignature, &status);
	EXPECT_EQ(B_NOT_ALLOWED, status);
	EXPECT_EQ(&first, be_app) << "the first one stays the application";
}

TEST(Application, AppInfoNamesTheSignatureProcessAndExecutable)
{
	TestApp app;
	app_info info;
	ASSERT_EQ(B_OK, app.GetAppInfo(&info));
	EXPECT_STREQ(kSignature, info.signature);
	EXPECT_EQ(getpid(), info.team);
	EXPECT_EQ(getpid(), info.thread) << "before Run, the main thread";
	ASSERT_NE(nullptr, info.ref.name);
	// The expected name is that of the test binary, so renaming the binary breaks this check and
	// the path check below.
	EXPECT_STREQ("test_application", info.ref.name);
	ASSERT_NE(nullptr, info.ref.directory_path);
	char self[4096];
	// readlink doesn't terminate what it writes, so one byte is held back for the zero added
	// afterwards.
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	ASSERT_GT(length, 0);
	self[length] = '\0';
	EXPECT_EQ(std::string(self), std::string(info.ref.directory_path) + "/test_application");
	EXPECT_EQ(B_BAD_VALUE, app.GetAppInfo(NULL));
}

TEST(Application, QuitFromAnotherThreadEndsRunAndARefusalKeepsItGoing)
{
	TestApp app;
	app.fAgree = false;
	bool stillRunning = false;
	std::thread other([&] {
		app.fReady.WaitFor();
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
		// Sent behind the refused request: its arrival proves that the loop outlived the refusal.
		be_app_messenger.SendMessage('PING');
		app.fSeen.WaitFor(1);
		stillRunning = true;
		// Quit() has to be called with the looper locked, and this thread isn't the one running
		// the loop.
		app.Lock();
		app.Quit();
		app.Unlock();
	});
	app.Run();
	// Joining before stillRunning is read lets a plain bool carry the result between the threads.
	other.join();
	EXPECT_TRUE(stillRunning);
	EXPECT_EQ((std::vector<uint32>{B_READY_TO_RUN, B_QUIT_REQUESTED, 'PING'}), app.fLog);

	// Quit before Run: the loop ends as soon as it starts.
	TestApp* early = &app;
	early->Quit();
	early->fLog.clear();
	early->Run();
	// An empty log means that not even ReadyToRun() was called.
	EXPECT_TRUE(early->fLog.empty());
}

TEST(Application, PulsesComeAtTheRateSet)
{
	TestApp app;
	// The rate is in microseconds, so pulses are due every millisecond and the test ends quickly.
	app.SetPulseRate(1000);
	app.Run();
	EXPECT_EQ(3, app.fPulses) << "the third pulse quit";
}

namespace {

// Answers every message, without knowing who sent it.
class Answerer : public BLooper {
public:
	Answerer() : BLooper("answerer") {}
	void MessageReceived(BMessage* message) override { message->SendReply('ANSR'); }
};

} // namespace

TEST(Application, RepliesWithoutAReturnAddressGoToTheApplication)
{
	TestApp app;
	Answerer* answerer = new Answerer;
	answerer->Run();
	std::thread other([&] {
		app.fReady.WaitFor();
		// Sent from a plain thread with no reply target named. Waiting for fReady first means the
		// application's loop is already running when the answer comes back.
		BMessenger(answerer).SendMessage('QUES');
		app.fSeen.WaitFor(1);
		app.PostMessage(B_QUIT_REQUESTED);
	});
	app.Run();
	other.join();
	EXPECT_EQ((std::vector<uint32>{B_READY_TO_RUN, 'ANSR', B_QUIT_REQUESTED}), app.fLog);
	// Quit() needs the lock and deletes the looper, so there is nothing to unlock or delete
	// afterwards.
	answerer->Lock();
	answerer->Quit();
}

namespace {

// Refuses the first quit request, agrees to the next; notes its deletion.
class TestWindow : public BWindow {
public:
	TestWindow(const char* title, int* deleted, bool refuseOnce)
		: BWindow(BRect(0, 0, 99, 99), title, B_TITLED_WINDOW, 0), fDeleted(deleted),
		  fRefuse(refuseOnce)
	{
	}
	// The counter belongs to the test, because the window itself no longer exists when the count
	// is checked.
	~TestWindow() override { (*fDeleted)++; }
	bool QuitRequested() override
	{
		bool agree = !fRefuse;
		fRefuse = false;
		return agree;
	}

private:
	int* fDeleted;
	bool fRefuse;
};

} // namespace

TEST(Application, WindowsAreListedAndAskedWhenTheApplicationQuits)
{
	TestApp app;
	int deleted = 0;
	TestWindow* shown = new TestWindow("shown", &deleted, false);
	TestWindow* stubborn = new TestWindow("stubborn", &deleted, true);
	shown->Show();
	ASSERT_EQ(2, app.CountWindows());
	EXPECT_EQ(shown, app.WindowAt(0));
	EXPECT_EQ(stubborn, app.WindowAt(1));
	EXPECT_EQ(nullptr, app.WindowAt(2));

	// The first request is refused by one window, which keeps the
	// application running; the second ends it.
	app.PostMessage(B_QUIT_REQUESTED);
	// Logged between the two requests, which shows that messages were still handled after the
	// refusal.
	app.PostMessage('BETW');
	app.PostMessage(B_QUIT_REQUESTED);
	app.Run();
	EXPECT_EQ((std::vector<uint32>{B_READY_TO_RUN, B_QUIT_REQUESTED, 'BETW', B_QUIT_REQUESTED}),
		app.fLog);
	// Quitting the application deletes its windows, including the one that was not shown, so the
	// test must not delete them itself.
	EXPECT_EQ(2, deleted);
	EXPECT_EQ(0, app.CountWindows());
}
