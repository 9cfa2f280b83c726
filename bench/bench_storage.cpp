// The library's file functions against the desktop's and the shell's own
// tools doing the same job: a move into the trash against trash-put
// (trash-cli) and gio trash, an attribute set to the value it holds against
// setfattr, and a 64 MiB read against cat into /dev/null. The tools are
// separate programs, so their figures include starting one: that is what a
// caller who shells out to them pays. Everything happens in a private tree
// whose data home holds the trash; the machine's own trash is never touched.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <Entry.h>
#include <Node.h>

#include "utils/files.h"

extern char** environ;

namespace {

std::string sRoot;

void RemoveTree(const std::string& path)
{
	std::string command = "rm -rf '" + path + "'";
	if (system(command.c_str()) != 0)
		abort();
}

// A private tree for the whole run: the trash, settings and home live in it.
void SetUpTree()
{
	if (!sRoot.empty())
		return;
	char pattern[] = "/tmp/bench-storage.XXXXXX";
	if (mkdtemp(pattern) == NULL)
		abort();
	sRoot = pattern;
	mkdir((sRoot + "/home").c_str(), 0700);
	mkdir((sRoot + "/work").c_str(), 0700);
	setenv("HOME", (sRoot + "/home").c_str(), 1);
	setenv("XDG_DATA_HOME", (sRoot + "/data").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (sRoot + "/config").c_str(), 1);
	unsetenv("B_TRASH_DIRECTORY");
	setenv("B_USER_SETTINGS_DIRECTORY", (sRoot + "/settings").c_str(), 1);
	atexit([] { RemoveTree(sRoot); });
}

void WriteFile(const std::string& path, size_t size)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	std::string block(1 << 20, 'm');
	for (size_t done = 0; done < size; done += block.size()) {
		size_t now = size - done < block.size() ? size - done : block.size();
		if (write(fd, block.data(), now) != (ssize_t)now)
			abort();
	}
	close(fd);
}

// Runs the program with its output to /dev/null; false when it fails or is
// not there.
bool Run(const std::vector<std::string>& arguments)
{
	std::vector<char*> argv;
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(NULL);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t child;
	int error = posix_spawnp(&child, argv[0], &actions, NULL, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (error != 0)
		return false;
	int status = 0;
	return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One fresh small mail per round, under a name of its own so that the trash
// never has to number it; the trash is emptied outside the timing.
template <typename Move> void TrashRounds(benchmark::State& state, const char* tag, Move move)
{
	SetUpTree();
	int64_t round = 0;
	for (auto _ : state) {
		state.PauseTiming();
		std::string path = sRoot + "/work/" + tag + "-" + std::to_string(round++);
		WriteFile(path, 4096);
		if (round % 256 == 0)
			RemoveTree(sRoot + "/data/Trash");
		state.ResumeTiming();
		if (!move(path)) {
			state.SkipWithError("the move failed, or its program is not there");
			break;
		}
	}
}

void BM_MoveToTrash(benchmark::State& state)
{
	TrashRounds(state, "kit", [](const std::string& path) {
		BEntry entry(path.c_str());
		utils_MoveToTrash(&entry);
		return access(path.c_str(), F_OK) != 0;
	});
}
BENCHMARK(BM_MoveToTrash)->Unit(benchmark::kMillisecond);

void BM_TrashPut(benchmark::State& state)
{
	TrashRounds(state, "trash-put", [](const std::string& path) {
		return Run({"trash-put", path});
	});
}
BENCHMARK(BM_TrashPut)->Unit(benchmark::kMillisecond);

void BM_GioTrash(benchmark::State& state)
{
	TrashRounds(state, "gio", [](const std::string& path) { return Run({"gio", "trash", path}); });
}
BENCHMARK(BM_GioTrash)->Unit(benchmark::kMillisecond);

std::string AttributeFile()
{
	SetUpTree();
	std::string path = sRoot + "/work/status-mail";
	WriteFile(path, 0);
	BNode node(path.c_str());
	utils_ChangeAttribute(&node, "MAIL:status", "Read");
	return path;
}

void BM_ChangeAttributeUnchanged(benchmark::State& state)
{
	std::string path = AttributeFile();
	BNode node(path.c_str());
	for (auto _ : state) {
		if (utils_ChangeAttribute(&node, "MAIL:status", "Read") != 0) {
			state.SkipWithError("the value was written");
			break;
		}
	}
}
BENCHMARK(BM_ChangeAttributeUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SetfattrSameValue(benchmark::State& state)
{
	std::string path = AttributeFile();
	for (auto _ : state) {
		if (!Run({"setfattr", "-n", "user.MAIL:status", "-v", "Read", path})) {
			state.SkipWithError("setfattr failed");
			break;
		}
	}
}
BENCHMARK(BM_SetfattrSameValue)->Unit(benchmark::kMicrosecond);

const size_t kReadSize = 64 << 20;

std::string ReadFile64()
{
	SetUpTree();
	std::string path = sRoot + "/work/64MiB";
	if (access(path.c_str(), F_OK) != 0)
		WriteFile(path, kReadSize);
	return path;
}

void BM_ReadFile64MiB(benchmark::State& state)
{
	std::string path = ReadFile64();
	for (auto _ : state) {
		int32 length = 0;
		char* bytes = utils_ReadFile(path.c_str(), &length, 0);
		benchmark::DoNotOptimize(bytes);
		if (bytes == NULL || (size_t)length != kReadSize) {
			state.SkipWithError("short read");
			break;
		}
		free(bytes);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)kReadSize);
}
BENCHMARK(BM_ReadFile64MiB)->Unit(benchmark::kMillisecond);

void BM_Cat64MiBToDevNull(benchmark::State& state)
{
	std::string path = ReadFile64();
	for (auto _ : state) {
		if (!Run({"cat", path})) {
			state.SkipWithError("cat failed");
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)kReadSize);
}
BENCHMARK(BM_Cat64MiBToDevNull)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
