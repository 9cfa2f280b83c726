// Messages and loopers against plain peers: flattening and unflattening a
// shelf-sized archive against copying its bytes, and a synchronous message
// round trip to a looper against a bare condition-variable ping-pong.
#include <benchmark/benchmark.h>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Rect.h>

#include <string.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

BMessage ShelfArchive()
{
	BMessage shelf('SHLF');
	for (int i = 0; i < 4; i++) {
		BMessage replicant('ARCV');
		replicant.AddString("class", "BrowserReplicant");
		replicant.AddString("class", "BView");
		replicant.AddString("_name", "NetPositive");
		replicant.AddRect("_frame", BRect(0, 0, 400, 300));
		replicant.AddInt32("_resize_mode", 0x1234);
		replicant.AddInt32("_flags", 0x20000000);
		replicant.AddString("be:url", "file:///tmp/OrvetTempHTML (0)");
		BMessage child('ARCV');
		child.AddString("class", "BView");
		child.AddString("_name", "HTMLAreaView");
		child.AddRect("_frame", BRect(0, 28, 380, 312));
		replicant.AddMessage("_views", &child);
		shelf.AddMessage("replicant", &replicant);
	}
	return shelf;
}

// A child message is flattened when it is added, so the archive is built
// inside the loop: the figure covers every nested flatten, as a shelf save does.
void BM_FlattenShelfArchive(benchmark::State& state)
{
	std::string buffer((size_t)ShelfArchive().FlattenedSize(), '\0');
	for (auto _ : state) {
		BMessage archive = ShelfArchive();
		archive.Flatten(&buffer[0], (ssize_t)buffer.size());
		benchmark::DoNotOptimize(buffer.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)buffer.size());
}
BENCHMARK(BM_FlattenShelfArchive);

void BM_UnflattenShelfArchive(benchmark::State& state)
{
	BMessage archive = ShelfArchive();
	std::string buffer((size_t)archive.FlattenedSize(), '\0');
	archive.Flatten(&buffer[0], (ssize_t)buffer.size());
	BMessage back;
	for (auto _ : state) {
		back.Unflatten(buffer.data(), (ssize_t)buffer.size());
		benchmark::DoNotOptimize(&back);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)buffer.size());
}
BENCHMARK(BM_UnflattenShelfArchive);

// Peer: copying the flattened bytes, the least any format can cost.
void BM_PeerCopyShelfBytes(benchmark::State& state)
{
	BMessage archive = ShelfArchive();
	std::string source((size_t)archive.FlattenedSize(), 'x');
	std::string target(source.size(), '\0');
	for (auto _ : state) {
		memcpy(&target[0], source.data(), source.size());
		benchmark::DoNotOptimize(target.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)source.size());
}
BENCHMARK(BM_PeerCopyShelfBytes);

class Answerer : public BLooper {
public:
	Answerer() : BLooper("answerer") {}
	void MessageReceived(BMessage* message) override { message->SendReply('ANSR'); }
};

void BM_MessengerRoundTrip(benchmark::State& state)
{
	Answerer* looper = new Answerer;
	looper->Run();
	BMessenger messenger(looper);
	BMessage question('QUES');
	question.AddString("be:url", "file:///tmp/OrvetTempHTML (0)");
	BMessage reply;
	for (auto _ : state)
		messenger.SendMessage(&question, &reply);
	looper->Lock();
	looper->Quit();
}
BENCHMARK(BM_MessengerRoundTrip)->UseRealTime();

// Peer: two threads handing a turn back and forth through a condition
// variable, the bare cost of waking another thread and being woken.
void BM_PeerConditionPingPong(benchmark::State& state)
{
	std::mutex mutex;
	std::condition_variable changed;
	int turn = 0; // 1: the other thread's turn
	bool stop = false;
	std::thread other([&] {
		std::unique_lock<std::mutex> guard(mutex);
		for (;;) {
			changed.wait(guard, [&] { return turn == 1 || stop; });
			if (stop)
				return;
			turn = 0;
			changed.notify_all();
		}
	});
	for (auto _ : state) {
		std::unique_lock<std::mutex> guard(mutex);
		turn = 1;
		changed.notify_all();
		changed.wait(guard, [&] { return turn == 0; });
	}
	{
		std::lock_guard<std::mutex> guard(mutex);
		stop = true;
		changed.notify_all();
	}
	other.join();
}
BENCHMARK(BM_PeerConditionPingPong)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
