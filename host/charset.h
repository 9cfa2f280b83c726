// Text of mail in any charset made UTF-8 for the page. Labels are read as
// mail readers and browsers read them: a label names the superset its
// senders really write in (ISO-8859-1 is windows-1252, Shift_JIS is
// Microsoft's code page 932, EUC-KR is code page 949, GB2312 is GB18030),
// and text of an unknown charset is UTF-8 when its bytes are, else
// windows-1252.
#ifndef ORVET_HOST_CHARSET_H
#define ORVET_HOST_CHARSET_H

#include <stddef.h>

#include <string>

namespace charset {

// The name iconv knows the label's charset by, or an empty string when the
// label is empty or names no charset iconv converts from.
std::string iconv_name(const std::string& label);

// Prepares bytes of the labelled charset for iconv and returns the name
// to convert them from: ISO-2022-JP is rewritten as EUC-JP-MS, since
// iconv's ISO-2022-JP lacks the NEC and IBM characters (circled digits,
// "㈱") that Japanese mail is full of and that readers decode. Empty as
// iconv_name is.
std::string prepare(const std::string& label, std::string* bytes);

// The bytes as UTF-8: converted from the labelled charset, each byte that
// is no character of it replaced by U+FFFD; a leading byte-order mark is
// dropped. The result is always valid UTF-8.
std::string to_utf8(const char* bytes, size_t length, const std::string& label);

// Whether the bytes are well-formed UTF-8.
bool is_utf8(const char* bytes, size_t length);

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD (one
// for each maximal ill-formed subpart, as browsers decode).
std::string valid_utf8(const char* bytes, size_t length);

} // namespace charset

#endif
