// Putting a window's frame on the screen: a whole 1920 x 1200 frame sent to
// an X server (Xvfb, started here on a free display) and shown there, against
// its peer, a plain memcpy of the same bytes. The ratio is what the screen
// costs over the copy floor: the window's round trip, the conversion to the
// screen's pixel format and the shared-memory image put on the server.
// Without Xvfb the screen benchmark reports an error and the peer still runs.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <View.h>
#include <Window.h>
#include <kit/Observe.h>

#include "x_server.h"

namespace {

const int kWidth = 1920;
const int kHeight = 1200;

testenv::XServer* sServer = NULL;
std::string sServerProblem;

void BM_PutFrameOnScreen(benchmark::State& state)
{
	if (sServer == NULL) {
		state.SkipWithError(sServerProblem.c_str());
		return;
	}
	BWindow* window = new BWindow(BRect(0, 0, kWidth - 1, kHeight - 1), "bench frame",
		B_BORDERED_WINDOW, 0);
	BView* view = new BView(BRect(0, 0, kWidth - 1, kHeight - 1), "page", B_FOLLOW_ALL,
		B_WILL_DRAW);
	view->SetViewColor(250, 245, 230);
	window->AddChild(view);
	window->Show();
	if (kit_window_flush_screen(window, true) != B_OK) {
		state.SkipWithError("the window is not on the screen");
		window->Lock();
		window->Quit();
		return;
	}
	for (auto _ : state) {
		if (kit_window_flush_screen(window, true) != B_OK)
			state.SkipWithError("the frame did not reach the screen");
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)kWidth * kHeight * 4);
	window->Lock();
	window->Quit();
}
BENCHMARK(BM_PutFrameOnScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Peer: the same bytes copied from one buffer to another.
void BM_PeerMemcpyFrame(benchmark::State& state)
{
	std::vector<uint8_t> from((size_t)kWidth * kHeight * 4, 0x5a);
	std::vector<uint8_t> to(from.size());
	for (auto _ : state) {
		memcpy(to.data(), from.data(), from.size());
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)from.size());
}
BENCHMARK(BM_PeerMemcpyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 2;
	// Windows of this program go to its own X server only.
	unsetenv("WAYLAND_DISPLAY");
	char logPattern[] = "/tmp/bench-display-xvfb.XXXXXX";
	int logFd = mkstemp(logPattern);
	if (logFd >= 0)
		close(logFd);
	testenv::XServer server;
	if (server.Start(kWidth, kHeight, logPattern, &sServerProblem))
		sServer = &server;
	else
		unsetenv("DISPLAY");
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	unlink(logPattern);
	return 0;
}
