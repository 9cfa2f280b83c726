// Arbitrary bytes as a mail file that the host reads: GMime parses what it
// can, the walk picks the HTML part, and nothing may crash, overrun or leak.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "host/mail_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::vector<char> bytes(data, data + size);
	mailfile::looks_like_message(bytes.data(), bytes.size());
	mailfile::Headers headers;
	mailfile::Part part;
	bool found = false;
	auto accept = [](const std::string& type) { return type.compare(0, 9, "text/html") == 0; };
	mailfile::read_message("fuzz", "input", bytes, accept, &headers, &part, &found);
	if (found && part.type.compare(0, 9, "text/html") != 0)
		abort();
	return 0;
}
