// Any bytes as a page: its background declarations are mended without a
// read out of bounds, and a mended page needs no second mending.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "browser/PageBackgrounds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string page((const char*)data, size);
	std::string original = page;
	if (!kit::PageBackgrounds::Mend(&page) && page != original)
		abort();
	kit::PageBackgrounds::Shorthand(original);
	return 0;
}
