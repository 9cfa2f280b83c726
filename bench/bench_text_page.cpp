// Plain text mail made a page, against the MIME library's own converter: the
// host's text page (flowed lines, quote bars, links, escaping) and GMime's
// HTML filter (line breaks, links, citations marked) on the same generated
// mail of 1 MiB, and the host's page on text a hostile sender writes.
#include <benchmark/benchmark.h>

#include <gmime/gmime.h>

#include <string>

#include "host/text_page.h"
#include "bench/mail_corpus.h"

namespace {

const std::string& Mail()
{
	static const std::string mail = corpus::MailBody(1 << 20);
	return mail;
}

void TextPage(benchmark::State& state)
{
	const std::string& mail = Mail();
	for (auto _ : state) {
		std::string html = textpage::fragment(mail.data(), mail.size(), textpage::Flowed());
		benchmark::DoNotOptimize(html.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)mail.size());
}
BENCHMARK(TextPage)->Unit(benchmark::kMillisecond);

void GMimeHtmlFilter(benchmark::State& state)
{
	g_mime_init();
	const std::string& mail = Mail();
	for (auto _ : state) {
		GMimeStream* memory = g_mime_stream_mem_new();
		GMimeStream* filtered = g_mime_stream_filter_new(memory);
		GMimeFilter* filter = g_mime_filter_html_new(GMIME_FILTER_HTML_CONVERT_NL
				| GMIME_FILTER_HTML_CONVERT_SPACES | GMIME_FILTER_HTML_CONVERT_URLS
				| GMIME_FILTER_HTML_CONVERT_ADDRESSES | GMIME_FILTER_HTML_MARK_CITATION,
			0x729fcf);
		g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), filter);
		g_mime_stream_write(filtered, mail.data(), mail.size());
		g_mime_stream_flush(filtered);
		benchmark::DoNotOptimize(g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory)));
		g_object_unref(filter);
		g_object_unref(filtered);
		g_object_unref(memory);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)mail.size());
}
BENCHMARK(GMimeHtmlFilter)->Unit(benchmark::kMillisecond);

// A line of a link and a long run of closing brackets, and of quote marks:
// the host's page must stay linear in them.
void TextPageHostile(benchmark::State& state)
{
	std::string text = "see http://x.example/" + std::string(1 << 19, ')') + "\n"
		+ std::string(1 << 19, '>') + " deep\n";
	for (auto _ : state) {
		std::string html = textpage::fragment(text.data(), text.size(), textpage::Flowed());
		benchmark::DoNotOptimize(html.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(TextPageHostile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
