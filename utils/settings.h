// Where the family keeps its files: settings lookup, folder chains, free
// names, links.
#ifndef ORVET_UTILS_SETTINGS_H
#define ORVET_UTILS_SETTINGS_H

#include <SupportDefs.h>

class BPath;
struct entry_ref;

bool utils_find_settings_file(BPath* path, const char* name);
void utils_create_directories(char* path);
char* utils_tempname(const char* folder, char* name);
char* utils_unique_path(char* path);
bool get_home_directory(BPath* path);
void utils_resolve_symlink(entry_ref* ref);

#endif
