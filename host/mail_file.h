// Mail files for the host: an e-mail message (RFC 5322, as a .eml file or a
// file of a maildir) read with GMime. The MIME tree is walked in order, the
// parts' transfer encodings decoded and their text converted to UTF-8; the
// first leaf part the caller accepts is the one shown, an HTML alternative
// of a multipart/alternative before its other alternatives.
#ifndef ORVET_HOST_MAIL_FILE_H
#define ORVET_HOST_MAIL_FILE_H

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

namespace mailfile {

// The header fields a reader shows, decoded (encoded words included) to
// UTF-8; empty when the message has none.
struct Headers {
	std::string from;
	std::string to;
	std::string date;
	std::string subject;
	// The first sender's display name, else the address: a listing's column.
	std::string sender;
	// The Date field's time, seconds since the epoch; dated is false when the
	// message has no Date the MIME library can read.
	long long time = 0;
	bool dated = false;
};

struct Part {
	std::string type; // "text/html", lower case, without parameters
	std::string fileName;
	// Decoded. A text part with a charset is converted to UTF-8 and starts
	// with a byte-order mark, which outweighs whatever the part's own
	// markup says of its encoding; one without keeps its bytes.
	std::vector<char> bytes;
};

// Whether the bytes are a message rather than an HTML page: they start with
// a header field (or an mbox "From " line) and not with markup.
bool looks_like_message(const char* bytes, size_t length);

// Reads the message. accept is asked for each leaf part's type in order
// until it says yes. False when the bytes hold no message at all; found
// tells whether a part was accepted. Problems of the message (truncated,
// malformed) go to standard error after the program's name, one line each.
bool read_message(const char* program, const char* name, const std::vector<char>& bytes,
	const std::function<bool(const std::string& type)>& accept, Headers* headers, Part* part,
	bool* found);

// The header fields alone, as read_message reads them, without a word on
// standard error: for listing a mailbox. bytes may stop after the header.
// False when they hold no message.
bool read_headers(const char* bytes, size_t length, Headers* headers);

} // namespace mailfile

#endif
