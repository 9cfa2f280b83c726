// Told apart without GMime: the host loads the mail reader only for a message.
#include <string.h>

#include "host/mail_file.h"

namespace mailfile {

bool looks_like_message(const char* bytes, size_t length)
{
	size_t i = 0;
	if (length >= 3 && memcmp(bytes, "\xef\xbb\xbf", 3) == 0)
		return false; // a text file with a byte-order mark: a page
	if (length >= 5 && memcmp(bytes, "From ", 5) == 0)
		return true;
	// A header field name: printable characters but the colon, then ":".
	while (i < length && i < 128 && bytes[i] > ' ' && bytes[i] < 127 && bytes[i] != ':')
		i++;
	return i > 0 && i < length && bytes[i] == ':' && bytes[0] != '<';
}

} // namespace mailfile
