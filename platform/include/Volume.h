// Volumes: the mounted file systems. On Linux a volume is one file system of
// the kernel's mount table (docs/storage.md); its device is the st_dev of its
// root folder.
#ifndef _VOLUME_H
#define _VOLUME_H

#include <StorageDefs.h>

class BDirectory;

class BVolume {
public:
	BVolume();
	BVolume(dev_t device);
	BVolume(const BVolume& other);
	~BVolume();
	BVolume& operator=(const BVolume& other);
	bool operator==(const BVolume& other) const; // the same device
	bool operator!=(const BVolume& other) const;

	// B_BAD_VALUE for a device that no mounted file system has.
	status_t SetTo(dev_t device);
	void Unset();
	status_t InitCheck() const;

	dev_t Device() const; // -1 when not initialised
	// The folder where the file system is mounted.
	status_t GetRootDirectory(BDirectory* directory) const;
	// The mount point's last name; for "/", the last name of the mounted
	// device (buffer of B_FILE_NAME_LENGTH).
	status_t GetName(char* name) const;
	bool IsReadOnly() const;
	off_t Capacity() const;
	off_t FreeBytes() const;

private:
	friend class BVolumeRoster;
	status_t _SetTo(dev_t device, const char* point, const char* source);

	dev_t fDevice;
	status_t fStatus;
	char* fRoot; // the mount point
	char* fName;
};

#endif
