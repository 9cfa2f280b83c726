// The kernel's mount table (/proc/self/mountinfo) as the volumes of this
// process: one per mounted file system, in the table's order.
#ifndef KIT_STORAGE_MOUNT_TABLE_H
#define KIT_STORAGE_MOUNT_TABLE_H

#include <sys/types.h>

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace kit {

// One line of the table, the escapes (\040 and the like) decoded.
struct MountEntry {
	int32 id;
	uint32 major, minor;
	std::string root; // the folder of the file system shown at the point
	std::string point;
	std::string type;
	std::string source;
};

// False for a line that is not a well-formed entry.
bool parse_mount_line(const char* line, size_t length, MountEntry* entry);

struct MountedVolume {
	dev_t device; // st_dev of the mount point
	std::string point;
	std::string source;
};

// Every file system whose root folder this process can reach, once, in the
// table's order. Mounts hidden under a later mount and mounts of single
// files are left out; of several mounts of one file system, the one that
// shows its own root is taken, else the first.
status_t mounted_volumes(std::vector<MountedVolume>* volumes);
bool find_mounted_volume(dev_t device, MountedVolume* volume);

// The device that holds the path, or the nearest folder above it that
// exists.
bool device_of(std::string path, dev_t* device);
// The boot volume's device: the one of the user's home folder.
status_t boot_device(dev_t* device);

} // namespace kit

#endif
