// mailtext: the library's mail text functions on the command line.
//
// The body is read from standard input and the result written to standard
// output. Large bodies are streamed: the text is cut at places where each
// function starts afresh (after a line break, or after a blank line for the
// join), each piece is reshaped on its own, and the pieces together are what
// the whole body would have given.
#include <errno.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "cli/tool_io.h"
#include "utils/address.h"
#include "utils/reformat.h"

namespace {

const char* kName = "mailtext";
// The most of the input reshaped at once: a line, or for the join and the
// reply a paragraph, since each starts afresh only after one.
const size_t kPieceLimit = 64u << 20;

void Usage(FILE* to)
{
	fprintf(to,
		"usage: mailtext MODE [ARGUMENTS]\n"
		"Reshapes a mail body read from standard input and writes it to standard output.\n"
		"\n"
		"  --join                    join the lines of each paragraph\n"
		"  --wrap MIN MAX            break lines at MAX bytes, at a blank beyond column MIN\n"
		"  --quote                   put '>' in front of every line\n"
		"  --reply [--no-wrap]       join, wrap to 73 bytes (min 40) and quote, as a reply;\n"
		"                            with --no-wrap only quote\n"
		"  --split-address LINE      print the name, then the address, of an address line\n"
		"  --make-address NAME ADDR  print the address line \"NAME <ADDR>\"\n"
		"  --help                    show this text\n"
		"  --version                 show the version\n"
		"\n"
		"A line (for --join and --reply a paragraph) holds at most %s.\n"
		"Exit status: 0 on success, 1 when input or output fails, 2 for bad arguments.\n",
		toolio::size_text(kPieceLimit).c_str());
}

int UsageError(const char* message, const char* detail = NULL)
{
	return toolio::usage_error(kName,
		detail != NULL ? std::string(message) + ": " + detail : message);
}

bool ParseWidth(const char* text, int32* value)
{
	errno = 0;
	char* end = NULL;
	long long parsed = strtoll(text, &end, 10);
	if (errno != 0 || end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
		return false;
	*value = static_cast<int32>(parsed);
	return true;
}

bool WriteAll(const char* bytes, size_t size)
{
	while (size > 0) {
		ssize_t written = write(STDOUT_FILENO, bytes, size);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		bytes += written;
		size -= static_cast<size_t>(written);
	}
	return true;
}

enum Mode { kJoin, kWrap, kQuote, kReply };

struct Job {
	Mode mode;
	int32 min;
	int32 max;
};

// End of the longest prefix of text[0, size) that the mode can reshape
// apart from what follows; 0 when there is none. Only line feeds from `from`
// on are looked at: those in front were looked at before.
size_t CutPoint(const Job& job, const char* text, size_t from, size_t size)
{
	bool afterPair = job.mode == kJoin || job.mode == kReply;
	for (size_t lf = size; lf-- > from;) {
		if (text[lf] != '\n')
			continue;
		// Every line break starts the wrap's count and the quote afresh.
		if (!afterPair)
			return lf + 1;
		// The join takes line feeds in pairs from the first of a run; after
		// a non-LF byte and exactly such a pair it starts afresh. Its output
		// then ends in a blank line, after which the wrap and the quote of a
		// reply start afresh too.
		if (lf >= 2 && text[lf - 1] == '\n' && text[lf - 2] != '\n')
			return lf + 1;
	}
	return 0;
}

char* Reshape(const Job& job, const char* text, int32* length)
{
	switch (job.mode) {
	case kJoin:
		return utils_rm_single_returns(text, length);
	case kWrap:
		return utils_wrap(text, length, job.min, job.max);
	case kQuote:
		return utils_quote(text, length);
	case kReply:
		return utils_wrap_and_quote(text, length, true);
	}
	return NULL;
}

bool ReshapePiece(const Job& job, const char* text, size_t size)
{
	int32 length = static_cast<int32>(size);
	char* out = Reshape(job, text, &length);
	if (out == NULL) {
		fprintf(stderr, "%s: out of memory\n", kName);
		return false;
	}
	bool written = WriteAll(out, static_cast<size_t>(length));
	free(out);
	if (!written)
		fprintf(stderr, "%s: cannot write the output: %s\n", kName, strerror(errno));
	return written;
}

int RunBody(const Job& job)
{
	// Pieces stay small: the wrap grows its result a few bytes at a time,
	// which costs a copy of the piece wherever the allocator cannot grow in
	// place.
	const size_t kBlock = 256u << 10;
	// Every piece's result is a fresh block of about the piece's size: keep
	// freed blocks in the heap for the next piece rather than mapping and
	// faulting in new pages for each one.
	mallopt(M_MMAP_THRESHOLD, 64 << 20);
	mallopt(M_TRIM_THRESHOLD, 128 << 20);
	size_t capacity = kBlock;
	size_t filled = 0;
	char* buffer = static_cast<char*>(malloc(capacity));
	if (buffer == NULL) {
		fprintf(stderr, "%s: out of memory\n", kName);
		return 1;
	}
	bool reshapedAny = false;
	size_t searched = 0; // no cut point lies in front of this
	int status = 0;
	for (;;) {
		if (capacity - filled < kBlock / 2) {
			// No cut point within the buffer: the piece grows until one comes.
			if (capacity * 2 > kPieceLimit) {
				bool paragraphs = job.mode == kJoin || job.mode == kReply;
				fprintf(stderr, "%s: cannot read standard input: a %s of more than %s\n", kName,
					paragraphs ? "paragraph" : "line", toolio::size_text(kPieceLimit).c_str());
				status = 1;
				break;
			}
			char* grown = static_cast<char*>(realloc(buffer, capacity * 2));
			if (grown == NULL) {
				fprintf(stderr, "%s: out of memory\n", kName);
				status = 1;
				break;
			}
			buffer = grown;
			capacity *= 2;
		}
		ssize_t got = read(STDIN_FILENO, buffer + filled, capacity - filled);
		if (got < 0) {
			if (errno == EINTR)
				continue;
			fprintf(stderr, "%s: cannot read the input: %s\n", kName, strerror(errno));
			status = 1;
			break;
		}
		if (got == 0) {
			// The rest; an empty rest after earlier pieces adds nothing (the
			// quote would add a mark of its own).
			if ((filled > 0 || !reshapedAny) && !ReshapePiece(job, buffer, filled))
				status = 1;
			break;
		}
		filled += static_cast<size_t>(got);
		if (filled < kBlock)
			continue;
		size_t cut = CutPoint(job, buffer, searched, filled);
		if (cut == 0) {
			searched = filled;
			continue;
		}
		if (!ReshapePiece(job, buffer, cut)) {
			status = 1;
			break;
		}
		reshapedAny = true;
		memmove(buffer, buffer + cut, filled - cut);
		filled -= cut;
		// What is left was searched: the cut was the last one.
		searched = filled;
	}
	free(buffer);
	return status;
}

int SplitAddress(const char* line)
{
	size_t size = strlen(line) + 1;
	std::string name(size < 1024 ? 1024 : size, '\0');
	std::string address(size, '\0');
	utils_splitaddr(&name[0], name.size(), &address[0], address.size(), line);
	printf("%s\n%s\n", name.c_str(), address.c_str());
	return 0;
}

int MakeAddress(const char* name, const char* address)
{
	std::string line(strlen(name) + strlen(address) + 6, '\0');
	utils_makeaddr(&line[0], name, address);
	printf("%s\n", line.c_str());
	return 0;
}

int Run(int argc, char** argv)
{
	if (argc < 2)
		return UsageError("no mode given");
	std::string mode = argv[1];
	int extra = argc - 2;
	Job job = {kJoin, 0, 0};

	if (toolio::answer_help_or_version(kName, mode, Usage)) {
		return 0;
	} else if (mode == "--split-address") {
		if (extra != 1)
			return UsageError("--split-address takes one address line");
		return SplitAddress(argv[2]);
	} else if (mode == "--make-address") {
		if (extra != 2)
			return UsageError("--make-address takes a name and an address");
		return MakeAddress(argv[2], argv[3]);
	} else if (mode == "--join" || mode == "--quote") {
		if (extra != 0)
			return UsageError("unexpected argument", argv[2]);
		job.mode = mode == "--join" ? kJoin : kQuote;
	} else if (mode == "--reply") {
		if (extra == 1 && strcmp(argv[2], "--no-wrap") == 0)
			job.mode = kQuote; // a reply without the wrap only quotes
		else if (extra == 0)
			job.mode = kReply;
		else
			return UsageError("unexpected argument", argv[2]);
	} else if (mode == "--wrap") {
		if (extra != 2)
			return UsageError("--wrap takes MIN and MAX");
		if (!ParseWidth(argv[2], &job.min) || !ParseWidth(argv[3], &job.max))
			return UsageError("widths must be whole numbers");
		if (job.max <= 0 || job.min < 0 || job.max < job.min)
			return UsageError("bad widths: need 0 <= MIN <= MAX and MAX > 0");
		job.mode = kWrap;
	} else {
		return UsageError("unknown mode", argv[1]);
	}
	return RunBody(job);
}

} // namespace

int main(int argc, char** argv)
{
	return toolio::finish(kName, Run(argc, argv));
}
