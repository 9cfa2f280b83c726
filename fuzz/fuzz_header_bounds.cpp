// Any bytes as a message: the bounded header blocks are never longer than
// the bytes (but for a cut field's line end), and a second pass has nothing
// left to cut.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "host/header_bounds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string once;
	if (!headerbounds::bound((const char*)data, size, &once))
		return 0;
	if (once.size() > size + 2)
		abort();
	std::string twice;
	if (headerbounds::bound(once.data(), once.size(), &twice) && twice != once)
		abort();
	return 0;
}
