// Kit-private: the held private files (kit/PrivateFiles.h) removed at once,
// for the kit's own ways out (the display's lost connection).
#ifndef _KIT_SUPPORT_PRIVATE_FILES_H
#define _KIT_SUPPORT_PRIVATE_FILES_H

// Removes every file this process holds; async-signal-safe.
void kit_private_files_remove_all();

#endif
