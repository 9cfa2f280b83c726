// Standard folders. On Linux each code maps to a documented place (see
// docs/storage.md), and each can be overridden by an environment variable named
// after the constant, e.g. B_USER_SETTINGS_DIRECTORY=/some/folder.
#ifndef _FIND_DIRECTORY_H
#define _FIND_DIRECTORY_H

#include <SupportDefs.h>

typedef enum {
	B_DESKTOP_DIRECTORY = 0,
	B_TRASH_DIRECTORY = 1,

	B_SYSTEM_DIRECTORY = 1000,
	B_SYSTEM_ADDONS_DIRECTORY = 1002,
	B_SYSTEM_SETTINGS_DIRECTORY = 1008,
	B_SYSTEM_TEMP_DIRECTORY = 1014,

	B_COMMON_DIRECTORY = 2000,
	B_COMMON_SYSTEM_DIRECTORY = 2001,
	B_COMMON_ADDONS_DIRECTORY = 2002,
	B_COMMON_BOOT_DIRECTORY = 2003,
	B_COMMON_FONTS_DIRECTORY = 2004,
	B_COMMON_LIB_DIRECTORY = 2005,
	B_COMMON_SERVERS_DIRECTORY = 2006,
	B_COMMON_BIN_DIRECTORY = 2007,
	B_COMMON_ETC_DIRECTORY = 2008,
	B_COMMON_DOCUMENTATION_DIRECTORY = 2009,
	B_COMMON_SETTINGS_DIRECTORY = 2010,
	B_COMMON_DEVELOP_DIRECTORY = 2011,
	B_COMMON_LOG_DIRECTORY = 2012,
	B_COMMON_SPOOL_DIRECTORY = 2013,
	B_COMMON_TEMP_DIRECTORY = 2014,
	B_COMMON_VAR_DIRECTORY = 2015,

	B_USER_DIRECTORY = 3000,
	B_USER_CONFIG_DIRECTORY = 3001,
	B_USER_ADDONS_DIRECTORY = 3002,
	B_USER_BOOT_DIRECTORY = 3003,
	B_USER_FONTS_DIRECTORY = 3004,
	B_USER_LIB_DIRECTORY = 3005,
	B_USER_SETTINGS_DIRECTORY = 3006,
	B_USER_DESKBAR_DIRECTORY = 3007,

	B_APPS_DIRECTORY = 4000,
	B_PREFERENCES_DIRECTORY = 4001,
	B_UTILITIES_DIRECTORY = 4002
} directory_which;

class BPath;
class BVolume;

// The folder need not exist unless createIt is true. With no volume (or the
// device (dev_t)-1), the boot volume. B_BAD_VALUE for a code that has no place
// here. The volume matters for B_TRASH_DIRECTORY only, which gives the files/
// folder of a freedesktop.org trash and always makes it: the home trash for
// the boot volume, "$topdir/.Trash/<uid>" (when ".Trash" is a real sticky
// folder) or "$topdir/.Trash-<uid>" on the others. A trash that is a link,
// another user's or open to others gives B_NOT_ALLOWED. Moving an entry into
// a trash's files/ folder (BEntry::MoveTo) records it there as the trash
// protocol asks, so that the desktop's tools list and restore it.
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
	BVolume* volume = NULL);
status_t find_directory(directory_which which, dev_t volume, bool createIt, char* returnedPath,
	int32 pathLength);

#endif
