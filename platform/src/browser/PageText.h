// The page's text as UTF-8, the only form the engine reads. The encoding is
// found as a browser finds it for a local file: a byte-order mark first,
// then a <meta charset> (or its http-equiv form) in the first 1024 bytes;
// a page that declares none, or one no converter knows, is UTF-8 when all
// its bytes are, else Windows-1252. Bytes that are not text of that
// encoding become U+FFFD, and so does a NUL, which would end the engine's
// string.
#ifndef KIT_BROWSER_PAGE_TEXT_H
#define KIT_BROWSER_PAGE_TEXT_H

#include <stddef.h>

#include <string>

namespace kit {

class PageText {
public:
	// The encoding the page's start declares, as iconv names it ("UTF-8",
	// "WINDOWS-1252", ...), or empty when it declares none that is known.
	static std::string Sniff(const char* bytes, size_t length, size_t* bomLength);
	// The whole page as UTF-8; encoding is the one it was read in.
	static std::string ToUTF8(const char* bytes, size_t length, std::string* encoding = NULL);
	// Whether the bytes are UTF-8, NULs included (a sequence cut by the end
	// is not: a Latin-1 page may end in "é"). A page that declares no
	// encoding is read as UTF-8 if they are.
	static bool IsUTF8(const char* bytes, size_t length);
	// Appends UTF-8 as it is, with every ill-formed sequence (the longest
	// start of a valid one, or one byte) and every NUL as U+FFFD.
	static void AppendValidUTF8(const char* bytes, size_t length, std::string* out);
	// How many of the bytes, from the first, are whole UTF-8 and no NUL.
	static size_t ValidLength(const char* bytes, size_t length);
};

} // namespace kit

#endif
