// Arbitrary bytes as the language list: counting and reading every line
// must stay inside the list and inside the callers' buffers.
#include <stdlib.h>
#include <string.h>

#include "lang/lang.h"
#include "lang/lang_private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	char* list = (char*)malloc(size + 1);
	if (list == NULL)
		return 0;
	memcpy(list, data, size);
	language_list_adopt(list, size);
	uint16 count = lang_count();
	// The buffers are as small as the catalogue allows: a line is cut to 511
	// bytes and its terminator.
	char* name = (char*)malloc(512);
	char* extra = (char*)malloc(512);
	for (uint32 position = 0; position <= (uint32)count + 1 && position < 256; position++) {
		uint32 id;
		extra[0] = '\0';
		lang_info((uint16)position, name, &id, position % 2 == 0 ? extra : NULL);
		volatile size_t length = strlen(name) + strlen(extra);
		(void)length;
	}
	free(name);
	free(extra);
	lang_free();
	return 0;
}
