// The page a message shows when it is more than one HTML part: its texts,
// its pages, the header block of each message inside it (a forward, a
// bounce, a digest) above that message's body, and its invitations above
// all, put together in order as one UTF-8 page, as mail readers show them,
// with the list of its attachments below.
#ifndef ORVET_HOST_MAIL_PAGE_H
#define ORVET_HOST_MAIL_PAGE_H

#include <stddef.h>

#include <string>
#include <vector>

namespace mailpage {

struct Piece {
	enum Kind {
		kHTML, // a part's page, UTF-8
		kMarkup, // the host's own markup, escaped where it holds text
	};
	Kind kind = kMarkup;
	std::string text;
};

struct Field {
	std::string name; // "From"
	std::string value; // UTF-8, not escaped
};

struct Attachment {
	std::string name; // as the sender named it, or empty
	std::string type; // "application/pdf"
	size_t size = 0; // decoded bytes
};

// The block of an attached message's header fields, escaped.
std::string header_block(const std::vector<Field>& fields);

// The charset an HTML page's markup declares in its first kilobyte
// (<meta charset=…> or a content type's "charset="), or an empty string.
std::string declared_charset(const char* bytes, size_t length);

// The page: the invitations' blocks, the pieces in order, and the list of
// the parts not shown (attachments, pictures).
std::string compose(const std::vector<std::string>& calendars, const std::vector<Piece>& pieces,
	const std::vector<Attachment>& attachments);

} // namespace mailpage

#endif
