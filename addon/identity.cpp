// The host's questions that are answered from constants.
#include "addon/addon.h"

#include <string.h>

static char sMenuName[64];

extern "C" {

bool addon_CanConfigure()
{
	return false;
}

char* addon_MenuName()
{
	// Rewriting the terminator first keeps repeated calls from accumulating.
	memcpy(sMenuName, "\x06\x06\x06", 4);
	strcat(sMenuName, "HTML View");
	return sMenuName;
}

const char* addon_IDInfo()
{
	return "This addon implements HTML";
}

const char* addon_IDAuthor()
{
	return "Lem Tovard";
}

const char* addon_IDName()
{
	return "HTML View";
}

int32 addon_IDVersion()
{
	return 4;
}

int32 cistrncmp(const char* a, const char* b, int32 n)
{
	for (int32 i = 0; i < n; i++) {
		signed char ca = (signed char)a[i];
		signed char cb = (signed char)b[i];
		if (ca >= 'A' && ca <= 'Z')
			ca += 32;
		if (cb >= 'A' && cb <= 'Z')
			cb += 32;
		if (ca == cb)
			continue;
		return ca < cb ? -1 : 1;
	}
	return 0;
}

} // extern "C"
