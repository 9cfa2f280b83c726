#include "printable.h"

#include <stdio.h>

namespace hostreport {

std::string printable(const std::string& text)
{
	std::string result;
	result.reserve(text.size());
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = (unsigned char)text[i];
		// U+0080 to U+009F are C1 controls: a terminal may take 0x9b as CSI.
		bool c1 = c == 0xc2 && i + 1 < text.size() && (unsigned char)text[i + 1] >= 0x80
			&& (unsigned char)text[i + 1] <= 0x9f;
		if (c < 0x20 || c == 0x7f || c1) {
			char escaped[16];
			if (c1)
				snprintf(escaped, sizeof(escaped), "\\x%02x", (unsigned char)text[++i]);
			else
				snprintf(escaped, sizeof(escaped), "\\x%02x", c);
			result += escaped;
		} else
			result += (char)c;
	}
	return result;
}

} // namespace hostreport
