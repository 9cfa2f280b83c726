// The pictures that travel with an HTML part in a multipart/related
// (RFC 2387), drawn in place: references to them by "cid:" (RFC 2392) or by
// their Content-Location (RFC 2557) are rewritten into data: URLs, which the
// browser stand-in decodes within its picture bounds. Only the message's
// own parts are ever used, nothing is fetched and no other file is read.
// A reference past the bounds below, or to a part that is not a PNG, JPEG
// or GIF picture, stays as it is and is drawn as a placeholder.
#ifndef ORVET_HOST_RELATED_PICTURES_H
#define ORVET_HOST_RELATED_PICTURES_H

#include <stddef.h>

#include <string>
#include <vector>

namespace relatedpictures {

// A picture bigger than the stand-in decodes (its bound on a data: URL's
// bytes) is not inlined.
const size_t kMaxPictureBytes = 8u << 20;
// All the inlined pictures of a page, counting each reference.
const size_t kMaxAllPictureBytes = 32u << 20;
// The page the host hands to the add-on never grows past this.
const size_t kMaxPageBytes = 64u << 20;

struct Picture {
	std::string contentId; // without the angle brackets; may be empty
	std::string location; // the Content-Location, as given; may be empty
	std::string type; // the part's declared type, lower case
	std::vector<char> bytes; // decoded
};

// The image type the bytes' signature tells ("image/png", "image/jpeg",
// "image/gif"), or NULL for anything the stand-in does not draw.
const char* picture_type(const char* bytes, size_t length);

// Rewrites the references in src and background attributes and in CSS
// url(...) values of page into data: URLs of the pictures they name. "cid:"
// is matched case-insensitively, its percent escapes decoded, and the id
// compared exactly, else regardless of letter case. How many references
// were rewritten.
size_t inline_pictures(std::string* page, const std::vector<Picture>& pictures);
size_t inline_pictures(std::vector<char>* page, const std::vector<Picture>& pictures);

} // namespace relatedpictures

#endif
