/*
 * Walks the mounted volumes one at a time. Rewind() takes a snapshot of the mount table and
 * GetNextVolume() hands out its entries in order, then B_BAD_VALUE at the end, so a later mount
 * shows up only after another Rewind().
 */
#include <VolumeRoster.h>

#include <vector>

#include "storage/MountTable.h"

using namespace kit;

typedef std::vector<MountedVolume> VolumeList;

// The table is read at the first volume asked for, so that the usual
// roster-then-Rewind reads it once.
BVolumeRoster::BVolumeRoster() : fVolumes(new VolumeList), fNext(-1)
{
}

BVolumeRoster::~BVolumeRoster()
{
	delete (VolumeList*)fVolumes;
}

void BVolumeRoster::Rewind()
{
	VolumeList* volumes = (VolumeList*)fVolumes;
	volumes->clear();
	fNext = 0;
	// A failed read leaves the list empty: the walk then ends at once instead of giving part of
	// the table.
	if (mounted_volumes(volumes) != B_OK)
		volumes->clear();
}

status_t BVolumeRoster::GetNextVolume(BVolume* volume)
{
	if (volume == NULL)
		return B_BAD_VALUE;
	if (fNext < 0)
		Rewind();
	VolumeList* volumes = (VolumeList*)fVolumes;
	if ((size_t)fNext < volumes->size()) {
		const MountedVolume& next = (*volumes)[fNext++];
		return volume->_SetTo(next.device, next.point.c_str(), next.source.c_str());
	}
	volume->Unset();
	return B_BAD_VALUE;
}

status_t BVolumeRoster::GetBootVolume(BVolume* volume)
{
	if (volume == NULL)
		return B_BAD_VALUE;
	dev_t device;
	status_t status = boot_device(&device);
	if (status != B_OK) {
		volume->Unset();
		return status;
	}
	return volume->SetTo(device);
}
