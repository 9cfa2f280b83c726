/*
 * Turns the lines of /proc/self/mountinfo into entries, drops those whose point is not a folder or
 * shows another mount, and folds the rest into one volume per st_dev. Nothing is cached: a lookup
 * by device reads the table again, so its answer is as fresh as the call. The device lookups for
 * paths do not use the table; they ask stat and climb towards the root until something answers.
 */
#include "storage/MountTable.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <FindDirectory.h>
#include <Path.h>

#include "storage/PathUtil.h"

namespace kit {

static bool is_octal(char c)
{
	return c >= '0' && c <= '7';
}

// The table's fields escape blanks, tabs, newlines and backslashes as \ooo.
static std::string unescape(const char* field, size_t length)
{
	std::string out;
	for (size_t i = 0; i < length; i++) {
		// The first digit stops at 3 so that the value fits one byte: \040 gives 0 << 6 | 4 << 3 |
		// 0 = 32, a blank, and \377 gives 255. A backslash without three such digits after it is
		// copied as it stands.
		if (field[i] == '\\' && i + 3 < length && is_octal(field[i + 1]) && field[i + 1] <= '3'
			&& is_octal(field[i + 2]) && is_octal(field[i + 3])) {
			out += (char)(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3)
				| (field[i + 3] - '0'));
			i += 3;
		} else
			out += field[i];
	}
	return out;
}

static bool parse_number(const std::string& text, uint32* value)
{
	// Ten digits cannot overflow the 64-bit sum, and 4294967295 has ten; 4294967296 passes here
	// and fails the range check below.
	if (text.empty() || text.size() > 10)
		return false;
	uint64 result = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
		result = result * 10 + (c - '0');
	}
	if (result > 0xFFFFFFFFu)
		return false;
	*value = (uint32)result;
	return true;
}

// id parent major:minor root point options [optional fields...] - type source
// super-options
bool parse_mount_line(const char* line, size_t length, MountEntry* entry)
{
	std::vector<std::string> fields;
	size_t start = 0;
	while (start < length) {
		size_t end = start;
		while (end < length && line[end] != ' ')
			end++;
		if (end > start)
			fields.push_back(unescape(line + start, end - start));
		start = end + 1;
	}
	// Fields 0 to 5 are fixed, so the search for the "-" starts behind them and a "-" among them
	// is not taken for the separator.
	size_t separator = 6;
	while (separator < fields.size() && fields[separator] != "-")
		separator++;
	// This also refuses lines with too few fields or no separator, which makes the fixed indexes
	// below valid.
	if (separator + 2 >= fields.size())
		return false;
	uint32 id, major, minor;
	size_t colon = fields[2].find(':');
	if (colon == std::string::npos || !parse_number(fields[0], &id) || id > INT32_MAX
		|| !parse_number(fields[2].substr(0, colon), &major)
		|| !parse_number(fields[2].substr(colon + 1), &minor))
		return false;
	if (fields[3].empty() || fields[3][0] != '/' || fields[4].empty() || fields[4][0] != '/')
		return false;
	entry->id = (int32)id;
	entry->major = major;
	entry->minor = minor;
	entry->root = fields[3];
	entry->point = fields[4];
	entry->type = fields[separator + 1];
	entry->source = fields[separator + 2];
	return true;
}

// The id of the mount that shows at the path, or -1 where the kernel cannot
// tell.
static int64 visible_mount(const std::string& path)
{
	struct statx stx;
	// The call can succeed without filling in the mount id; only the mask tells.
	if (statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &stx) != 0
		|| (stx.stx_mask & STATX_MNT_ID) == 0)
		return -1;
	return (int64)stx.stx_mnt_id;
}

status_t mounted_volumes(std::vector<MountedVolume>* volumes)
{
	FILE* table = fopen("/proc/self/mountinfo", "re");
	if (table == NULL)
		return errno_status();
	volumes->clear();
	// Runs parallel to volumes: showsRoot[i] tells whether volumes[i] came from a mount of the
	// file system's own root.
	std::vector<bool> showsRoot;
	char* line = NULL;
	size_t capacity = 0;
	ssize_t length;
	while ((length = getline(&line, &capacity, table)) > 0) {
		if (line[length - 1] == '\n')
			length--;
		MountEntry entry;
		if (!parse_mount_line(line, length, &entry))
			continue;
		struct stat st;
		if (stat(entry.point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
			continue;
		int64 visible = visible_mount(entry.point);
		if (visible >= 0 && visible != entry.id)
			continue; // covered by a later mount
		bool own = entry.root == "/";
		size_t i = 0;
		while (i < volumes->size() && (*volumes)[i].device != st.st_dev)
			i++;
		if (i < volumes->size()) {
			// If /sub of a device is mounted at /a and later its root at /b, the volume keeps its
			// place in the list but its point becomes /b. Further mounts of that root change
			// nothing.
			if (own && !showsRoot[i]) {
				(*volumes)[i].point = entry.point;
				(*volumes)[i].source = entry.source;
				showsRoot[i] = true;
			}
			continue;
		}
		volumes->push_back(MountedVolume{st.st_dev, entry.point, entry.source});
		showsRoot.push_back(own);
	}
	free(line);
	fclose(table);
	return B_OK;
}

bool find_mounted_volume(dev_t device, MountedVolume* volume)
{
	std::vector<MountedVolume> volumes;
	if (mounted_volumes(&volumes) != B_OK)
		return false;
	for (const MountedVolume& candidate : volumes) {
		if (candidate.device == device) {
			*volume = candidate;
			return true;
		}
	}
	return false;
}

bool device_of(std::string path, dev_t* device)
{
	// With /home/x/y missing, /home/x is tried next, then /home. Any stat failure climbs, and
	// parent_of ends at "/", which ends the loop.
	for (;;) {
		struct stat st;
		if (stat(path.c_str(), &st) == 0) {
			*device = st.st_dev;
			return true;
		}
		if (path == "/" || path.empty())
			return false;
		path = parent_of(path);
	}
}

status_t boot_device(dev_t* device)
{
	BPath home;
	status_t status = find_directory(B_USER_DIRECTORY, &home, false);
	if (status != B_OK)
		return status;
	return device_of(home.Path(), device) ? (status_t)B_OK : (status_t)B_ENTRY_NOT_FOUND;
}

} // namespace kit
