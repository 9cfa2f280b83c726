// Path handling shared by the storage classes. Everything works on
// std::string so that no input length can overrun a buffer; the kit's
// limits are checked once, on the result.
#ifndef KIT_STORAGE_PATH_UTIL_H
#define KIT_STORAGE_PATH_UTIL_H

#include <sys/types.h>

#include <string>

#include <SupportDefs.h>

struct entry_ref;

namespace kit {

// The status for the current errno.
status_t errno_status();

// Makes the path absolute (a relative one is taken against the current
// folder, an empty one is the current folder) and tidies it: repeated
// slashes, "." components and a trailing slash go. With dotDot, ".."
// components are taken lexically too; without, they are kept for the caller
// to resolve against the real folders.
status_t tidy_path(const char* path, bool dotDot, std::string* out);

// B_NAME_TOO_LONG when the path or one of its components exceeds the kit's
// limits (B_PATH_NAME_LENGTH, B_FILE_NAME_LENGTH, each with its NUL).
status_t check_limits(const std::string& path);

// dir + "/" + leaf, with dir made absolute and leaf required to be relative.
status_t join_path(const char* dir, const char* leaf, std::string* out);

// Resolves the folder part of an absolute tidied path through the real file
// system (links, ".."), keeping the leaf as it is unless it is "." or "..".
// The folder must exist.
status_t resolve_folder(const std::string& tidied, std::string* out);

// Tidy, resolve the folder, check the limits.
status_t entry_path(const char* path, std::string* out);

// Folders this process has met, by device and node, so that a reference or
// node reference built from numbers alone can still be opened. A recalled
// path is checked to still name that node.
void remember_folder(dev_t device, ino_t node, const std::string& path);
bool recall_folder(dev_t device, ino_t node, std::string* path);

// The absolute path a reference names (before any tidying).
status_t ref_path(const ::entry_ref* ref, std::string* path);

std::string parent_of(const std::string& absolute); // "/" for "/x" and "/"
std::string leaf_of(const std::string& absolute); // "" for "/"

// rename(2), refusing to replace an existing entry unless clobber is set.
status_t move_entry(const char* from, const char* to, bool clobber);

// operator= of an entry and a path: a copy of the other's path into *into
// (NULL when it has none), and the status the copy is left with.
status_t copy_path(const char* path, status_t status, char** into);

// The kit's own folder NAME under the user settings folder ("kit/NAME"),
// made (mode 0700) when it is missing.
status_t settings_folder(const char* name, std::string* out);

} // namespace kit

#endif
