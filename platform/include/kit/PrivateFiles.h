// Files whose content must not outlive the process that made them: a mail's
// text written to a shared folder for a page engine to read. A file added
// here is removed however the process ends that it can see: by its owner's
// removal, by exit(), by a signal whose default action ends the process (the
// handler removes the files, then the signal ends the process with its
// default action, so the exit status stays the signal's), and by the loss of
// the display's connection. Nothing like it is in the platform's kits.
#ifndef _KIT_PRIVATE_FILES_H
#define _KIT_PRIVATE_FILES_H

#include <SupportDefs.h>

// The most files held at once, and the longest path (with its terminator):
// the table is fixed, so that a signal handler can walk it.
#define KIT_PRIVATE_FILES_MAX 32
#define KIT_PRIVATE_FILE_PATH_MAX 1024

// Holds the file for removal. The first call installs the handler for every
// signal that ends the process by default and has no other disposition
// (a signal that is ignored, or handled by the program or a sanitizer,
// is left as it is), and removes the files at exit(). B_BAD_VALUE for no
// path or a path too long, B_NO_MEMORY when the table is full (the file is
// then the caller's alone to remove).
status_t kit_private_file_add(const char* path);

// Removes the file now and, when it is held, lets it go: B_OK when this
// call removed it, else why not (errno's status). A file that could not be
// held (a full table) is removed all the same.
status_t kit_private_file_remove(const char* path);

// What this process's last removal of the path did, as the owner's removal
// gave it: B_OK when it removed the file; B_BUSY while the file is still
// held; B_ENTRY_NOT_FOUND when this process never held it. The answer is
// about this process's own file, whatever another process has made under
// the same name since.
status_t kit_private_file_removed(const char* path);

#endif
