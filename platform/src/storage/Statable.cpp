/*
 * Reads and changes single fields of a file's stat. Getters and type tests ask GetStat afresh each
 * time, so two calls in a row can see different states of the file. Setters fill one field of a
 * zeroed stat and hand it to _SetStat with the flag for that field. node_ref pairs device and
 * inode, since an inode number is unique only within its device.
 */
#include <Statable.h>

node_ref::node_ref() : device(-1), node(-1)
{
}

node_ref::node_ref(dev_t device_, ino_t node_) : device(device_), node(node_)
{
}

bool node_ref::operator==(const node_ref& other) const
{
	return device == other.device && node == other.node;
}

bool node_ref::operator!=(const node_ref& other) const
{
	return !(*this == other);
}

// Device decides first, then node: (1, 9) sorts before (2, 3), and (2, 3) before (2, 5). Two refs
// that are equal by operator== are never less than each other, as sorted containers need.
bool node_ref::operator<(const node_ref& other) const
{
	if (device != other.device)
		return device < other.device;
	return node < other.node;
}

// Every getter: a null output is refused, and the output is written only
// when the stat succeeded.
template <typename Value, typename Read>
static status_t read_stat(const BStatable* statable, Value* value, Read read)
{
	if (value == NULL)
		return B_BAD_VALUE;
	struct stat st;
	status_t status = statable->GetStat(&st);
	if (status == B_OK)
		*value = read(st);
	return status;
}

BStatable::~BStatable()
{
}

// False also covers a failed GetStat, so it does not prove that the entry is of another kind.
bool BStatable::IsFile() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BStatable::IsDirectory() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

// Depends on GetStat describing the link itself; a stat that followed links would not report
// S_ISLNK.
bool BStatable::IsSymLink() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BStatable::GetNodeRef(node_ref* ref) const
{
	return read_stat(this, ref,
		[](const struct stat& st) { return node_ref(st.st_dev, st.st_ino); });
}

status_t BStatable::GetOwner(uid_t* owner) const
{
	return read_stat(this, owner, [](const struct stat& st) { return st.st_uid; });
}

status_t BStatable::SetOwner(uid_t owner)
{
	struct stat st = {};
	st.st_uid = owner;
	return _SetStat(st, kSetOwner);
}

status_t BStatable::GetGroup(gid_t* group) const
{
	return read_stat(this, group, [](const struct stat& st) { return st.st_gid; });
}

status_t BStatable::SetGroup(gid_t group)
{
	struct stat st = {};
	st.st_gid = group;
	return _SetStat(st, kSetGroup);
}

status_t BStatable::GetPermissions(mode_t* permissions) const
{
	// The mask drops the file type and keeps the set-ID, sticky and rwx bits: 0100644 gives 0644.
	return read_stat(this, permissions, [](const struct stat& st) { return st.st_mode & 07777; });
}

status_t BStatable::SetPermissions(mode_t permissions)
{
	struct stat st = {};
	st.st_mode = permissions & 07777;
	return _SetStat(st, kSetPermissions);
}

status_t BStatable::GetSize(off_t* size) const
{
	return read_stat(this, size, [](const struct stat& st) { return st.st_size; });
}

status_t BStatable::GetModificationTime(time_t* mtime) const
{
	return read_stat(this, mtime, [](const struct stat& st) { return st.st_mtime; });
}

status_t BStatable::SetModificationTime(time_t mtime)
{
	struct stat st = {};
	st.st_mtime = mtime;
	return _SetStat(st, kSetModificationTime);
}

status_t BStatable::GetAccessTime(time_t* atime) const
{
	return read_stat(this, atime, [](const struct stat& st) { return st.st_atime; });
}

status_t BStatable::SetAccessTime(time_t atime)
{
	struct stat st = {};
	st.st_atime = atime;
	return _SetStat(st, kSetAccessTime);
}
