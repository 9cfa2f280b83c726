/*
 * Keeps one mounted volume as a device number with heap copies of its mount point and name.
 * SetTo() looks the device up in the mount table and passes the strings to _SetTo(), which the
 * volume roster also calls with entries it has already read. Both strings are set exactly while
 * fStatus is B_OK, so methods check the status before they use them. Space and the read-only flag
 * are asked of the file system on each call.
 */
#include <Volume.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <Directory.h>

#include "storage/MountTable.h"
#include "storage/PathUtil.h"

using namespace kit;

BVolume::BVolume() : fDevice(-1), fStatus(B_NO_INIT), fRoot(NULL), fName(NULL)
{
}

BVolume::BVolume(dev_t device) : fDevice(-1), fStatus(B_NO_INIT), fRoot(NULL), fName(NULL)
{
	SetTo(device);
}

BVolume::BVolume(const BVolume& other) : fDevice(-1), fStatus(B_NO_INIT), fRoot(NULL), fName(NULL)
{
	*this = other;
}

BVolume::~BVolume()
{
	Unset();
}

BVolume& BVolume::operator=(const BVolume& other)
{
	if (this == &other)
		return *this;
	Unset();
	// The copy takes over the reason for the failure, so InitCheck() gives the same answer on
	// both.
	if (other.fStatus != B_OK) {
		fStatus = other.fStatus;
		return *this;
	}
	fRoot = strdup(other.fRoot);
	fName = strdup(other.fName);
	if (fRoot == NULL || fName == NULL) {
		Unset();
		fStatus = B_NO_MEMORY;
		return *this;
	}
	fDevice = other.fDevice;
	fStatus = B_OK;
	return *this;
}

bool BVolume::operator==(const BVolume& other) const
{
	// Two volumes that are not set up are equal whatever their error codes; one that is set up
	// never equals one that is not.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fDevice == other.fDevice;
}

bool BVolume::operator!=(const BVolume& other) const
{
	return !(*this == other);
}

status_t BVolume::SetTo(dev_t device)
{
	Unset();
	MountedVolume volume;
	if (device == (dev_t)-1 || !find_mounted_volume(device, &volume)) {
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	return _SetTo(device, volume.point.c_str(), volume.source.c_str());
}

status_t BVolume::_SetTo(dev_t device, const char* point, const char* source)
{
	// The arguments must not be this object's own strings, which are freed here before anything is
	// copied.
	Unset();
	std::string name = leaf_of(point);
	if (name.empty())
		name = leaf_of(source);
	// The limit counts the terminating null: GetName() copies without a length and relies on it,
	// so the caller's buffer needs B_FILE_NAME_LENGTH bytes.
	if (name.empty() || name.size() >= B_FILE_NAME_LENGTH)
		name = "/";
	fRoot = strdup(point);
	fName = strdup(name.c_str());
	if (fRoot == NULL || fName == NULL) {
		Unset();
		fStatus = B_NO_MEMORY;
		return fStatus;
	}
	fDevice = device;
	fStatus = B_OK;
	return B_OK;
}

void BVolume::Unset()
{
	free(fRoot);
	free(fName);
	fRoot = NULL;
	fName = NULL;
	fDevice = -1;
	fStatus = B_NO_INIT;
}

status_t BVolume::InitCheck() const
{
	return fStatus;
}

dev_t BVolume::Device() const
{
	return fDevice;
}

status_t BVolume::GetRootDirectory(BDirectory* directory) const
{
	if (directory == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	status_t status = directory->SetTo(fRoot);
	if (status != B_OK)
		return status;
	// Unmounted, or mounted over, since the volume was set up.
	struct stat st;
	if (directory->GetStat(&st) != B_OK || st.st_dev != fDevice) {
		directory->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return B_OK;
}

status_t BVolume::GetName(char* name) const
{
	if (name == NULL)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	memcpy(name, fName, strlen(fName) + 1);
	return B_OK;
}

bool BVolume::IsReadOnly() const
{
	struct statvfs info;
	// False also means that the volume is not set up or could not be asked.
	return fStatus == B_OK && statvfs(fRoot, &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

off_t BVolume::Capacity() const
{
	struct statvfs info;
	if (fStatus != B_OK)
		return fStatus;
	if (statvfs(fRoot, &info) != 0)
		return errno_status();
	return (off_t)info.f_blocks * info.f_frsize;
}

off_t BVolume::FreeBytes() const
{
	struct statvfs info;
	if (fStatus != B_OK)
		return fStatus;
	if (statvfs(fRoot, &info) != 0)
		return errno_status();
	// f_bavail leaves out blocks reserved for privileged users, so this can be less than
	// Capacity() minus the used space.
	return (off_t)info.f_bavail * info.f_frsize;
}
