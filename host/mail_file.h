// Mail files for the host: an e-mail message (RFC 5322, as a .eml file or a
// file of a maildir) read with GMime, and what a mail reader shows of it.
// The MIME tree is walked in order: of a multipart/alternative, the
// alternative that holds HTML, else the first that shows anything; of a
// mixed, digest or report multipart, each part that is not an attachment
// (attachments only when nothing else shows); an attached message under a
// block of its From, Date and Subject; text of any kind converted to a page;
// invitations above all. A message that is one HTML part hands that part
// over as it came; any other becomes one page of the host's making.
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

// Reads the message. accept is asked once, whether it shows the page's
// type ("text/html"). False when the bytes hold no message at all; found
// tells whether there was anything to show and it was accepted. Problems of the message (truncated,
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
