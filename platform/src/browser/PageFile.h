// A page's file read as the engine's text. A page in UTF-8 (most mail) is
// read a window at a time and checked as it goes, into one allocation of
// its size that costs memory only as it is written; so is a
// page that declares no encoding, until a byte that is not UTF-8 shows it
// to be Windows-1252. A page in another encoding is read whole (one
// allocation of its size) and converted.
#ifndef KIT_BROWSER_PAGE_FILE_H
#define KIT_BROWSER_PAGE_FILE_H

#include <stddef.h>

#include <string>

#include <SupportDefs.h>

namespace kit {

class PageFile {
public:
	// Reads at most size bytes of fd, to its end, into text (UTF-8); read
	// is the count of bytes read.
	static status_t Read(int fd, size_t size, std::string* text, size_t* bytesRead);
};

} // namespace kit

#endif
