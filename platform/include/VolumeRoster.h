// The mounted volumes, one after the other.
#ifndef _VOLUME_ROSTER_H
#define _VOLUME_ROSTER_H

#include <Volume.h>

class BVolumeRoster {
public:
	BVolumeRoster();
	~BVolumeRoster();

	// The volumes in the mount table's order, one per file system, as the
	// table stood at the first call or at the last Rewind.
	status_t GetNextVolume(BVolume* volume); // B_BAD_VALUE past the last
	void Rewind();
	// The volume that holds the user's home folder, where a user's mail
	// lives on Linux.
	status_t GetBootVolume(BVolume* volume);

private:
	BVolumeRoster(const BVolumeRoster&);
	BVolumeRoster& operator=(const BVolumeRoster&);

	void* fVolumes; // the volumes, in order
	int32 fNext; // -1 until the table is read
};

#endif
