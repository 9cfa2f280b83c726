// The trash in freedesktop.org's layout (version 1.0), so
// that the desktop's own tools list and restore what the kit trashed
// (docs/storage.md): the home trash for the boot volume, $topdir/.Trash/$uid
// or $topdir/.Trash-$uid on the others ("Trash directories"). A trash holds
// files/ (the trashed entries) and info/ (one NAME.trashinfo for each,
// "Contents of a trash directory").
#ifndef KIT_STORAGE_TRASH_H
#define KIT_STORAGE_TRASH_H

#include <sys/types.h>

#include <string>

#include <SupportDefs.h>

namespace kit {

// The home trash's own folder ($XDG_DATA_HOME/Trash, or the variable
// B_TRASH_DIRECTORY), links in its folders resolved where they exist.
status_t home_trash(std::string* trash);

// The files/ folder of the trash for the device ((dev_t)-1: the boot
// volume), made when missing. A trash that is a link, belongs to another
// user or is open to group or others is refused with B_NOT_ALLOWED.
status_t trash_files_folder(dev_t device, std::string* files);

// Whether the folder (its real path) is the files/ folder of a trash; then
// gives the trash and the folder that relative "Path=" lines start from
// (empty for the home trash, whose paths are absolute).
bool is_trash_files_folder(const std::string& folder, std::string* trash, std::string* top);

// Moves the entry at the path into the trash as name: the info file is made
// first, exclusively (a clash there is a clash of the name: B_FILE_EXISTS),
// then the entry moves without replacing anything; a failed move removes
// the info file again.
status_t move_to_trash(const std::string& path, const std::string& trash, const std::string& top,
	const std::string& name);

} // namespace kit

#endif
