#include "host/printable.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

namespace hostreport {

namespace {

	bool sVerbose = false;

} // namespace

void set_verbose(bool verbose)
{
	sVerbose = verbose;
}

void report(const char* format, ...)
{
	if (!sVerbose)
		return;
	va_list arguments;
	va_start(arguments, format);
	vprintf(format, arguments);
	va_end(arguments);
}

namespace {

	// The length of the UTF-8 sequence at p (of at most left bytes), and its
	// code point; 0 when it is not one (overlong, a surrogate, cut short).
	size_t decode(const unsigned char* p, size_t left, uint32_t* code)
	{
		size_t length;
		uint32_t min;
		if (*p < 0x80) {
			*code = *p;
			return 1;
		} else if ((*p & 0xe0) == 0xc0) {
			length = 2, min = 0x80, *code = *p & 0x1f;
		} else if ((*p & 0xf0) == 0xe0) {
			length = 3, min = 0x800, *code = *p & 0x0f;
		} else if ((*p & 0xf8) == 0xf0) {
			length = 4, min = 0x10000, *code = *p & 0x07;
		} else
			return 0;
		if (length > left)
			return 0;
		for (size_t i = 1; i < length; i++) {
			if ((p[i] & 0xc0) != 0x80)
				return 0;
			*code = (*code << 6) | (p[i] & 0x3f);
		}
		if (*code < min || *code > 0x10ffff || (*code >= 0xd800 && *code <= 0xdfff))
			return 0;
		return length;
	}

	// Unicode's explicit directional formatting characters (UAX #9, 2.1 to
	// 2.7): each can reorder what follows it on the line.
	bool is_bidi_control(uint32_t code)
	{
		return code == 0x061c || code == 0x200e || code == 0x200f
			|| (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
	}

} // namespace

std::string printable(const std::string& text)
{
	std::string result;
	result.reserve(text.size());
	const unsigned char* p = (const unsigned char*)text.data();
	size_t left = text.size();
	while (left > 0) {
		uint32_t code;
		size_t length = decode(p, left, &code);
		char escaped[12];
		if (length == 0 || code < 0x20 || code == 0x7f) {
			snprintf(escaped, sizeof(escaped), "\\x%02x", *p);
			result += escaped;
			length = 1;
		} else if ((code >= 0x80 && code < 0xa0) || is_bidi_control(code)) {
			snprintf(escaped, sizeof(escaped), "\\u%04x", (unsigned)code);
			result += escaped;
		} else
			result.append((const char*)p, length);
		p += length;
		left -= length;
	}
	return result;
}

} // namespace hostreport
