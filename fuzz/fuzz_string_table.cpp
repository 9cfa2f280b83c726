// Arbitrary bytes as a string-table resource: parsing and every lookup must
// stay inside the loaded bytes.
#include <stdlib.h>
#include <string.h>

#include "lang/rstr.h"
#include "lang/rstr_private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	char* buffer = (char*)malloc(size + 1);
	if (buffer == NULL)
		return 0;
	memcpy(buffer, data, size);
	string_table_adopt(buffer, size);
	for (uint32 position = 0; position < 64; position++) {
		const char* text = rstr(position);
		volatile size_t length = strlen(text);
		(void)length;
	}
	rstr_free();
	return 0;
}
