// Layout time of the browser stand-in's page against the page's size: a
// table-heavy page (headings, paragraphs, links and tables of rows, as
// newsletters and reports are) from 64 KiB to 16 MiB, laid out by the page
// view as shipped (bounded work: past the bound the time stops growing),
// and by the engine on the whole page with the bound lifted, whose time per
// byte shows how the engine itself grows. scripts/bench-page runs this
// beside the end-to-end comparison with chromium-headless-shell and w3m.
// Also: bench_page --write-page FILE KIB writes the page of that size.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "browser/PageView.h"

namespace {

std::string table_page(size_t bytes)
{
	std::string page = "<html><head><style>td.n { text-align: right; color: #333 }"
					   "h2 { color: #2b5d3b }</style></head><body>";
	for (int section = 0; page.size() < bytes; section++) {
		page += "<h2>Section " + std::to_string(section)
			+ "</h2><p>Paragraph text with "
			  "<a href=\"#s\">a link</a> and enough words to wrap around the line.</p>"
			  "<table border=1 cellpadding=3>";
		for (int row = 0; row < 20; row++) {
			page += "<tr><td>Row " + std::to_string(row) + " item</td><td class=n><b>"
				+ std::to_string(row * 7 + section) + "</b> units</td><td>note</td></tr>";
		}
		page += "</table>";
	}
	return page + "</body></html>";
}

void layout(benchmark::State& state, uint64 maxWork, uint64 maxTreeBytes)
{
	std::string page = table_page((size_t)state.range(0) << 10);
	kit::PageView view(BRect(0, 0, 799, 599), "HTMLAreaView");
	for (auto _ : state) {
		view.SetPage(page.data(), page.size(), maxWork, maxTreeBytes);
		benchmark::DoNotOptimize(view.PageHeight());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * page.size());
	state.counters["cut"] = view.Limit() != kit::PageBudget::kWhole;
	state.counters["height"] = view.PageHeight();
}

void BM_PageLayout(benchmark::State& state)
{
	layout(state, kit::PageBudget::kMaxWork, kit::PageBudget::kMaxTreeBytes);
}

void BM_EngineLayoutWholePage(benchmark::State& state)
{
	layout(state, ~(uint64)0, ~(uint64)0);
}

} // namespace

BENCHMARK(BM_PageLayout)->RangeMultiplier(4)->Range(64, 16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLayoutWholePage)
	->RangeMultiplier(4)
	->Range(64, 16384)
	->Unit(benchmark::kMillisecond)
	->Iterations(1);

int main(int argc, char** argv)
{
	if (argc == 4 && strcmp(argv[1], "--write-page") == 0) {
		std::string page = table_page((size_t)atol(argv[3]) << 10);
		FILE* file = fopen(argv[2], "wb");
		if (file == NULL || fwrite(page.data(), 1, page.size(), file) != page.size()
			|| fclose(file) != 0) {
			fprintf(stderr, "bench_page: cannot write %s\n", argv[2]);
			return 1;
		}
		return 0;
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	return 0;
}
