// Throughput of the reply reformatting and of the address splitting.
//
// Run alone it measures in-process; scripts/bench-mailtext also has it write
// the same generated inputs to files and compares the mailtext tool with
// fold, fmt and Python's email.utils on them.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/mail_corpus.h"
#include "utils/address.h"
#include "utils/reformat.h"

namespace {

const size_t kBodySize = 16u << 20;
const size_t kAddressLines = 1000000;

const std::string& Body()
{
	static const std::string body = corpus::MailBody(kBodySize);
	return body;
}

// The joined body, as the wrap sees it inside a reply.
std::string JoinedBody(size_t size)
{
	std::string body = corpus::MailBody(size);
	int32 length = static_cast<int32>(body.size());
	char* joined = utils_rm_single_returns(body.data(), &length);
	std::string result(joined, static_cast<size_t>(length));
	free(joined);
	return result;
}

void BM_WrapAndQuote(benchmark::State& state)
{
	const std::string& body = Body();
	for (auto _ : state) {
		int32 length = static_cast<int32>(body.size());
		char* reply = utils_wrap_and_quote(body.data(), &length, true);
		benchmark::DoNotOptimize(reply);
		free(reply);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_WrapAndQuote)->Unit(benchmark::kMillisecond);

void BM_Join(benchmark::State& state)
{
	const std::string& body = Body();
	for (auto _ : state) {
		int32 length = static_cast<int32>(body.size());
		char* out = utils_rm_single_returns(body.data(), &length);
		benchmark::DoNotOptimize(out);
		free(out);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Join)->Unit(benchmark::kMillisecond);

void BM_Quote(benchmark::State& state)
{
	const std::string& body = Body();
	for (auto _ : state) {
		int32 length = static_cast<int32>(body.size());
		char* out = utils_quote(body.data(), &length);
		benchmark::DoNotOptimize(out);
		free(out);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Quote)->Unit(benchmark::kMillisecond);

// The wrap at 1, 4 and 16 MiB: the time per byte stays the same.
void BM_Wrap(benchmark::State& state)
{
	const std::string text = JoinedBody(static_cast<size_t>(state.range(0)));
	for (auto _ : state) {
		int32 length = static_cast<int32>(text.size());
		char* out = utils_wrap(text.data(), &length, 40, 73);
		benchmark::DoNotOptimize(out);
		free(out);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
	state.SetComplexityN(static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Wrap)
	->Arg(1 << 20)
	->Arg(4 << 20)
	->Arg(16 << 20)
	->Complexity(benchmark::oN)
	->Unit(benchmark::kMillisecond);

void BM_SplitAddress(benchmark::State& state)
{
	static const std::vector<std::string> lines = corpus::AddressLines(kAddressLines);
	char name[1024];
	char address[1024];
	for (auto _ : state) {
		for (const std::string& line : lines) {
			utils_splitaddr(name, sizeof(name), address, sizeof(address), line.c_str());
			benchmark::DoNotOptimize(name[0]);
			benchmark::DoNotOptimize(address[0]);
		}
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_SplitAddress)->Unit(benchmark::kMillisecond);

bool WriteFile(const char* path, const std::string& bytes)
{
	FILE* file = fopen(path, "wb");
	if (file == NULL)
		return false;
	bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	return fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
	// Input files for the comparison with other programs.
	if ((argc == 3 || argc == 4) && strcmp(argv[1], "--write-body") == 0) {
		// An optional size in MiB; the default is the in-process body.
		size_t size = argc == 4 ? strtoul(argv[3], NULL, 10) << 20 : kBodySize;
		if (size == 0 || !WriteFile(argv[2], size == kBodySize ? Body() : corpus::MailBody(size))) {
			perror(argv[2]);
			return 1;
		}
		return 0;
	}
	if (argc == 3 && strcmp(argv[1], "--write-addresses") == 0) {
		std::string text;
		for (const std::string& line : corpus::AddressLines(kAddressLines))
			text += line + "\n";
		if (!WriteFile(argv[2], text)) {
			perror(argv[2]);
			return 1;
		}
		return 0;
	}
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
