// Messengers: aiming, delivery, replies, and targets that are gone.
#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/event.h"
#include "tests/support/test_env.h"

namespace {

using testenv::Event;

// Answers 'ECHO' with the text it got, keeps 'SLNT' unanswered, waits at
// 'GATE', and records the rest (and the first one's return address).
class Echo : public BHandler {
public:
	explicit Echo(const char* name) : BHandler(name) {}
	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
		case 'ECHO': {
			// ECHO is also sent without a text field, so the pointer starts out valid; "hello"
			// comes back as "echo: hello".
			const char* text = "";
			message->FindString("text", &text);
			BMessage reply('ANSR');
			reply.AddString("text", (std::string("echo: ") + text).c_str());
			// Passing this makes the handler the reply's own return address, which both reply
			// tests compare with a messenger to it.
			fReplyStatus = message->SendReply(&reply, this);
			// How this second reply fares depends on the sender: B_DUPLICATE_REPLY when it waited
			// synchronously, B_OK when it named a handler for replies.
			fSecondReply = message->SendReply('TWIC');
			break;
		}
		case 'SLNT':
			break;
		case 'GATE':
			// Signalled before the wait, so a test that has seen fInGate knows the looper's thread
			// is held here and that messages sent from then on stay queued.
			fInGate.Signal();
			fGate.WaitFor();
			break;
		case 'NEST': {
			// A synchronous send to our own looper could never be answered.
			BMessenger self(this);
			BMessage reply;
			BMessage question('ECHO');
			fSelfStatus = self.SendMessage(&question, &reply);
			break;
		}
		default:
			fLog.push_back(message->what);
			if (fLog.size() == 1)
				fReturn = message->ReturnAddress();
			fWasWaiting = message->IsSourceWaiting();
			// Comes last, after the fields above are written, so a test woken by it finds this
			// message recorded.
			fSeen.Signal();
			break;
		}
	}

	// Written on the looper's thread; the tests read it and the fields below with the looper
	// locked.
	std::vector<uint32> fLog;
	BMessenger fReturn;
	// Starts as the opposite of what the tests expect, as the statuses below start at B_ERROR, so
	// a handler that did not run cannot pass.
	bool fWasWaiting = true;
	status_t fReplyStatus = B_ERROR;
	status_t fSecondReply = B_ERROR;
	status_t fSelfStatus = B_ERROR;
	Event fSeen;
	Event fInGate;
	Event fGate;
};

// A running looper with one Echo handler, quit at the end of the test.
struct Fixture {
	Fixture()
	{
		looper = new BLooper("messenger test");
		echo = new Echo("echo");
		looper->AddHandler(echo);
		looper->Run();
	}
	~Fixture()
	{
		if (looper != NULL && looper->Lock()) {
			// Taken out first because the handler is deleted separately below. Quit() needs the
			// lock held and deletes the looper, so neither pointer may be used afterwards.
			looper->RemoveHandler(echo);
			looper->Quit();
		}
		delete echo;
	}
	BLooper* looper;
	Echo* echo;
};

} // namespace

TEST(Messenger, AimsAtAHandlerInItsLooperOrRefuses)
{
	Fixture f;
	status_t result = B_ERROR;
	BMessenger toEcho(f.echo, NULL, &result);
	EXPECT_EQ(B_OK, result);
	EXPECT_TRUE(toEcho.IsValid());
	EXPECT_TRUE(toEcho.IsTargetLocal());
	BLooper* looper = NULL;
	EXPECT_EQ(f.echo, toEcho.Target(&looper));
	EXPECT_EQ(f.looper, looper);
	EXPECT_TRUE(BMessenger(f.echo, f.looper) == toEcho);
	// Same looper but a different target: one messenger names the handler, the other the looper
	// itself.
	EXPECT_FALSE(BMessenger(f.looper) == toEcho);

	BHandler loose("loose");
	// Not run: it serves just as a looper that f.echo does not belong to.
	BLooper* other = new BLooper("other");
	struct Case {
		const char* label;
		const BHandler* handler;
		const BLooper* looper;
		status_t expected;
	};
	const Case cases[] = {
		{"handler in no looper", &loose, NULL, B_MISMATCHED_VALUES},
		{"handler of another looper", f.echo, other, B_MISMATCHED_VALUES},
		{"nothing at all", NULL, NULL, B_BAD_VALUE},
	};
	for (const Case& c : cases) {
		BMessenger messenger(c.handler, c.looper, &result);
		EXPECT_EQ(c.expected, result) << c.label;
		EXPECT_FALSE(messenger.IsValid()) << c.label;
		EXPECT_NE(B_OK, messenger.SendMessage('NONE')) << c.label;
	}
	other->Quit();
	EXPECT_FALSE(BMessenger().IsValid());

	// Delivery: to the handler, to the looper's preferred handler.
	ASSERT_EQ(B_OK, toEcho.SendMessage('HELO'));
	// The counts are running totals, not new arrivals: HELO is signal 1 and PREF is signal 2.
	f.echo->fSeen.WaitFor(1);
	// LockTarget() locks the target's looper, which changing the preferred handler requires; the
	// Unlock() on the looper below balances it.
	ASSERT_TRUE(toEcho.LockTarget());
	f.looper->SetPreferredHandler(f.echo);
	f.looper->Unlock();
	ASSERT_EQ(B_OK, BMessenger(NULL, f.looper).SendMessage('PREF'));
	f.echo->fSeen.WaitFor(2);
	ASSERT_TRUE(f.looper->Lock());
	EXPECT_EQ((std::vector<uint32>{'HELO', 'PREF'}), f.echo->fLog);
	EXPECT_FALSE(f.echo->fWasWaiting);
	f.looper->Unlock();
}

TEST(Messenger, ATargetThatIsGoneIsReportedNeverReached)
{
	BLooper* looper = new BLooper("short-lived");
	Echo* echo = new Echo("doomed");
	looper->AddHandler(echo);
	looper->Run();
	BMessenger toHandler(echo);
	BMessenger toLooper(looper);
	ASSERT_TRUE(toHandler.IsValid());

	ASSERT_TRUE(looper->Lock());
	// Deleted while still added to the looper; the lock keeps the looper's thread from dispatching
	// to it meanwhile.
	delete echo;
	looper->Unlock();
	EXPECT_FALSE(toHandler.IsValid());
	EXPECT_EQ(B_BAD_HANDLER, toHandler.SendMessage('LOST'));
	EXPECT_FALSE(toHandler.LockTarget());
	EXPECT_TRUE(toLooper.IsValid());

	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	BMessage reply;
	EXPECT_EQ(B_BAD_PORT_ID, toLooper.SendMessage('LOST'));
	BMessage lost('LOST');
	EXPECT_EQ(B_BAD_PORT_ID, toLooper.SendMessage(&lost, &reply));
	// The same send gave B_BAD_HANDLER while the looper lived. With the looper's port gone as
	// well, that is the error reported.
	EXPECT_EQ(B_BAD_PORT_ID, toHandler.SendMessage('LOST'));
	EXPECT_FALSE(toLooper.IsValid());
	EXPECT_FALSE(toLooper.LockTarget());
	// Starts non-null, so the nullptr below shows that Target() clears it.
	BLooper* target = looper;
	EXPECT_EQ(nullptr, toLooper.Target(&target));
	EXPECT_EQ(nullptr, target);
}

TEST(Messenger, SynchronousSendsWaitForTheReply)
{
	Fixture f;
	BMessenger messenger(f.echo);
	BMessage question('ECHO');
	question.AddString("text", "hello");
	BMessage reply;
	ASSERT_EQ(B_OK, messenger.SendMessage(&question, &reply));
	EXPECT_EQ((uint32)'ANSR', reply.what);
	const char* text;
	ASSERT_EQ(B_OK, reply.FindString("text", &text));
	EXPECT_STREQ("echo: hello", text);
	EXPECT_TRUE(reply.WasDelivered());
	EXPECT_TRUE(reply.ReturnAddress() == BMessenger(f.echo)) << "replies can be answered";
	// The first reply ends the wait above, perhaps before the handler has tried its second. The
	// looper holds its lock while dispatching, so locking here waits until both statuses are
	// stored.
	ASSERT_TRUE(f.looper->Lock());
	EXPECT_EQ(B_OK, f.echo->fReplyStatus);
	EXPECT_EQ(B_DUPLICATE_REPLY, f.echo->fSecondReply);
	f.looper->Unlock();

	// Unanswered, and not understood by anyone.
	BMessage silent('SLNT');
	// The send itself succeeds even though the handler is silent; the outcome is in the reply's
	// what code, which replaces the earlier ANSR.
	ASSERT_EQ(B_OK, messenger.SendMessage(&silent, &reply));
	EXPECT_EQ((uint32)B_NO_REPLY, reply.what);
	BMessage unknown('UNKN');
	BHandler plain("plain");
	ASSERT_TRUE(f.looper->Lock());
	f.looper->AddHandler(&plain);
	f.looper->Unlock();
	ASSERT_EQ(B_OK, BMessenger(&plain).SendMessage(&unknown, &reply));
	EXPECT_EQ((uint32)B_MESSAGE_NOT_UNDERSTOOD, reply.what);
	ASSERT_TRUE(f.looper->Lock());
	// The handler lives on the stack, so it has to leave the looper before this test returns.
	f.looper->RemoveHandler(&plain);
	f.looper->Unlock();

	// A quit request answers whether the looper agreed.
	BLooper* quitting = new BLooper("quitting");
	quitting->Run();
	BMessage request(B_QUIT_REQUESTED);
	ASSERT_EQ(B_OK, BMessenger(quitting).SendMessage(&request, &reply));
	EXPECT_EQ((uint32)B_REPLY, reply.what);
	bool result = false;
	EXPECT_EQ(B_OK, reply.FindBool("result", &result));
	EXPECT_TRUE(result);
}

TEST(Messenger, WaitsThatCouldNeverEndAreRefusedOrTimedOut)
{
	Fixture f;
	BMessenger messenger(f.echo);
	BMessage reply;

	// From the target looper's own thread.
	BMessage nest('NEST');
	ASSERT_EQ(B_OK, messenger.SendMessage(&nest));
	// Queued behind NEST, so its signal shows that NEST has been handled and fSelfStatus is set.
	ASSERT_EQ(B_OK, messenger.SendMessage('SYNC'));
	f.echo->fSeen.WaitFor(1);
	ASSERT_TRUE(f.looper->Lock());
	EXPECT_EQ(B_WOULD_BLOCK, f.echo->fSelfStatus);
	// While holding the target's lock.
	BMessage question('ECHO');
	EXPECT_EQ(B_WOULD_BLOCK, messenger.SendMessage(&question, &reply));
	f.looper->Unlock();

	// A handler stuck at its gate: sending without a reply returns at once,
	// a reply wait runs into its time-out.
	ASSERT_EQ(B_OK, messenger.SendMessage('GATE'));
	f.echo->fInGate.WaitFor();
	EXPECT_EQ(B_OK, messenger.SendMessage('AFTR')) << "no reply asked: no waiting";
	// The two limits are separate: delivery may take forever, while the wait for the reply ends
	// after 1000 microseconds.
	EXPECT_EQ(B_TIMED_OUT, messenger.SendMessage(&question, &reply, B_INFINITE_TIMEOUT, 1000));
	f.echo->fGate.Signal();
	// SYNC was the first signal and AFTR is the second; the ECHO that timed out is not logged and
	// does not count.
	f.echo->fSeen.WaitFor(2);
	// The cast picks the overload that waits for a reply, since a bare NULL would also fit the one
	// taking a reply handler.
	EXPECT_EQ(B_BAD_VALUE, messenger.SendMessage(&question, (BMessage*)NULL));
}

TEST(Messenger, AsynchronousRepliesGoToTheReturnAddress)
{
	Fixture f;
	BLooper* replies = new BLooper("replies");
	Echo* collector = new Echo("collector");
	replies->AddHandler(collector);
	replies->Run();

	BMessage question('ECHO');
	question.AddString("text", "later");
	// A handler as second argument makes it the return address, and the call does not wait for an
	// answer.
	ASSERT_EQ(B_OK, BMessenger(f.echo).SendMessage(&question, collector));
	// ANSR and TWIC both reach the collector's default case, giving two signals.
	collector->fSeen.WaitFor(2);
	ASSERT_TRUE(replies->Lock());
	EXPECT_EQ((std::vector<uint32>{'ANSR', 'TWIC'}), collector->fLog);
	EXPECT_TRUE(collector->fReturn == BMessenger(f.echo)) << "the answerer named itself";
	replies->RemoveHandler(collector);
	replies->Quit();
	delete collector;
	// TWIC can arrive before the answering handler has stored its status; taking its looper's lock
	// waits for that handler to finish.
	ASSERT_TRUE(f.looper->Lock());
	EXPECT_EQ(B_OK, f.echo->fSecondReply) << "asynchronous replies are not limited to one";
	f.looper->Unlock();

	// A message without a return address (and no application) cannot be
	// answered.
	BMessage lonely('LONE');
	EXPECT_EQ(B_BAD_REPLY, lonely.SendReply('NOPE'));
	EXPECT_FALSE(lonely.WasDelivered());
	EXPECT_FALSE(lonely.IsSourceWaiting());
}
