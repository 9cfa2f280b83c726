// The screen, against named peers, on an X server of its own (Xvfb, started
// here on a free display):
// - putting a whole 1920 x 1200 frame on the screen, against a plain memcpy
//   of the same bytes: what the screen costs over the copy floor (the
//   window's round trip, the conversion to the screen's pixel order, the
//   shared-memory image put on the server);
// - the mail host's start to its first frame of a page on the screen,
//   against chromium-headless-shell --screenshot of the same page at the
//   same size (its start, layout, paint and picture).
// Without Xvfb the screen benchmarks report an error and the peers still run.
// Every program run here keeps its settings in a temporary tree.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <View.h>
#include <Window.h>
#include <kit/Observe.h>

#include "tests/support/x_server.h"

namespace {

const int kWidth = 1920;
const int kHeight = 1200;
const char* kPageSize = "800x600";

testenv::XServer* sServer = NULL;
std::string sServerProblem;
std::string sWork; // the temporary tree
std::string sPage = KIT_SOURCE_DIR "/examples/message.html";
testenv::Picture sPagePicture; // the page as the host shows it, from --png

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

// From the host's start until its window shows the page as --png pictures
// it; the window is closed afterwards, outside the time.
void BM_HostStartToFirstFrame(benchmark::State& state)
{
	if (sServer == NULL || sPagePicture.rgb.empty()) {
		state.SkipWithError(sServer == NULL ? sServerProblem.c_str() : "no picture of the page");
		return;
	}
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		pid_t host = testenv::Spawn({KIT_BUILD_DIR "/mailhost", "--size", kPageSize, sPage},
			"/dev/null");
		unsigned long id = 0;
		testenv::Picture shot;
		auto end = start + std::chrono::seconds(20);
		while (std::chrono::steady_clock::now() < end) {
			if (id == 0)
				id = sServer->FindWindow("message.html", 0);
			if (id != 0 && sServer->Capture(id, &shot) && shot.width == sPagePicture.width
				&& shot.rgb == sPagePicture.rgb)
				break;
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
		auto shown = std::chrono::steady_clock::now();
		if (shot.rgb != sPagePicture.rgb)
			state.SkipWithError("the page did not show");
		state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
		if (id != 0)
			sServer->RequestClose(id);
		if (testenv::Finish(host) != 0)
			state.SkipWithError("the host failed");
	}
}
BENCHMARK(BM_HostStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer: headless Chromium's picture of the same page at the same size, from
// its start to its end.
void BM_PeerChromiumScreenshot(benchmark::State& state)
{
	std::string picture = sWork + "/chromium.png";
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		pid_t chromium = testenv::Spawn(
			{"chromium-headless-shell", "--no-sandbox", "--user-data-dir=" + sWork + "/chromium",
				"--screenshot=" + picture, "--window-size=800,600", "file://" + sPage},
			"/dev/null");
		int status = testenv::Finish(chromium);
		state.SetIterationTime(
			std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		if (status != 0) {
			state.SkipWithError("chromium-headless-shell failed (is it installed?)");
			break;
		}
	}
}
BENCHMARK(BM_PeerChromiumScreenshot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A tree of its own for the programs' settings, homes and pictures.
bool make_work_tree()
{
	char pattern[] = "/tmp/bench-display.XXXXXX";
	if (mkdtemp(pattern) == NULL)
		return false;
	sWork = pattern;
	for (const char* folder : {"/settings", "/common", "/home", "/run"})
		mkdir((sWork + folder).c_str(), 0700);
	setenv("HOME", (sWork + "/home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (sWork + "/home/.config").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (sWork + "/run").c_str(), 1);
	setenv("B_USER_SETTINGS_DIRECTORY", (sWork + "/settings").c_str(), 1);
	setenv("B_COMMON_SETTINGS_DIRECTORY", (sWork + "/common").c_str(), 1);
	// No session bus here: neither program waits for one to start.
	setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 2;
	if (!make_work_tree()) {
		fprintf(stderr, "bench_display: no temporary tree\n");
		return 1;
	}
	// Windows of this program and of those it starts go to its own X
	// server only.
	unsetenv("WAYLAND_DISPLAY");
	testenv::XServer server;
	if (server.Start(kWidth, kHeight, sWork + "/xvfb.log", &sServerProblem)) {
		sServer = &server;
		std::string png = sWork + "/page.png";
		pid_t host = testenv::Spawn({KIT_BUILD_DIR "/mailhost", "--size", kPageSize, "--resize",
										kPageSize, "--png", png, sPage},
			"/dev/null");
		if (testenv::Finish(host) != 0 || !sPagePicture.ReadPng(png))
			sPagePicture = testenv::Picture();
	} else
		unsetenv("DISPLAY");
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	std::string remove = "rm -rf '" + sWork + "'";
	return system(remove.c_str()) == 0 ? 0 : 1;
}
