// The language catalogue.
#ifndef ORVET_LANG_LANG_H
#define ORVET_LANG_LANG_H

#include <SupportDefs.h>

void lang_init();
uint16 lang_count();
void lang_info(uint16 position, char* name, uint32* id, char* extra);
void lang_load_by_name(const char* name);
void lang_get_current_language(char* name);
// B_OK once the choice is recorded (or, for "", cleared); a failure keeps
// the choice recorded before.
status_t lang_set_current_language(const char* name);
void lang_load_current();
void lang_free();
const char* lang(uint32 position);

#endif
