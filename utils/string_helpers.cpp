// Small in-place helpers on NUL-terminated byte strings.
#include "utils/string_helpers.h"

#include <ctype.h>
#include <string.h>

namespace {

// Membership table of a trim set. The terminator is never a member, so an
// empty set removes nothing and the trims stop at the end of the string.
struct ByteSet {
	explicit ByteSet(const char* set)
	{
		memset(fIn, 0, sizeof(fIn));
		for (const unsigned char* p = reinterpret_cast<const unsigned char*>(set); *p != 0; p++)
			fIn[*p] = true;
	}
	bool Has(char c) const { return fIn[static_cast<unsigned char>(c)]; }

	bool fIn[256];
};

} // namespace

char* utils_strchr_quote(const char* string, char c)
{
	if (string == NULL)
		return NULL;
	bool inQuotes = false;
	bool escaped = false;
	for (const char* p = string; *p != '\0'; p++) {
		if (escaped) {
			// The escaped byte is inert: not compared, no quote, no escape.
			escaped = false;
			continue;
		}
		if (*p == '\\')
			escaped = true;
		if (inQuotes) {
			if (*p == '"')
				inQuotes = false;
			continue;
		}
		if (*p == '"')
			inQuotes = true;
		if (*p == c)
			return const_cast<char*>(p);
	}
	return NULL;
}

bool utils_HasMultiByteChars(char* bytes, int32 length)
{
	if (bytes == NULL)
		return false;
	size_t count;
	if (length == -1)
		count = strlen(bytes);
	else if (length <= 0)
		return false;
	else
		count = static_cast<size_t>(length);
	const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
	for (size_t i = 0; i < count; i++) {
		// Only a continuation byte proves multibyte text; a lone lead byte
		// may as well be Latin-1.
		if (p[i] >= 0x80 && p[i] <= 0xBF)
			return true;
	}
	return false;
}

void utils_tolower(char* string)
{
	if (string == NULL)
		return;
	// The C library's table is indexed from -128, so a signed char and its
	// unsigned value look up the same entry; the unsigned one keeps the call
	// within the defined range of tolower.
	for (char* p = string; *p != '\0'; p++)
		*p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
}

char* utils_replace_char(char* string, char from, char to)
{
	if (string == NULL)
		return NULL;
	// The length is taken first: a NUL replacement must not end the walk.
	char* end = string + strlen(string);
	if (from != '\0') {
		for (char* p = string; p < end; p++) {
			if (*p == from)
				*p = to;
		}
	}
	return end;
}

char* utils_ltrim(char* string, const char* set)
{
	if (string == NULL || set == NULL)
		return string;
	ByteSet members(set);
	size_t skip = 0;
	while (members.Has(string[skip]))
		skip++;
	// One move instead of one per byte; the start of the buffer stays put.
	if (skip > 0)
		memmove(string, string + skip, strlen(string + skip) + 1);
	return string;
}

char* utils_rtrim(char* string, const char* set)
{
	if (string == NULL || set == NULL)
		return string;
	ByteSet members(set);
	size_t length = strlen(string);
	while (length > 0 && members.Has(string[length - 1]))
		string[--length] = '\0';
	return string;
}

char* utils_trim(char* string, const char* set)
{
	return utils_ltrim(utils_rtrim(string, set), set);
}
