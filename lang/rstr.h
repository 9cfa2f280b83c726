// The string table of the current language.
#ifndef ORVET_LANG_RSTR_H
#define ORVET_LANG_RSTR_H

#include <SupportDefs.h>

bool rstr_load(const char* path, int id);
const char* rstr(uint32 position);
void rstr_free();

#endif
