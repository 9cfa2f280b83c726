// The four reformatting functions on any bytes and widths, checked against
// the plain byte-at-a-time model and the line width rule.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tests/reformat_model.h"
#include "utils/reformat.h"

namespace {

std::string Take(char* out, int32 length)
{
	if (out == NULL)
		abort();
	std::string text(out, static_cast<size_t>(length));
	free(out);
	return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	// Two bytes choose the widths, including bad ones.
	int32 min = static_cast<int32>(data[0] % 70) - 2;
	int32 max = static_cast<int32>(data[1] % 80) - 2;
	std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
	int32 length = static_cast<int32>(input.size());

	// Exact-size copies, so that a read past the text is seen.
	char* exact = static_cast<char*>(malloc(input.size() + 1));
	memcpy(exact, input.data(), input.size());

	int32 wrapLength = length;
	char* wrapped = utils_wrap(exact, &wrapLength, min, max);
	bool badWidths = max < min || max <= 0 || min < 0;
	if (badWidths) {
		if (wrapped != NULL || wrapLength != length)
			abort();
	} else {
		std::string text = Take(wrapped, wrapLength);
		if (text != model::Wrap(input, min, max))
			abort();
		size_t column = 0;
		for (char c : text) {
			if (c == '\n' || c == '\r')
				column = 0;
			else if (++column > static_cast<size_t>(max))
				abort();
		}
	}

	int32 joinLength = length;
	if (Take(utils_rm_single_returns(exact, &joinLength), joinLength) != model::Join(input))
		abort();
	int32 quoteLength = length;
	if (Take(utils_quote(exact, &quoteLength), quoteLength) != model::Quote(input))
		abort();
	int32 replyLength = length;
	if (Take(utils_wrap_and_quote(exact, &replyLength, true), replyLength)
		!= model::Quote(model::Wrap(model::Join(input), 40, 73)))
		abort();
	replyLength = length;
	if (Take(utils_wrap_and_quote(exact, &replyLength, false), replyLength) != model::Quote(input))
		abort();
	free(exact);

	// The reply works through long texts a stretch at a time: repeated
	// until it spans several stretches, the input must still give the three
	// steps' text.
	if ((data[1] & 0x80) != 0 && !input.empty()) {
		std::string text;
		while (text.size() < 150000)
			text += input;
		int32 textLength = static_cast<int32>(text.size());
		if (Take(utils_wrap_and_quote(text.data(), &textLength, true), textLength)
			!= model::Quote(model::Wrap(model::Join(text), 40, 73)))
			abort();
	}
	return 0;
}
