// The view's road for a part: constructing a view (which writes the part to
// its content file) and destroying it (which removes the file), against
// writing and removing the same bytes with open/write/unlink. The second
// argument takes that many content-file numbers first, so that the cost of
// the probe for a free number is on record.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "htmlview/HTMLView.h"

namespace {

const char* kContentPrefix = "/tmp/OrvetTempHTML (";

// Takes the first `count` free content numbers and gives them back at the
// end; names that already exist belong to someone else and are left alone.
class TakenNumbers {
public:
	explicit TakenNumbers(int count)
	{
		for (int number = 0; (int)fPaths.size() < count; number++) {
			std::string path = kContentPrefix + std::to_string(number) + ")";
			int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
			if (fd >= 0) {
				close(fd);
				fPaths.push_back(path);
			}
		}
	}
	~TakenNumbers()
	{
		for (const std::string& path : fPaths)
			unlink(path.c_str());
	}

private:
	std::vector<std::string> fPaths;
};

std::string Part(size_t size)
{
	std::string part = "<html><body><!--";
	part.append(size - part.size() - 17, 'x');
	part += "--></body></html>";
	return part;
}

void BM_ViewForPart(benchmark::State& state)
{
	std::string part = Part((size_t)state.range(0));
	TakenNumbers taken((int)state.range(1));
	for (auto _ : state) {
		HTMLView* view = new HTMLView((void*)part.data(), "part.html", (int32)part.size(), "", "",
			BRect(0, 0, 400, 300), "view", B_FOLLOW_ALL, B_WILL_DRAW);
		delete view;
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)part.size());
}
BENCHMARK(BM_ViewForPart)->Args({1 << 20, 0})->Args({1 << 20, 1000})->UseRealTime();

// Peer: the same bytes written to a fresh private file and removed.
void BM_PeerWriteAndUnlink(benchmark::State& state)
{
	std::string part = Part((size_t)state.range(0));
	std::string path = "/tmp/bench-htmlview-peer-" + std::to_string(getpid());
	for (auto _ : state) {
		int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
		if (fd < 0 || write(fd, part.data(), part.size()) != (ssize_t)part.size()) {
			state.SkipWithError("cannot write the peer's file");
			break;
		}
		close(fd);
		unlink(path.c_str());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)part.size());
}
BENCHMARK(BM_PeerWriteAndUnlink)->Args({1 << 20, 0})->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
	// The view keeps its shelf state in the settings folder: a private one.
	char settings[] = "/tmp/bench-htmlview-XXXXXX";
	if (mkdtemp(settings) == NULL) {
		perror("mkdtemp");
		return 1;
	}
	setenv("B_USER_SETTINGS_DIRECTORY", settings, 1);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	std::string command = std::string("rm -rf '") + settings + "'";
	return system(command.c_str()) == 0 ? 0 : 1;
}
