// The quote-aware search and the other string helpers on any bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "utils/string_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	char wanted = static_cast<char>(data[0]);
	size_t length = size - 1;
	// An exact-size, terminated copy: a read past the terminator is seen.
	char* text = static_cast<char*>(malloc(length + 1));
	memcpy(text, data + 1, length);
	text[length] = '\0';
	size_t stringLength = strlen(text);

	const char* found = utils_strchr_quote(text, wanted);
	if (found != NULL) {
		if (found < text || found >= text + stringLength || *found != wanted)
			abort();
		// Nothing in front of the match may be the wanted byte outside
		// quotes: searching the prefix alone finds nothing.
		std::string prefix(text, static_cast<size_t>(found - text));
		if (utils_strchr_quote(prefix.c_str(), wanted) != NULL)
			abort();
	}

	utils_HasMultiByteChars(text, static_cast<int32>(length));
	utils_HasMultiByteChars(text, -1);

	// The trims use the first few bytes as the set; none lengthens.
	std::string set(text, stringLength < 4 ? stringLength : 4);
	char* trimmed = static_cast<char*>(malloc(length + 1));
	memcpy(trimmed, text, length + 1);
	utils_trim(trimmed, set.c_str());
	if (strlen(trimmed) > stringLength)
		abort();
	utils_tolower(trimmed);
	size_t before = strlen(trimmed);
	if (utils_replace_char(trimmed, wanted, '\0') != trimmed + before)
		abort();
	if (wanted != '\0' && memchr(trimmed, wanted, before) != NULL)
		abort();

	free(trimmed);
	free(text);
	return 0;
}
