// Loopers: their thread, queue, lock, handlers, hooks and quitting. Threads
// meet on events; nothing here waits for a time to pass.
#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <kit/Observe.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/event.h"
#include "tests/support/test_env.h"

namespace {

using testenv::Event;

// One handled message, filled in from inside MessageReceived, so thread, wasCurrent and delivered
// describe the moment of dispatch. Entries are written by the loop's thread; the tests read them
// while they hold the looper's lock.
struct Record {
	uint32 what;
	thread_id thread;
	BHandler* handler;
	bool wasCurrent;
	bool delivered;
};

// The log and the event belong to the test and are only borrowed here. Several recorders may share
// one log, so its order is the order in which they were called, and the handler field tells them
// apart.
class Recorder : public BHandler {
public:
	explicit Recorder(const char* name, std::vector<Record>* log, Event* seen)
		: BHandler(name), fLog(log), fSeen(seen)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		fLog->push_back(Record{message->what, find_thread(NULL), this,
			Looper()->CurrentMessage() == message, message->WasDelivered()});
		// Signalled after the entry is in the log, so a test that wakes up finds it there.
		fSeen->Signal();
	}

private:
	std::vector<Record>* fLog;
	Event* fSeen;
};

// Records what it handles; a 'GATE' message blocks until the gate opens.
class TestLooper : public BLooper {
public:
	// Both pointers lead to variables of the test, because Quit() deletes the looper and its own
	// fields can't be asked afterwards. Either may be left NULL.
	TestLooper(Event* deleted = NULL, thread_id* deletedIn = NULL)
		: BLooper("test looper"), fDeleted(deleted), fDeletedIn(deletedIn)
	{
	}
	~TestLooper() override
	{
		// Stored before the signal: a test that wakes on fDeleted reads deletedIn at once.
		if (fDeletedIn != NULL)
			*fDeletedIn = find_thread(NULL);
		if (fDeleted != NULL)
			fDeleted->Signal();
	}
	void MessageReceived(BMessage* message) override
	{
		// fInGate tells the test that the loop is inside this message; the loop then stays there,
		// with the looper locked, until fGate is signalled. Without the quit flag the message goes
		// on to be counted and logged like the rest.
		if (message->what == 'GATE') {
			fInGate.Signal();
			fGate.WaitFor();
			if (fQuitAfterGate) {
				// In the looper's own thread Quit() deletes the object, so nothing below may touch
				// a field after it.
				Quit();
				return;
			}
		}
		// Lives in the test, so it can still be read when the looper is gone.
		if (fExternalCount != NULL)
			fExternalCount->fetch_add(1);
		fLog.push_back(Record{message->what, find_thread(NULL), this, CurrentMessage() == message,
			message->WasDelivered()});
		fHandled.fetch_add(1);
		// Last, so that whoever waits for it sees the log already extended.
		fSeen.Signal();
	}
	// Answers a posted B_QUIT_REQUESTED only. A direct call of Quit() ends the looper even when
	// this says no.
	bool QuitRequested() override { return fAgreeToQuit; }

	std::vector<Record> fLog;
	Event fSeen;
	Event fInGate;
	Event fGate;
	std::atomic<int> fHandled{0};
	// The plain fields from here on are set before Run(), while no other thread uses the looper.
	bool fAgreeToQuit = true;
	bool fQuitAfterGate = false;
	std::atomic<int>* fExternalCount = NULL;
	Event* fDeleted;
	thread_id* fDeletedIn;
};

} // namespace

TEST(Looper, MessagesAreDispatchedInOrderInTheLoopersThread)
{
	// Made with new and not deleted here: Quit(), called with the lock held, does that.
	TestLooper* looper = new TestLooper;
	EXPECT_TRUE(looper->IsLocked()) << "a new looper is locked by its maker";
	EXPECT_EQ(find_thread(NULL), looper->LockingThread());
	// Posted before Run: kept until the loop starts.
	ASSERT_EQ(B_OK, looper->PostMessage('MSG1'));
	thread_id thread = looper->Run();
	ASSERT_GT(thread, 0);
	EXPECT_NE(find_thread(NULL), thread);
	EXPECT_EQ(thread, looper->Thread());
	EXPECT_FALSE(looper->IsLocked()) << "Run() gives up the maker's lock";
	// A thread id is positive, so a negative result is an error code.
	EXPECT_LT(looper->Run(), 0) << "a looper runs once";

	BMessage second('MSG2');
	second.AddInt32("n", 2);
	ASSERT_EQ(B_OK, looper->PostMessage(&second));
	second.what = 'CHGD'; // the queue holds a copy
	ASSERT_EQ(B_OK, looper->PostMessage('MSG3'));
	looper->fSeen.WaitFor(3);

	// The third signal comes from inside MessageReceived. Taking the lock waits for that dispatch
	// to end, which the check for no current message below needs.
	ASSERT_TRUE(looper->Lock());
	ASSERT_EQ(3u, looper->fLog.size());
	const uint32 expected[] = {'MSG1', 'MSG2', 'MSG3'};
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(expected[i], looper->fLog[i].what);
		EXPECT_EQ(thread, looper->fLog[i].thread);
		EXPECT_TRUE(looper->fLog[i].wasCurrent);
		EXPECT_TRUE(looper->fLog[i].delivered);
	}
	EXPECT_EQ(nullptr, looper->CurrentMessage()) << "only during dispatch";
	looper->Quit();
}

TEST(Looper, HandlersPreferredHandlerAndTheLooperItselfAreTargets)
{
	std::vector<Record> log;
	Event seen;
	TestLooper* looper = new TestLooper;
	Recorder* first = new Recorder("first", &log, &seen);
	Recorder* second = new Recorder("second", &log, &seen);
	// Allowed without a Lock() because the maker still holds the lock until Run().
	looper->AddHandler(first);
	looper->AddHandler(second);
	EXPECT_EQ(3, looper->CountHandlers()) << "the looper is a handler of its own";
	EXPECT_EQ(looper, looper->HandlerAt(0));
	// The looper sits at 0 and first at 1.
	EXPECT_EQ(2, looper->IndexOf(second));
	EXPECT_EQ(looper, first->Looper());
	EXPECT_EQ(looper, first->NextHandler()) << "unhandled messages go on to the looper";

	BLooper* other = new BLooper("other");
	BHandler stranger("stranger");
	other->AddHandler(&stranger);
	// The second AddHandler leaves stranger where it was, so a message for it is refused by looper
	// even though it has an owner.
	looper->AddHandler(&stranger);
	EXPECT_EQ(other, stranger.Looper()) << "a handler belongs to one looper";
	EXPECT_EQ(B_MISMATCHED_VALUES, looper->PostMessage('NOPE', &stranger));
	// stranger is on the stack and must be detached before its looper goes.
	other->RemoveHandler(&stranger);
	other->Quit();

	looper->Run();
	ASSERT_EQ(B_OK, looper->PostMessage('TOFS', first));
	ASSERT_EQ(B_OK, looper->PostMessage('TOPR', NULL)); // no preferred handler: the looper
	// The preferred handler is looked up at dispatch time.
	seen.WaitFor(1);
	// Both early messages have to be handled before the preferred handler is set, or the first
	// 'TOPR' could find second instead of the looper.
	looper->fSeen.WaitFor(1);
	ASSERT_TRUE(looper->Lock());
	looper->SetPreferredHandler(second);
	looper->Unlock();
	ASSERT_EQ(B_OK, looper->PostMessage('TOPR', NULL));
	ASSERT_EQ(B_OK, looper->PostMessage('TOLP'));
	// The counts are totals since the start: 'TOFS' and the second 'TOPR' make 2 here, the first
	// 'TOPR' and 'TOLP' make 2 in the looper.
	seen.WaitFor(2);
	looper->fSeen.WaitFor(2);

	ASSERT_TRUE(looper->Lock());
	ASSERT_EQ(2u, log.size());
	EXPECT_EQ((uint32)'TOFS', log[0].what);
	EXPECT_EQ(first, log[0].handler);
	EXPECT_EQ((uint32)'TOPR', log[1].what);
	EXPECT_EQ(second, log[1].handler);
	ASSERT_EQ(2u, looper->fLog.size());
	EXPECT_EQ((uint32)'TOPR', looper->fLog[0].what);
	EXPECT_EQ((uint32)'TOLP', looper->fLog[1].what);

	// A removed handler gets nothing more; deleting one removes it.
	EXPECT_TRUE(looper->RemoveHandler(first));
	// It is no longer in the list, and a looper can't be taken out of itself.
	EXPECT_FALSE(looper->RemoveHandler(first));
	EXPECT_FALSE(looper->RemoveHandler(looper));
	EXPECT_EQ(nullptr, first->Looper());
	EXPECT_EQ(B_MISMATCHED_VALUES, looper->PostMessage('GONE', first));
	delete first;
	// Still attached and still preferred when deleted, so its destructor has to clear both; the
	// looper is locked meanwhile.
	delete second;
	EXPECT_EQ(1, looper->CountHandlers());
	EXPECT_EQ(nullptr, looper->PreferredHandler());
	looper->Quit();
}

TEST(Looper, LockIsRecursivePerThreadAndExcludesOthers)
{
	TestLooper* looper = new TestLooper;
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(2, looper->CountLocks());
	EXPECT_TRUE(looper->IsLocked());

	std::atomic<bool> released{false};
	status_t whileHeld = B_OK;
	bool otherSaw = true;
	// Joined at once, so both results are complete before they are read. A timeout of 0 tries the
	// lock without waiting.
	std::thread([&] {
		whileHeld = looper->LockWithTimeout(0);
		otherSaw = looper->IsLocked();
	}).join();
	EXPECT_EQ(B_TIMED_OUT, whileHeld);
	EXPECT_FALSE(otherSaw) << "IsLocked answers for the calling thread";

	// The loop cannot dispatch while we hold the lock.
	BMessage probe('PROB');
	looper->PostMessage(&probe);
	looper->Unlock();
	// Two locks less one leaves this thread the owner, with the probe still queued.
	EXPECT_TRUE(looper->IsLocked()) << "one Unlock per Lock";
	released = true;
	looper->Unlock();
	looper->fSeen.WaitFor(1);
	EXPECT_TRUE(released.load());

	// Another thread can take it once free, and holds it against us.
	Event locked, release;
	std::thread holder([&] {
		looper->Lock();
		locked.Signal();
		release.WaitFor();
		looper->Unlock();
	});
	locked.WaitFor();
	EXPECT_EQ(B_TIMED_OUT, looper->LockWithTimeout(0));
	EXPECT_NE(find_thread(NULL), looper->LockingThread());
	release.Signal();
	// Waits until holder has let go, and leaves this thread with the lock that Quit() needs. The
	// join comes before Quit() so that no other thread still uses the looper.
	EXPECT_EQ(B_OK, looper->LockWithTimeout(B_INFINITE_TIMEOUT));
	holder.join();
	looper->Quit();
}

TEST(Looper, QuitFromAnotherThreadEndsTheLoopBeforeReturning)
{
	Event deleted;
	thread_id deletedIn = -1;
	std::atomic<int> handled{0};
	TestLooper* looper = new TestLooper(&deleted, &deletedIn);
	looper->fExternalCount = &handled;
	looper->Run();
	looper->PostMessage('GATE');
	for (int i = 0; i < 20; i++)
		looper->PostMessage('MORE');
	// From here the loop holds the lock inside 'GATE', so the quitter can't get in before that
	// message is done.
	looper->fInGate.WaitFor();

	// The quitter asks for the lock while the loop is inside the first
	// message; between its Lock and the end of Quit nothing is dispatched.
	int handledAtQuit = -1;
	thread_id quitterThread = -1;
	std::thread quitter([&] {
		quitterThread = find_thread(NULL);
		looper->Lock();
		// Between 1 and 21: 'GATE' is counted for certain, and the loop may win the lock for some
		// of the 20 others before the quitter gets it.
		handledAtQuit = handled.load();
		looper->Quit();
		EXPECT_EQ(1, deleted.Count()) << "Quit returns once the looper is gone";
	});
	looper->fGate.Signal();
	quitter.join();
	EXPECT_EQ(1, deleted.Count());
	EXPECT_EQ(quitterThread, deletedIn) << "deleted by the quitter, once the loop has ended";
	EXPECT_GE(handledAtQuit, 1);
	EXPECT_EQ(handledAtQuit, handled.load()) << "no dispatch after Quit";
}

TEST(Looper, QuitInItsOwnThreadDeletesItThere)
{
	Event deleted;
	thread_id deletedIn = -1;
	TestLooper* looper = new TestLooper(&deleted, &deletedIn);
	thread_id thread = looper->Run();
	// The loop asks QuitRequested(), gets true and quits in its own thread; the poster needs no
	// lock.
	looper->PostMessage(B_QUIT_REQUESTED);
	deleted.WaitFor();
	EXPECT_EQ(thread, deletedIn);

	// A looper that refuses keeps running.
	TestLooper* stubborn = new TestLooper(&deleted, &deletedIn);
	stubborn->fAgreeToQuit = false;
	stubborn->Run();
	stubborn->PostMessage(B_QUIT_REQUESTED);
	// Queued behind the refused request, so its arrival shows that the loop went on.
	stubborn->PostMessage('STIL');
	stubborn->fSeen.WaitFor();
	EXPECT_EQ(1, deleted.Count());
	ASSERT_TRUE(stubborn->Lock());
	EXPECT_EQ((uint32)'STIL', stubborn->fLog.back().what);
	stubborn->Quit();
	EXPECT_EQ(2, deleted.Count());

	// Before Run(), Quit() just deletes.
	TestLooper* idle = new TestLooper(&deleted, &deletedIn);
	// With no loop running it is dropped unhandled, and the deletion happens in the calling
	// thread.
	idle->PostMessage('NEVR');
	idle->Quit();
	EXPECT_EQ(3, deleted.Count());
	EXPECT_EQ(find_thread(NULL), deletedIn);
}

namespace {

// Uses the subclass hooks: idles without waiting until told to stop, and
// notes every after-dispatch pass.
class HookLooper : public BLooper {
public:
	HookLooper() : BLooper("hooks") {}
	// Signals without a check, so fEnded must be set before the looper can end.
	~HookLooper() override { fEnded->Signal(); }
	// 0 asks for another idle pass at once; the infinite timeout lets the loop sleep until a
	// message comes.
	bigtime_t _IdleTimeout() override { return fIdling ? 0 : B_INFINITE_TIMEOUT; }
	void _Idle() override
	{
		fIdles++;
		// The flag falls before the third signal, so a test that has waited for 3 finds idling
		// already switched off.
		if (fIdles == 3)
			fIdling = false;
		fIdled.Signal();
	}
	void _AfterDispatch() override { fAfter++; }
	void _LoopEnded() override { fLoopEnded = true; }
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'IDLE')
			fIdling = true;
		// Keeps the number of passes made before this message, so 0 for the first one shows that
		// its own pass came later.
		fHandledWithAfter = fAfter;
	}

	bool fIdling = false;
	int fIdles = 0;
	int fAfter = 0;
	int fHandledWithAfter = -1;
	bool fLoopEnded = false;
	Event fIdled;
	Event* fEnded;
};

} // namespace

TEST(Looper, HooksRunInTheLoopAndPostAndWaitSeesTheirEffect)
{
	Event ended;
	HookLooper* looper = new HookLooper;
	looper->fEnded = &ended;
	BMessage probe('PROB');
	EXPECT_EQ(B_NO_INIT, kit_looper_post_and_wait(looper, &probe)) << "no loop to wait on";
	looper->Run();

	ASSERT_EQ(B_OK, kit_looper_post_and_wait(looper, &probe));
	EXPECT_EQ(1, looper->fAfter) << "the after-dispatch pass ran before the wait ended";
	EXPECT_EQ(0, looper->fHandledWithAfter);

	BMessage idle('IDLE');
	ASSERT_EQ(B_OK, kit_looper_post_and_wait(looper, &idle));
	looper->fIdled.WaitFor(3);
	ASSERT_EQ(B_OK, kit_looper_post_and_wait(looper, &probe));
	EXPECT_EQ(3, looper->fIdles) << "idle passes end when the timeout says to wait";
	// One pass for each of the three messages, none for the idle rounds.
	EXPECT_EQ(3, looper->fAfter);

	// Waiting is refused where it could never end.
	ASSERT_TRUE(looper->Lock());
	// The loop can't dispatch while this thread holds the lock, so the wait is refused at once. A
	// handler of no looper is refused as a wrong target, lock or no lock.
	EXPECT_EQ(B_WOULD_BLOCK, kit_looper_post_and_wait(looper, &probe));
	BHandler stranger;
	EXPECT_EQ(B_MISMATCHED_VALUES, kit_looper_post_and_wait(looper, &probe, &stranger));
	looper->Quit();
	EXPECT_EQ(1, ended.Count());
}

TEST(Looper, MessagesLeftInTheQueueAreCancelledWhenTheLooperQuits)
{
	Event deleted;
	TestLooper* looper = new TestLooper(&deleted);
	looper->fQuitAfterGate = true;
	looper->Run();
	looper->PostMessage('GATE');
	looper->fInGate.WaitFor();

	// Two senders wait on messages queued behind the one that quits.
	status_t waited = B_OK;
	std::thread waiter([&] {
		BMessage message('WAIT');
		waited = kit_looper_post_and_wait(looper, &message);
	});
	BMessenger messenger(looper);
	BMessage reply;
	status_t sent = B_ERROR;
	std::thread asker([&] {
		BMessage question('ASK?');
		sent = messenger.SendMessage(&question, &reply);
	});
	// The gate may open only when both messages are in the queue, or a sender could come too late
	// and get another error. The deadline is converted to microseconds.
	EXPECT_EQ(B_OK,
		kit_looper_wait_queued(looper, 2, std::chrono::microseconds(testenv::kDeadline).count()));
	looper->fGate.Signal();
	waiter.join();
	asker.join();
	deleted.WaitFor();
	// The two senders learn of it differently: the waiting post fails, while the messenger's send
	// succeeds and its reply says that none came.
	EXPECT_EQ(B_CANCELED, waited);
	EXPECT_EQ(B_OK, sent);
	EXPECT_EQ((uint32)B_NO_REPLY, reply.what) << "nobody answered";
	EXPECT_EQ(B_BAD_PORT_ID, messenger.SendMessage('LATE'));
}
