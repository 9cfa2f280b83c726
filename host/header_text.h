// Header fields as a reader expects to read them. GMime decodes encoded
// words (RFC 2047) itself, with its loose mode and fallback charsets for
// raw 8-bit text; what it still gets wrong is mended here before it
// decodes: adjacent base64 words (which section 6.2 joins) are read as one
// byte stream, which ends at the first word's "=" padding
// ("=?utf-8?B?SGFsbG8=?= =?utf-8?B?V2VsdA==?=" gave "Hallo"); a word of
// raw UTF-8 under another label came out as mojibake; and a word's label
// names a smaller charset than its senders write (Shift_JIS for code page
// 932).
#ifndef ORVET_HOST_HEADER_TEXT_H
#define ORVET_HOST_HEADER_TEXT_H

#include <string>

namespace headertext {

// The raw value with each encoded word rewritten as a quoted-printable word
// of the same bytes, labelled with the charset they are really in; the rest
// unchanged but for line breaks, which are unfolded.
std::string mended(const std::string& raw);

} // namespace headertext

#endif
