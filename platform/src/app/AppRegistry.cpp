#include "app/AppRegistry.h"

#include <Message.h>
#include <Mime.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "storage/PathUtil.h"

namespace {

const uint32 kRecordWhat = 0x4B415050; // 'KAPP'
// A registration is a few hundred bytes; anything much larger is not one.
const off_t kMaxRecordSize = 64 * 1024;

// A folder only this user can enter: a real folder, owned, no access for
// group or others.
status_t check_private_folder(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return kit::errno_status();
	if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
		return B_NOT_ALLOWED;
	return B_OK;
}

status_t make_private_folder(const std::string& path)
{
	if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
		return kit::errno_status();
	// Whoever made it, it is used only when it passes the checks.
	return check_private_folder(path);
}

// $XDG_CACHE_HOME, else ~/.cache, created (mode 0700) when missing: a folder
// of this user's that nobody else may write to.
status_t user_cache_folder(std::string* out)
{
	std::string folder;
	const char* cache = getenv("XDG_CACHE_HOME");
	const char* home = getenv("HOME");
	if (cache != NULL && cache[0] == '/')
		folder = cache;
	else if (home != NULL && home[0] == '/')
		folder = std::string(home) + "/.cache";
	else
		return B_ENTRY_NOT_FOUND;
	std::string tidied;
	status_t status = kit::tidy_path(folder.c_str(), true, &tidied);
	if (status != B_OK)
		return status;
	if (mkdir(tidied.c_str(), 0700) != 0 && errno != EEXIST)
		return kit::errno_status();
	struct stat st;
	if (stat(tidied.c_str(), &st) != 0)
		return kit::errno_status();
	if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
		return B_NOT_ALLOWED;
	*out = tidied;
	return B_OK;
}

// Not waiting for a FIFO that stands at a registration's name.
bool read_app_record(const std::string& path, kit::AppRecord* record)
{
	int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return false;
	struct stat st;
	bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size > 0
		&& st.st_size <= kMaxRecordSize;
	std::unique_ptr<char[]> bytes;
	if (ok) {
		bytes.reset(new char[(size_t)st.st_size]);
		ok = read(fd, bytes.get(), (size_t)st.st_size) == (ssize_t)st.st_size;
	}
	close(fd);
	BMessage message;
	if (!ok || message.Unflatten(bytes.get(), (ssize_t)st.st_size) != B_OK
		|| message.what != kRecordWhat)
		return false;
	const char* signature;
	const char* executable;
	int32 team, thread, flags;
	int64 device, node, start;
	if (message.FindString("signature", &signature) != B_OK
		|| message.FindString("path", &executable) != B_OK
		|| message.FindInt32("team", &team) != B_OK || message.FindInt32("thread", &thread) != B_OK
		|| message.FindInt32("flags", &flags) != B_OK
		|| message.FindInt64("device", &device) != B_OK || message.FindInt64("node", &node) != B_OK
		|| message.FindInt64("start", &start) != B_OK)
		return false;
	record->team = team;
	record->thread = thread;
	record->flags = (uint32)flags;
	record->signature = signature;
	record->path = executable;
	record->device = (dev_t)device;
	record->node = (ino_t)node;
	record->start = (uint64)start;
	return true;
}

std::string team_file_path(const std::string& folder, team_id team, const char* suffix)
{
	char leaf[48];
	snprintf(leaf, sizeof(leaf), "%d%s", (int)team, suffix);
	return folder + "/" + leaf;
}

// The registration goes last: a program no longer seen running has left
// nothing behind.
void remove_entries(const std::string& folder, team_id team)
{
	unlink(team_file_path(folder, team, ".sock").c_str());
	unlink(team_file_path(folder, team, ".app.new").c_str());
	unlink(team_file_path(folder, team, ".app").c_str());
}

// The team named by a leaf "<team><suffix>", or -1.
team_id team_of_leaf(const char* leaf, const char** suffix)
{
	char* end;
	errno = 0;
	long team = strtol(leaf, &end, 10);
	if (end == leaf || leaf[0] < '0' || leaf[0] > '9' || errno != 0 || team <= 0
		|| team > INT32_MAX)
		return -1;
	*suffix = end;
	return (team_id)team;
}

} // namespace

bool kit::valid_signature(const char* signature)
{
	if (signature == NULL || strncasecmp(signature, "application/", 12) != 0)
		return false;
	size_t length = strlen(signature);
	if (length <= 12 || length >= B_MIME_TYPE_LENGTH)
		return false;
	for (size_t i = 12; i < length; i++) {
		unsigned char c = (unsigned char)signature[i];
		if (c <= ' ' || c >= 0x7f || strchr("()<>@,;:\\\"/[]?=", c) != NULL)
			return false;
	}
	return true;
}

status_t kit::runtime_folder(std::string* out)
{
	std::string base;
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime != NULL && runtime[0] == '/') {
		// The session's folder must be private too; one that is not is
		// refused rather than replaced, so programs never split between two.
		status_t status = kit::tidy_path(runtime, true, &base);
		if (status == B_OK)
			status = check_private_folder(base);
		if (status != B_OK)
			return status;
		base += "/kit";
	} else {
		// No session folder: one in the user's own cache folder, as other
		// desktop services fall back, never a name in a shared folder that
		// another user could take first.
		status_t status = user_cache_folder(&base);
		if (status != B_OK)
			return status;
		base += "/kit-runtime";
	}
	status_t status = make_private_folder(base);
	if (status == B_OK)
		*out = base;
	return status;
}

status_t kit::app_socket_path(team_id team, std::string* out)
{
	std::string folder;
	status_t status = kit::runtime_folder(&folder);
	if (status != B_OK)
		return status;
	std::string path = team_file_path(folder, team, ".sock");
	if (path.size() >= sizeof(((struct sockaddr_un*)NULL)->sun_path))
		return B_NAME_TOO_LONG;
	*out = path;
	return B_OK;
}

namespace {

// A killed program's first thread turns zombie while its other threads are
// still on their way out, holding its files (its socket) open: the program
// is gone only once the zombie is alone.
bool last_thread_gone(team_id team)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/task", (int)team);
	DIR* tasks = opendir(path);
	if (tasks == NULL)
		return true;
	int count = 0;
	while (struct dirent* entry = readdir(tasks)) {
		if (entry->d_name[0] != '.')
			count++;
	}
	closedir(tasks);
	return count <= 1;
}

} // namespace

uint64 kit::team_start(team_id team)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/stat", (int)team);
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	char buffer[1024];
	ssize_t length = read(fd, buffer, sizeof(buffer) - 1);
	close(fd);
	if (length <= 0)
		return 0;
	buffer[length] = '\0';
	// "pid (name) state ..." with the start time the 22nd field; the name
	// may hold anything, so the fields are counted from its last ')'.
	char* p = strrchr(buffer, ')');
	if (p == NULL || p[1] != ' ')
		return 0;
	p += 2;
	if ((*p == 'Z' || *p == 'X') && last_thread_gone(team))
		return 0;
	for (int field = 3; field < 22; field++) {
		p = strchr(p, ' ');
		if (p == NULL)
			return 0;
		p++;
	}
	return strtoull(p, NULL, 10);
}

status_t kit::register_app(const kit::AppRecord& record)
{
	std::string folder;
	status_t status = kit::runtime_folder(&folder);
	if (status != B_OK)
		return status;
	BMessage message(kRecordWhat);
	message.AddString("signature", record.signature.c_str());
	message.AddString("path", record.path.c_str());
	message.AddInt32("team", record.team);
	message.AddInt32("thread", record.thread);
	message.AddInt32("flags", (int32)record.flags);
	message.AddInt64("device", (int64)record.device);
	message.AddInt64("node", (int64)record.node);
	message.AddInt64("start", (int64)record.start);
	ssize_t size = message.FlattenedSize();
	if (size <= 0 || size > kMaxRecordSize)
		return B_BAD_VALUE;
	std::unique_ptr<char[]> bytes(new char[(size_t)size]);
	status = message.Flatten(bytes.get(), size);
	if (status != B_OK)
		return status;

	std::string fresh = team_file_path(folder, record.team, ".app.new");
	std::string final = team_file_path(folder, record.team, ".app");
	unlink(fresh.c_str());
	int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return kit::errno_status();
	bool written = write(fd, bytes.get(), (size_t)size) == size;
	if (close(fd) != 0)
		written = false;
	if (!written || rename(fresh.c_str(), final.c_str()) != 0) {
		status = written ? kit::errno_status() : B_IO_ERROR;
		unlink(fresh.c_str());
		return status;
	}
	return B_OK;
}

void kit::unregister_app(team_id team)
{
	std::string folder;
	if (kit::runtime_folder(&folder) == B_OK)
		remove_entries(folder, team);
}

status_t kit::list_apps(std::vector<kit::AppRecord>* out)
{
	std::string folder;
	status_t status = kit::runtime_folder(&folder);
	if (status != B_OK)
		return status;
	DIR* dir = opendir(folder.c_str());
	if (dir == NULL)
		return kit::errno_status();
	std::vector<kit::AppRecord> found;
	std::vector<team_id> stale;
	while (struct dirent* entry = readdir(dir)) {
		const char* suffix;
		team_id team = team_of_leaf(entry->d_name, &suffix);
		if (team < 0)
			continue;
		uint64 start = kit::team_start(team);
		if (strcmp(suffix, ".app") == 0) {
			kit::AppRecord record;
			bool read = read_app_record(folder + "/" + entry->d_name, &record);
			// A registration whose process has gone, or whose id another
			// process has taken since, is stale; one still being written
			// by a live process is left alone.
			if (read && record.team == team && start != 0 && record.start == start)
				found.push_back(record);
			else if (start == 0 || read)
				stale.push_back(team);
		} else if (start == 0 && (strcmp(suffix, ".sock") == 0 || strcmp(suffix, ".app.new") == 0))
			stale.push_back(team); // left by a process that died while registering
	}
	closedir(dir);
	for (team_id team : stale)
		remove_entries(folder, team);
	std::sort(found.begin(), found.end(), [](const kit::AppRecord& a, const kit::AppRecord& b) {
		return a.start != b.start ? a.start < b.start : a.team < b.team;
	});
	out->swap(found);
	return B_OK;
}

status_t kit::find_app(team_id team, kit::AppRecord* out)
{
	if (team <= 0)
		return B_BAD_TEAM_ID;
	std::string folder;
	status_t status = kit::runtime_folder(&folder);
	if (status != B_OK)
		return status;
	kit::AppRecord record;
	uint64 start = kit::team_start(team);
	if (!read_app_record(team_file_path(folder, team, ".app"), &record) || record.team != team
		|| start == 0 || record.start != start) {
		if (start == 0 || record.start != 0)
			remove_entries(folder, team);
		return B_BAD_TEAM_ID;
	}
	*out = record;
	return B_OK;
}
