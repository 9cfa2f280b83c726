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
	// The Content-Location, resolved against the multipart's base
	// (resolved_location); may be empty.
	std::string location;
	std::string type; // the part's declared type, lower case
	std::vector<char> bytes; // decoded
};

// The image type the bytes' signature tells ("image/png", "image/jpeg",
// "image/gif"), or NULL for anything the stand-in does not draw.
const char* picture_type(const char* bytes, size_t length);

// A Content-Location or a reference as an absolute URL, as RFC 2557 reads
// them: one with a scheme as it is; one starting with "/" on the base's
// scheme and host; any other after the base's last "/". Without a base with
// a scheme, location as it is.
std::string resolved_location(const std::string& location, const std::string& base);

// Rewrites the references in src and background attributes and in CSS
// url(...) values of page into data: URLs of the pictures they name. "cid:"
// is matched case-insensitively, its percent escapes decoded, and the id
// compared exactly, else regardless of letter case; any other reference is
// matched against the pictures' locations as it is and resolved against
// base (the page's own). How many references were rewritten.
size_t inline_pictures(std::string* page, const std::vector<Picture>& pictures,
	const std::string& base = std::string());
size_t inline_pictures(std::vector<char>* page, const std::vector<Picture>& pictures,
	const std::string& base = std::string());

} // namespace relatedpictures

#endif
