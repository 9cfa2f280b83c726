#include "host/header_text.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <kit/Digits.h>

#include "host/charset.h"

namespace headertext {

namespace {

	// The "B" encoding (RFC 2047, 4.1) as one stream of six-bit groups:
	// padding and stray characters are skipped, so that no "=" ends the
	// text early.
	std::string base64_bytes(const std::string& text)
	{
		std::string out;
		unsigned bits = 0;
		int count = 0;
		for (char c : text) {
			int value = kit_base64_digit(c);
			if (value < 0)
				continue;
			bits = (bits << 6) | (unsigned)value;
			count += 6;
			if (count >= 8) {
				count -= 8;
				out += (char)((bits >> count) & 0xff);
			}
		}
		return out;
	}

	// The "Q" encoding (RFC 2047, 4.2): "_" is a space, "=XX" a byte.
	std::string quoted_bytes(const std::string& text)
	{
		std::string out;
		for (size_t i = 0; i < text.size(); i++) {
			int high, low;
			if (text[i] == '_')
				out += ' ';
			else if (text[i] == '=' && i + 2 < text.size()
				&& (high = kit_hex_digit(text[i + 1])) >= 0
				&& (low = kit_hex_digit(text[i + 2])) >= 0) {
				out += (char)(high * 16 + low);
				i += 2;
			} else
				out += text[i];
		}
		return out;
	}

	// The encoded word at text[at] ("=?charset?B?payload?=", RFC 2047,
	// section 2): its parts and its end, or false when there is none.
	bool encoded_word(const std::string& text, size_t at, std::string* label, char* encoding,
		std::string* payload, size_t* end)
	{
		if (text.compare(at, 2, "=?") != 0)
			return false;
		size_t mark = text.find('?', at + 2);
		if (mark == std::string::npos || mark == at + 2 || mark - at > 80 || mark + 2 >= text.size()
			|| text[mark + 2] != '?')
			return false;
		*encoding = text[mark + 1];
		if (strchr("BbQq", *encoding) == NULL)
			return false;
		*label = text.substr(at + 2, mark - at - 2);
		if (label->find_first_of(" \t") != std::string::npos)
			return false;
		// Found, the end is the word's: each search for it moves the reading
		// past it.
		size_t close = text.find("?=", mark + 3);
		if (close == std::string::npos)
			return false;
		*payload = text.substr(mark + 3, close - mark - 3);
		*end = close + 2;
		return true;
	}

} // namespace

std::string mended(const std::string& raw)
{
	std::string text;
	for (char c : raw) {
		if (c != '\r' && c != '\n')
			text += c;
	}
	std::string out;
	size_t at = 0;
	// Once no "?=" is left, no word can end: the rest is text, and a field
	// of a million opened words is read once, not once for each.
	size_t lastClose = text.rfind("?=");
	while (at < text.size()) {
		std::string label, payload;
		char encoding;
		size_t end;
		if (lastClose == std::string::npos || at >= lastClose
			|| !encoded_word(text, at, &label, &encoding, &payload, &end)) {
			out += text[at++];
			continue;
		}
		bool raw8bit = false;
		for (char c : payload)
			raw8bit = raw8bit || (unsigned char)c >= 0x80;
		std::string bytes = encoding == 'B' || encoding == 'b' ? base64_bytes(payload)
															   : quoted_bytes(payload);
		// A sender's raw UTF-8 in the word, whatever its label says.
		std::string name = raw8bit && charset::is_utf8(bytes.data(), bytes.size())
			? std::string("UTF-8")
			: charset::prepare(label, &bytes);
		if (name.empty())
			name = label;
		out += "=?" + name + "?Q?";
		for (unsigned char c : bytes) {
			if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
				out += (char)c;
			else {
				char hex[4];
				snprintf(hex, sizeof hex, "=%02X", c);
				out += hex;
			}
		}
		out += "?=";
		at = end;
	}
	return out;
}

} // namespace headertext
