// Arbitrary bytes as the text of a plain text part and of a calendar: the
// markup made of them must be well formed (only the converters' own tags,
// balanced, quoted attributes, valid UTF-8, no raw control character) and
// bounded in size by the text's.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/calendar.h"
#include "host/charset.h"
#include "host/text_page.h"

namespace {

const char* const kTags[] = {"div", "blockquote", "a", "b", "wbr"};

void check(const std::string& html, size_t inputLength)
{
	if (html.size() > 256 * inputLength + 4096)
		abort();
	if (!charset::is_utf8(html.data(), html.size()))
		abort();
	std::vector<std::string> open;
	for (size_t i = 0; i < html.size(); i++) {
		unsigned char c = html[i];
		if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f)
			abort();
		if (c == '>' || c == '"')
			abort(); // outside a tag, only as a reference
		if (c != '<')
			continue;
		size_t end = html.find('>', i);
		if (end == std::string::npos)
			abort();
		std::string tag = html.substr(i + 1, end - i - 1);
		bool closing = !tag.empty() && tag[0] == '/';
		std::string name = tag.substr(closing, tag.find_first_of(" ", closing) - closing);
		bool known = false;
		for (const char* kTag : kTags)
			known = known || name == kTag;
		if (!known)
			abort();
		// An attribute's value is quoted and holds no quote or bracket.
		size_t quotes = 0;
		for (char t : tag) {
			if (t == '"')
				quotes++;
			if (t == '<')
				abort();
		}
		if (quotes % 2 != 0)
			abort();
		if (closing) {
			if (open.empty() || open.back() != name)
				abort();
			open.pop_back();
		} else if (name != "wbr")
			open.push_back(name);
		if (open.size() > textpage::kMaxQuoteLevel + 8u)
			abort();
		i = end;
	}
	if (!open.empty())
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	textpage::Flowed flowed;
	flowed.flowed = (data[0] & 1) != 0;
	flowed.delSp = (data[0] & 2) != 0;
	const char* text = (const char*)data + 1;
	size_t length = size - 1;
	check(textpage::fragment(text, length, flowed), length);
	check(calendar::block(text, length), length);
	charset::to_utf8(text, length, (data[0] & 4) != 0 ? "iso-2022-jp" : "shift_jis");
	return 0;
}
