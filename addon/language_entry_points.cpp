// The host's entry points into the language layer.
#include "addon/addon.h"
#include "lang/lang.h"

extern "C" {

int addon_Initialize()
{
	lang_init();
	return 0;
}

void addon_SetLanguage(void*, const char* name)
{
	lang_load_by_name(name);
}

void addon_DeInitialize()
{
	lang_free();
}

const char* addon_IDNotice()
{
	return lang(123);
}

} // extern "C"
