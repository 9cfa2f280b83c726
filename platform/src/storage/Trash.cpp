/*
 * Finds or makes the trash that belongs to a device, and moves entries into it with a .trashinfo
 * record. trash_files_folder goes from a device to a files/ folder, while is_trash_files_folder
 * goes back from such a folder to the trash and top that move_to_trash needs. Both paths that
 * create folders go through private_folder, which checks what it opened. The record is written
 * before the entry moves and is removed again if the move fails.
 */
#include "storage/Trash.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <Directory.h>
#include <StorageDefs.h>

#include "storage/MountTable.h"
#include "storage/PathUtil.h"

namespace kit {

static std::string user_id()
{
	return std::to_string((unsigned long)getuid());
}

// Opens the folder name in the open folder parent, making it (0700) when it
// is missing. Only a real folder of the user's own, closed to group and
// others, will do: anything else could let another user see or plant what
// is trashed.
static status_t private_folder(int parent, const char* name, int* out)
{
	// Creating first and accepting EEXIST leaves no gap between a test and the creation. Whatever
	// already has the name must still pass the checks below.
	if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
		return errno_status();
	// O_NOFOLLOW refuses a link in place of the folder, and fstat on the descriptor examines the
	// very folder that was opened, even if the name is changed meanwhile.
	int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return errno == ELOOP || errno == ENOTDIR ? B_NOT_ALLOWED : errno_status();
	struct stat st;
	// Any group or other bit fails: 0750 & 077 is 050 and is refused, 0700 gives 0 and passes.
	if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
		close(fd);
		return B_NOT_ALLOWED;
	}
	*out = fd;
	return B_OK;
}

// The trash name in the open folder parent, with its files/ and info/.
static status_t open_trash(int parent, const char* name)
{
	// The descriptors serve only to create and check the folders; the caller gets just the status,
	// and each one opened is closed here.
	int trash, files, info;
	status_t status = private_folder(parent, name, &trash);
	if (status != B_OK)
		return status;
	status = private_folder(trash, "files", &files);
	if (status == B_OK) {
		close(files);
		status = private_folder(trash, "info", &info);
		if (status == B_OK)
			close(info);
	}
	close(trash);
	return status;
}

static status_t open_trash_in(const std::string& parent, const std::string& name)
{
	int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return errno_status();
	status_t status = open_trash(fd, name.c_str());
	close(fd);
	return status;
}

static bool uses_home_trash(dev_t device, const std::string& home)
{
	// A device of -1 names no volume and selects the home trash, as do the boot device and the
	// device that holds home.
	if (device == (dev_t)-1)
		return true;
	dev_t other;
	return (boot_device(&other) == B_OK && other == device)
		|| (device_of(home, &other) && other == device);
}

// "" for "/", so that names join with one slash.
static std::string base_of(const std::string& top)
{
	return top == "/" ? std::string() : top;
}

status_t trash_files_folder(dev_t device, std::string* files)
{
	std::string home;
	status_t status = home_trash(&home);
	if (status != B_OK)
		return status;
	std::string trash;
	if (uses_home_trash(device, home)) {
		// Only the parent is made here; the last folder is left to private_folder, so that it is
		// checked as well.
		status = create_directory(parent_of(home).c_str(), 0700);
		if (status == B_OK)
			status = open_trash_in(parent_of(home), leaf_of(home));
		trash = home;
	} else {
		MountedVolume volume;
		if (!find_mounted_volume(device, &volume))
			return B_ENTRY_NOT_FOUND;
		std::string base = base_of(volume.point);
		// $topdir/.Trash counts only as a real folder with the sticky bit;
		// when it fails in any way, $topdir/.Trash-$uid is used (the
		// freedesktop.org trash layout's "Trash directories", methods 1 and 2).
		struct stat shared;
		// Starting from an error sends both a skipped and a failed shared folder to the fallback
		// below.
		status = B_ENTRY_NOT_FOUND;
		if (lstat((base + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode)
			&& (shared.st_mode & S_ISVTX) != 0) {
			trash = base + "/.Trash/" + user_id();
			status = open_trash_in(base + "/.Trash", user_id());
		}
		if (status != B_OK) {
			trash = base + "/.Trash-" + user_id();
			status = open_trash_in(volume.point, ".Trash-" + user_id());
		}
	}
	if (status != B_OK)
		return status;
	*files = trash + "/files";
	return check_limits(*files);
}

bool is_trash_files_folder(const std::string& folder, std::string* trash, std::string* top)
{
	if (leaf_of(folder) != "files")
		return false;
	std::string candidate = parent_of(folder);
	std::string home;
	if (home_trash(&home) == B_OK && candidate == home) {
		*trash = candidate;
		// An empty top marks the home trash, and info_text then records the full path.
		top->clear();
		return true;
	}
	struct stat st;
	MountedVolume volume;
	if (stat(folder.c_str(), &st) != 0 || !find_mounted_volume(st.st_dev, &volume))
		return false;
	std::string base = base_of(volume.point);
	// These must stay the same two names that trash_files_folder builds, or its own folders would
	// not be recognized.
	if (candidate != base + "/.Trash/" + user_id() && candidate != base + "/.Trash-" + user_id())
		return false;
	*trash = candidate;
	*top = volume.point;
	return true;
}

// The Path key of a .trashinfo ("Contents of a trash directory"): escaped
// as in URIs, every byte but the unreserved ones and '/'.
static std::string percent_encoded(const std::string& path)
{
	static const char kHex[] = "0123456789ABCDEF";
	std::string out;
	// The unsigned type keeps bytes above 127 positive, so c >> 4 stays within kHex. A space
	// (0x20) becomes %20, and the bytes C3 A9 become %C3%A9.
	for (unsigned char c : path) {
		if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
			|| strchr("-_.~/", c) != NULL)
			out += (char)c;
		else {
			out += '%';
			out += kHex[c >> 4];
			out += kHex[c & 15];
		}
	}
	return out;
}

static std::string info_text(const std::string& path, const std::string& top)
{
	// In a volume's trash the path is recorded relative to top: with top "/mnt/usb",
	// "/mnt/usb/a/b" becomes "a/b". Comparing with the slash added keeps "/mnt/usb2/x" from
	// matching.
	std::string recorded = path;
	if (top == "/")
		recorded = path.substr(1);
	else if (!top.empty() && path.compare(0, top.size() + 1, top + "/") == 0)
		recorded = path.substr(top.size() + 1);
	char date[32] = "";
	time_t now = time(NULL);
	struct tm local;
	if (localtime_r(&now, &local) != NULL)
		strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
	return "[Trash Info]\nPath=" + percent_encoded(recorded) + "\nDeletionDate=" + date + "\n";
}

static status_t write_all(int fd, const std::string& text)
{
	size_t done = 0;
	// A write may take only part of the text, so the loop goes on from done; an interrupted write
	// is simply repeated.
	while (done < text.size()) {
		ssize_t written = write(fd, text.data() + done, text.size() - done);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return written < 0 ? errno_status() : B_IO_ERROR;
		done += written;
	}
	// The record is flushed before the caller moves the entry.
	return fsync(fd) == 0 ? B_OK : errno_status();
}

status_t move_to_trash(const std::string& path, const std::string& trash, const std::string& top,
	const std::string& name)
{
	std::string infoName = name + ".trashinfo";
	if (name.empty() || name.find('/') != std::string::npos)
		return B_BAD_VALUE;
	// The limit applies to the name with its suffix, which is 10 bytes longer than the entry's
	// own.
	if (infoName.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	int parent = open(parent_of(trash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (parent < 0)
		return errno_status();
	int trashFd, info = -1;
	status_t status = private_folder(parent, leaf_of(trash).c_str(), &trashFd);
	close(parent);
	if (status == B_OK) {
		status = private_folder(trashFd, "info", &info);
		close(trashFd);
	}
	if (status != B_OK)
		return status;

	// O_EXCL claims the name: if a record with it exists, this fails before the entry is touched,
	// and the caller has to try another name.
	int fd = openat(info, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
		0600);
	if (fd < 0) {
		status = errno_status();
		close(info);
		return status;
	}
	status = write_all(fd, info_text(path, top));
	// A close error counts only when the write succeeded, so the first error is the one returned.
	if (close(fd) != 0 && status == B_OK)
		status = errno_status();
	if (status == B_OK)
		status = move_entry(path.c_str(), (trash + "/files/" + name).c_str(), false);
	// Only the record created above can be removed here, since a name already taken has returned
	// earlier.
	if (status != B_OK)
		unlinkat(info, infoName.c_str(), 0);
	close(info);
	return status;
}

} // namespace kit
