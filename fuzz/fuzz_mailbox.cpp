// Arbitrary bytes as an mbox file: the splitter's messages lie inside the
// bytes, in order and apart, each unescapes to no more than its own bytes,
// each one's listing line is one line, and the bytes fed in pieces split
// alike; nothing may crash, overrun or leak.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/mailbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const char* bytes = (const char*)data;
	std::vector<mailbox::Span> spans = mailbox::split_mbox(bytes, size);
	size_t end = 0;
	std::vector<char> message;
	for (const mailbox::Span& span : spans) {
		if (span.offset < end || span.offset > size || span.length > size - span.offset)
			abort();
		end = span.offset + span.length;
		mailbox::unescape_from_lines(bytes + span.offset, span.length, &message);
		if (message.size() > span.length)
			abort();
		std::string line = mailbox::list_line(1, message.data(), message.size());
		if (line.empty() || line.find('\n') != line.size() - 1)
			abort();
	}
	if (size >= 5 && memcmp(bytes, "From ", 5) == 0 && spans.empty())
		abort();
	// Fed in pieces, as a file is read, the splitting is the same.
	mailbox::MboxSplitter splitter;
	size_t piece = size > 0 ? (unsigned char)bytes[0] % 97 + 1 : 1;
	for (size_t at = 0; at < size; at += piece)
		splitter.Feed(bytes + at, std::min(piece, size - at));
	std::vector<mailbox::Span> pieces = splitter.Finish();
	if (pieces.size() != spans.size())
		abort();
	for (size_t i = 0; i < spans.size(); i++) {
		if (pieces[i].offset != spans[i].offset || pieces[i].length != spans[i].length)
			abort();
	}
	return 0;
}
