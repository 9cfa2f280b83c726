/*
 * Answers which applications run, finds the program for a MIME type and starts programs. Questions
 * by signature or file go through find_running, which scans a fresh list of registration records,
 * and fill_info turns the match into an app_info. A launch by type resolves it with FindApp, then
 * joins the launches by entry in _Spawn, which starts the process and leaves its reaping to a
 * detached thread. An initial message goes through _Deliver after _Spawn, because it can be sent
 * only once the new program has registered. The methods keep nothing between calls.
 */
#include <Roster.h>

#include "app/AppRegistry.h"
#include "app/RemoteMessaging.h"

#include <FindDirectory.h>
#include <Message.h>
#include <MimeType.h>
#include <OS.h>
#include <Path.h>
#include <TypeConstants.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "storage/AttrUtil.h"
#include "storage/PathUtil.h"

extern char** environ;

namespace {

const BRoster sRoster;

// How long a launch with a message waits for the application to register.
const bigtime_t kRegisterWait = 5000000;
// The delivery timeout of that message.
const bigtime_t kInitialMessageTimeout = 1000000;

// FindApp searches these in order, so an application in an earlier folder wins over one with the
// same signature in a later folder.
const directory_which kAppFolders[] = {B_APPS_DIRECTORY, B_PREFERENCES_DIRECTORY,
	B_UTILITIES_DIRECTORY};

void fill_info(const kit::AppRecord& record, app_info* info)
{
	info->thread = record.thread;
	info->team = record.team;
	info->port = -1;
	info->flags = record.flags;
	// strncpy writes no terminator when the signature fills the space, hence the copy one byte
	// short and the explicit end.
	strncpy(info->signature, record.signature.c_str(), sizeof(info->signature) - 1);
	info->signature[sizeof(info->signature) - 1] = '\0';
	get_ref_for_path(record.path.c_str(), &info->ref);
}

// The signature an executable carries, or "".
std::string signature_of(const char* path)
{
	// O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOCTTY keeps a terminal from
	// becoming the controlling one.
	int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	if (fd < 0)
		return std::string();
	char signature[B_MIME_TYPE_LENGTH];
	// With the buffer zeroed and its last byte never read into, an attribute stored without a
	// terminator still ends as a string.
	memset(signature, 0, sizeof(signature));
	ssize_t length = kit::attr_read(fd, B_APP_SIGNATURE_ATTRIBUTE, B_MIME_STRING_TYPE, 0, signature,
		sizeof(signature) - 1);
	close(fd);
	return length > 0 ? std::string(signature) : std::string();
}

bool is_executable_file(const char* path)
{
	// The regular-file test is needed because a folder with search permission passes access(X_OK)
	// too. stat follows links, so a link to a program counts.
	struct stat st;
	return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// Looks for the signature among the executables of a folder and, one level
// down, of its folders; names in sorted order, so the answer is stable. A
// folder met before (through a link such as /usr/bin/X11) is not read again.
bool search_folder(const std::string& folder, const char* signature, int depth,
	std::set<std::pair<dev_t, ino_t>>* seen, std::string* out)
{
	struct stat st;
	// The insert doubles as the test: it fails for a device and inode already in the set, which
	// also stops links that lead back to a parent folder.
	if (stat(folder.c_str(), &st) != 0 || !seen->insert({st.st_dev, st.st_ino}).second)
		return false;
	DIR* dir = opendir(folder.c_str());
	if (dir == NULL)
		return false;
	std::vector<std::string> names;
	while (struct dirent* entry = readdir(dir)) {
		// Besides hidden entries this drops "." and "..".
		if (entry->d_name[0] != '.')
			names.push_back(entry->d_name);
	}
	closedir(dir);
	std::sort(names.begin(), names.end());
	// Folders wait until the files here have been checked, so a direct match wins even if its name
	// sorts later: with a match in both "a/tool" and "z", the answer is "z".
	std::vector<std::string> folders;
	for (const std::string& name : names) {
		std::string path = folder + "/" + name;
		if (stat(path.c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			folders.push_back(path);
			continue;
		}
		if (S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0
			&& strcasecmp(signature_of(path.c_str()).c_str(), signature) == 0) {
			*out = path;
			return true;
		}
	}
	// FindApp starts with depth 1, so its subfolders are read with depth 0 and their own folders
	// are collected but not entered.
	if (depth > 0) {
		for (const std::string& path : folders) {
			if (search_folder(path, signature, depth - 1, seen, out))
				return true;
		}
	}
	return false;
}

bool same_file(const kit::AppRecord& record, const struct stat& st)
{
	// Comparing device and inode recognizes the program through any link or path, and tells it
	// from a new file put at the old path.
	return record.device == st.st_dev && record.node == st.st_ino;
}

// Callers pass either a signature or a ref and NULL for the other. The first match in list order
// wins; B_ERROR covers an unusable ref, a failed listing and no match alike.
status_t find_running(const char* signature, const entry_ref* ref, kit::AppRecord* out)
{
	struct stat st;
	if (ref != NULL) {
		std::string path;
		if (kit::ref_path(ref, &path) != B_OK || stat(path.c_str(), &st) != 0)
			return B_ERROR;
	}
	std::vector<kit::AppRecord> running;
	if (kit::list_apps(&running) != B_OK)
		return B_ERROR;
	for (const kit::AppRecord& record : running) {
		// st is filled in only when ref is given, so the ref test must stay ahead of same_file.
		if ((signature != NULL && strcasecmp(record.signature.c_str(), signature) == 0)
			|| (ref != NULL && same_file(record, st))) {
			*out = record;
			return B_OK;
		}
	}
	return B_ERROR;
}

void reap(pid_t pid)
{
	int status;
	// waitpid blocks until the child ends, which is why this runs on its own thread; a signal that
	// interrupts the wait just restarts it.
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

} // namespace

const BRoster* be_roster = &sRoster;

app_info::app_info() : thread(-1), team(-1), port(-1), flags(0)
{
	signature[0] = '\0';
}

app_info::~app_info()
{
}

BRoster::BRoster()
{
}

BRoster::~BRoster()
{
}

bool BRoster::IsRunning(const char* signature) const
{
	return TeamFor(signature) >= 0;
}

bool BRoster::IsRunning(entry_ref* ref) const
{
	return TeamFor(ref) >= 0;
}

team_id BRoster::TeamFor(const char* signature) const
{
	app_info info;
	status_t status = GetAppInfo(signature, &info);
	// Bad arguments keep their own code and other failures become B_BAD_TEAM_ID. Both are
	// negative, which lets IsRunning test for >= 0.
	if (status == B_BAD_VALUE)
		return status;
	return status == B_OK ? info.team : B_BAD_TEAM_ID;
}

team_id BRoster::TeamFor(entry_ref* ref) const
{
	app_info info;
	status_t status = GetAppInfo(ref, &info);
	if (status == B_BAD_VALUE)
		return status;
	return status == B_OK ? info.team : B_BAD_TEAM_ID;
}

status_t BRoster::GetAppInfo(const char* signature, app_info* info) const
{
	if (signature == NULL || info == NULL)
		return B_BAD_VALUE;
	kit::AppRecord record;
	status_t status = find_running(signature, NULL, &record);
	if (status == B_OK)
		fill_info(record, info);
	return status;
}

status_t BRoster::GetAppInfo(entry_ref* ref, app_info* info) const
{
	if (ref == NULL || info == NULL)
		return B_BAD_VALUE;
	kit::AppRecord record;
	status_t status = find_running(NULL, ref, &record);
	if (status == B_OK)
		fill_info(record, info);
	return status;
}

status_t BRoster::GetRunningAppInfo(team_id team, app_info* info) const
{
	if (info == NULL)
		return B_BAD_VALUE;
	kit::AppRecord record;
	status_t status = kit::find_app(team, &record);
	if (status == B_OK)
		fill_info(record, info);
	return status;
}

status_t BRoster::FindApp(const char* mimeType, entry_ref* app) const
{
	if (mimeType == NULL || app == NULL || !BMimeType::IsValid(mimeType))
		return B_BAD_VALUE;
	char preferred[B_MIME_TYPE_LENGTH];
	preferred[0] = '\0';
	BMimeType type(mimeType);
	const char* signature = mimeType;
	// A preferred application comes first. Without one, a type such as "application/x-foo" is
	// itself taken as the signature, while "text/plain" has nothing to search for and fails.
	if (type.GetPreferredApp(preferred) == B_OK && preferred[0] != '\0')
		signature = preferred;
	else if (strncasecmp(mimeType, "application/", 12) != 0)
		return B_LAUNCH_FAILED_NO_PREFERRED_APP;

	kit::AppRecord record;
	if (find_running(signature, NULL, &record) == B_OK) {
		// The running program's file is used only if its path still leads to the same file; after
		// a replacement or removal the folders are searched instead.
		struct stat st;
		if (stat(record.path.c_str(), &st) == 0 && same_file(record, st))
			return get_ref_for_path(record.path.c_str(), app);
	}
	// One set serves all three searches, so a folder reachable from several of them is read once.
	std::set<std::pair<dev_t, ino_t>> seen;
	for (directory_which which : kAppFolders) {
		BPath folder;
		std::string found;
		if (find_directory(which, &folder) == B_OK
			&& search_folder(folder.Path(), signature, 1, &seen, &found))
			return get_ref_for_path(found.c_str(), app);
	}
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}

status_t BRoster::Launch(const char* mimeType, BMessage* initialMessage, team_id* appTeam) const
{
	entry_ref ref;
	status_t status = FindApp(mimeType, &ref);
	if (status != B_OK)
		return status;
	return Launch(&ref, initialMessage, appTeam);
}

status_t BRoster::Launch(const char* mimeType, int argc, const char* const* args,
	team_id* appTeam) const
{
	entry_ref ref;
	status_t status = FindApp(mimeType, &ref);
	if (status != B_OK)
		return status;
	return _Spawn(&ref, argc, args, appTeam);
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage* initialMessage,
	team_id* appTeam) const
{
	team_id team;
	status_t status = _Spawn(ref, 0, NULL, &team);
	if (status != B_OK)
		return status;
	// The team is stored before delivery, so the caller learns it even when _Deliver fails; the
	// program has been started by then and is not stopped.
	if (appTeam != NULL)
		*appTeam = team;
	return initialMessage != NULL ? _Deliver(team, initialMessage) : B_OK;
}

status_t BRoster::Launch(const entry_ref* ref, int argc, const char* const* args,
	team_id* appTeam) const
{
	return _Spawn(ref, argc, args, appTeam);
}

status_t BRoster::_Spawn(const entry_ref* ref, int argc, const char* const* args,
	team_id* appTeam) const
{
	if (ref == NULL || argc < 0 || (argc > 0 && args == NULL))
		return B_BAD_VALUE;
	std::string path;
	status_t status = kit::ref_path(ref, &path);
	if (status != B_OK)
		return status;
	struct stat st;
	// lstat sees the entry itself, stat its target. A dangling link therefore passes here and
	// fails on the next test with its own error, distinct from a missing entry.
	if (lstat(path.c_str(), &st) != 0)
		return B_ENTRY_NOT_FOUND;
	if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0)
		return B_LAUNCH_FAILED_NO_RESOLVE_LINK;
	if (!is_executable_file(path.c_str()))
		return B_LAUNCH_FAILED_EXECUTABLE;

	// The vector borrows its strings from path and args, which must stay unchanged until
	// posix_spawn returns. With argc 0 it holds just the path and the closing NULL.
	std::vector<char*> argv;
	argv.push_back(const_cast<char*>(path.c_str()));
	for (int i = 0; i < argc && args[i] != NULL; i++)
		argv.push_back(const_cast<char*>(args[i]));
	argv.push_back(NULL);

	// The program starts with default signal handling and nothing blocked,
	// whatever this program's threads have set.
	posix_spawnattr_t attributes;
	if (posix_spawnattr_init(&attributes) != 0)
		return B_NO_MEMORY;
	sigset_t none, all;
	sigemptyset(&none);
	sigfillset(&all);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &all);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
	// The program learns that a launcher waits for it to register.
	std::string marker = KIT_LAUNCHED_ENV "=1";
	std::vector<char*> envp;
	for (char** variable = environ; variable != NULL && *variable != NULL; variable++) {
		// sizeof counts the literal's terminator, which makes up for the "=": a name of 5
		// characters gives 6, so the comparison covers name and "=" but no value. An inherited
		// marker is dropped to leave exactly one.
		if (strncmp(*variable, KIT_LAUNCHED_ENV "=", sizeof(KIT_LAUNCHED_ENV)) != 0)
			envp.push_back(*variable);
	}
	envp.push_back(&marker[0]);
	envp.push_back(NULL);
	pid_t pid;
	// posix_spawn returns the error number itself rather than setting errno. The checks above
	// cannot foresee every failure, such as a file of unknown format.
	int error = posix_spawn(&pid, path.c_str(), NULL, &attributes, argv.data(), envp.data());
	posix_spawnattr_destroy(&attributes);
	switch (error) {
	case 0:
		break;
	case ENOEXEC:
	case EACCES:
	case ENOENT:
	case ELIBBAD:
		return B_LAUNCH_FAILED_EXECUTABLE;
	case ENOMEM:
		return B_NO_MEMORY;
	case EAGAIN:
		return B_NO_MORE_TEAMS;
	default:
		return B_LAUNCH_FAILED;
	}
	try {
		// A child that has ended must be waited for; the detached thread does so without holding
		// up the launch.
		std::thread(reap, pid).detach();
	} catch (const std::system_error&) {
		// Unreaped, it stays a zombie until this program ends; the roster
		// still knows it has gone.
	}
	if (appTeam != NULL)
		*appTeam = pid;
	return B_OK;
}

status_t BRoster::_Deliver(team_id team, const BMessage* message) const
{
	bigtime_t deadline = system_time() + kRegisterWait;
	kit::AppRecord record;
	// Polls about every millisecond for up to 5 seconds. The lookup comes first in each round, so
	// a registration is noticed before the end of the team or the deadline is considered.
	while (kit::find_app(team, &record) != B_OK) {
		if (kit::team_start(team) == 0)
			return B_BAD_TEAM_ID; // it ended without registering
		if (system_time() >= deadline)
			return B_TIMED_OUT;
		snooze(1000);
	}
	// With no reply message this asks only for delivery, which may add up to 1 second to the wait
	// above.
	return kit::remote_send(team, message, kInitialMessageTimeout, NULL, 0);
}
