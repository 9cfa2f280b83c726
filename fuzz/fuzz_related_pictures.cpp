// Arbitrary bytes as an HTML part of a multipart/related with pictures of
// its own: the rewriting of their references into data: URLs changes
// nothing when it inlines nothing, never grows the page past its bound, and
// may not crash, overrun or leak.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/related_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const std::vector<relatedpictures::Picture> pictures = [] {
		const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR";
		const std::string gif = "GIF89a";
		std::vector<relatedpictures::Picture> list;
		list.push_back({"a@x", "", "image/png", std::vector<char>(png.begin(), png.end())});
		list.push_back({"A@X", "b.gif", "image/gif", std::vector<char>(gif.begin(), gif.end())});
		list.push_back({"t@x", "t.txt", "text/plain", std::vector<char>(4, 't')});
		list.push_back({"", "http://example.com/news/c.gif", "image/gif",
			std::vector<char>(gif.begin(), gif.end())});
		return list;
	}();
	std::vector<char> page(data, data + size);
	size_t inlined = relatedpictures::inline_pictures(&page, pictures, "http://example.com/news/");
	if (inlined == 0 && (page.size() != size || (size > 0 && memcmp(page.data(), data, size) != 0)))
		abort();
	if (page.size() > relatedpictures::kMaxPageBytes && page.size() != size)
		abort();
	return 0;
}
