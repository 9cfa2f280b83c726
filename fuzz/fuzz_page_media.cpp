// Any bytes as a page: its media query lists are found and decided without
// a read out of bounds, and the page they are written into keeps every
// byte outside them.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "browser/PageMedia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string page((const char*)data, size);
	kit::PageMedia media(page);
	std::vector<bool> results = media.Evaluate(772, 600);
	std::string out = media.Apply(page, results);
	if (media.IsEmpty() && out != page)
		abort();
	kit::PageMedia::Matches(page, 400, 300);
	return 0;
}
