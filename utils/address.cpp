// Address lines: splitting "name <address>" / "address (name)" and building
// "name <address>".
#include "utils/address.h"

#include <string.h>

#include "utils/copy_bounded.h"

namespace {

// The splitting works on a copy of the line's first bytes.
const size_t kCopySize = 1024;

size_t TrimSpacesRight(const char* text, size_t length)
{
	while (length > 0 && text[length - 1] == ' ')
		length--;
	return length;
}

// In the quoting set, a name must stand in double quotes.
bool NeedsQuotes(const char* name)
{
	return strpbrk(name, "!\"#$%&'()*+,/<=>?@[\\]^`{|}") != NULL;
}

// These never reach the output from a name; CR and LF would let the name or
// the address start header lines of their own.
bool IsCleaned(char c)
{
	return c == '"' || c == '?' || c == '!' || c == '~' || c == '\r' || c == '\n';
}

} // namespace

void utils_splitaddr(char* name, size_t nameSize, char* address, size_t addressSize,
	const char* line)
{
	if (line == NULL)
		line = "";
	char copy[kCopySize];
	copy_bounded(copy, line, sizeof(copy));
	size_t copied = strlen(copy);

	// Results are gathered whole first, then trimmed, then cut to the
	// caller's sizes. The name never exceeds the copy.
	char foundName[kCopySize] = "";
	char foundAddress[kCopySize] = "";
	bool quoted = false;
	bool found = false;
	char* mark = NULL;

	// Angle form: the name in front of the first cut, the address in the
	// latest pair. The scan runs over the whole copy, past its own cuts.
	for (size_t i = 0; i < copied; i++) {
		char c = copy[i];
		if (c == '"') {
			quoted = !quoted;
		} else if (c == '<' && !quoted) {
			copy[i] = '\0';
			mark = copy + i + 1;
			copy_bounded(foundName, copy, sizeof(foundName));
		} else if (c == '>' && !quoted) {
			copy[i] = '\0';
			if (mark != NULL)
				copy_bounded(foundAddress, mark, sizeof(foundAddress));
			found = true;
		}
	}

	// Comment form, only in front of the first cut of the angle scan; the
	// quoted flag carries over from that scan.
	if (!found) {
		mark = NULL;
		size_t end = strlen(copy);
		for (size_t i = 0; i < end; i++) {
			char c = copy[i];
			if (c == '"') {
				quoted = !quoted;
			} else if (c == '(' && !quoted) {
				copy[i] = '\0';
				mark = copy + i + 1;
				copy_bounded(foundAddress, copy, sizeof(foundAddress));
			} else if (c == ')' && !quoted) {
				copy[i] = '\0';
				if (mark != NULL)
					copy_bounded(foundName, mark, sizeof(foundName));
			}
		}
	}

	// Without a recognisable form the whole line, not only its copy, is
	// the address.
	const char* addressText = foundAddress;
	size_t addressLength = strlen(foundAddress);
	if (addressLength == 0) {
		addressText = line;
		addressLength = strlen(line);
	}
	addressLength = TrimSpacesRight(addressText, addressLength);

	const char* nameText = foundName;
	size_t nameLength = TrimSpacesRight(foundName, strlen(foundName));
	if (nameLength > 0 && nameText[0] == '"' && nameText[nameLength - 1] == '"') {
		nameLength--;
		if (nameLength > 0) {
			nameText++;
			nameLength--;
		}
	}

	if (name != NULL)
		copy_bounded(name, nameText, nameLength, nameSize);
	if (address != NULL)
		copy_bounded(address, addressText, addressLength, addressSize);
}

void utils_splitaddr(char* name, char* address, const char* line)
{
	// The caller's duty is the whole line for the address and its first
	// 1023 bytes for the name; nothing is written beyond those.
	size_t length = line != NULL ? strlen(line) : 0;
	size_t nameSize = (length < kCopySize - 1 ? length : kCopySize - 1) + 1;
	utils_splitaddr(name, nameSize, address, length + 1, line);
}

char* utils_makeaddr(char* out, const char* name, const char* address)
{
	if (out == NULL)
		return NULL;
	if (name == NULL)
		name = "";
	if (address == NULL)
		address = "";

	char* w = out;
	bool quote = NeedsQuotes(name);
	if (quote)
		*w++ = '"';
	for (const char* p = name; *p != '\0'; p++)
		*w++ = IsCleaned(*p) ? ' ' : *p;
	if (quote)
		*w++ = '"';
	*w++ = ' ';
	*w++ = '<';
	// The address is opaque, except that a line break must not survive in a
	// header line.
	for (const char* p = address; *p != '\0'; p++)
		*w++ = (*p == '\r' || *p == '\n') ? ' ' : *p;
	*w++ = '>';
	*w = '\0';
	return out;
}
