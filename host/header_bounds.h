// The bounds on what of a message's header blocks reaches the MIME library:
// its address parser recurses once for every group in a group, so a From:
// of 60,000 nested groups overflows the stack, and every field costs it
// several hundred bytes, so two million header lines took 1.4 GB. Header
// blocks are found as the library finds them (the message's, each part's
// after a boundary line, an attached message's) without parsing the MIME
// tree: a block is a run of field lines and their folded continuations.
#ifndef ORVET_HOST_HEADER_BOUNDS_H
#define ORVET_HOST_HEADER_BOUNDS_H

#include <stddef.h>

#include <string>

namespace headerbounds {

// Fields kept in one header block (real mail has a few dozen, a long
// Received chain a few hundred), and bytes kept of one field.
const size_t kMaxFields = 1000;
const size_t kMaxFieldBytes = 64 << 10;

// The bytes with each header block cut to kMaxFields fields of at most
// kMaxFieldBytes, and the groups nested in the groups of an address field
// (which RFC 5322 does not allow) opened out into plain text, so that the
// field shows as the text it is. False, and *out untouched, when the bytes
// are within the bounds already.
bool bound(const char* bytes, size_t length, std::string* out);

} // namespace headerbounds

#endif
