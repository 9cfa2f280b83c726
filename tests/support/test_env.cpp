/*
 * Builds the temporary tree a test program runs in and gives tests the file, mount and command
 * helpers that work on it. EnterTree() sets sRoot, which Path() and everything built on it read,
 * so it has to succeed before those are used. It also points the environment into the tree, and
 * programs started later inherit that. LeaveTree() hands the tree to RemoveTree(), which takes off
 * mounts before it deletes entries.
 */
#include "tests/support/test_env.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#ifndef KIT_BUILD_DIR
#define KIT_BUILD_DIR "."
#endif
#ifndef KIT_SOURCE_DIR
#define KIT_SOURCE_DIR "."
#endif

namespace testenv {

namespace {

	std::string sRoot;

	// The kit's folder overrides are named after their folders (docs/storage.md):
	// any that the caller's environment sets would move a folder out of the tree.
	void clear_folder_overrides()
	{
		// The names are gathered first because unsetenv() shifts the entries of environ, and a
		// loop removing as it goes could skip some.
		std::vector<std::string> names;
		for (char** entry = environ; *entry != NULL; entry++) {
			std::string name(*entry, strcspn(*entry, "="));
			const std::string suffix = "_DIRECTORY";
			// Something must stand between prefix and suffix: B_TRASH_DIRECTORY matches, while
			// B_DIRECTORY, 11 characters against the 12 to be exceeded, does not.
			if (name.compare(0, 2, "B_") == 0 && name.size() > suffix.size() + 2
				&& name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
				names.push_back(name);
		}
		for (const std::string& name : names)
			unsetenv(name.c_str());
	}

} // namespace

const std::string& Root()
{
	return sRoot;
}

std::string Path(const std::string& relative)
{
	return sRoot + "/" + relative;
}

std::string UserSettings()
{
	return Path("user/settings");
}

std::string CommonSettings()
{
	return Path("common/settings");
}

void WriteFile(const std::string& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), bytes.size());
	// Covers a failed open as well, since writing to a stream that never opened also sets its
	// error state.
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream buffer;
	// A missing file gives an empty string just as an empty file does; Exists() tells them apart.
	buffer << in.rdbuf();
	return buffer.str();
}

bool Exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path)
{
	std::string partial;
	std::stringstream parts(path);
	std::string part;
	if (!path.empty() && path[0] == '/')
		partial = "";
	while (std::getline(parts, part, '/')) {
		// The leading slash and doubled slashes give empty parts: "/tmp/a//b" makes /tmp, /tmp/a
		// and /tmp/a/b. A folder that exists already only makes its mkdir() fail, and the walk
		// goes on.
		if (part.empty())
			continue;
		partial += "/" + part;
		mkdir(partial.c_str(), 0755);
	}
}

namespace {

	void RemoveEntries(const std::string& path)
	{
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			return;
		// The lstat() above does not follow links, so a link to a folder is unlinked and the
		// folder it points to keeps its contents.
		if (S_ISDIR(st.st_mode)) {
			if (DIR* dir = opendir(path.c_str())) {
				while (struct dirent* entry = readdir(dir)) {
					if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
						continue;
					RemoveEntries(path + "/" + entry->d_name);
				}
				closedir(dir);
			}
			rmdir(path.c_str());
		} else
			unlink(path.c_str());
	}

	// The mount points at or under path, as /proc/self/mountinfo lists them
	// (blanks, tabs and backslashes written as octal escapes), parents first.
	std::vector<std::string> MountsUnder(const std::string& path)
	{
		std::vector<std::string> points;
		std::ifstream table("/proc/self/mountinfo");
		std::string line;
		while (std::getline(table, line)) {
			std::istringstream fields(line);
			std::string id, parent, device, root, escaped;
			fields >> id >> parent >> device >> root >> escaped;
			std::string point;
			for (size_t i = 0; i < escaped.size(); i++) {
				// A backslash and three octal digits stand for one byte: "a\040b" becomes "a b",
				// as octal 40 is 32, the blank.
				if (escaped[i] == '\\' && i + 3 < escaped.size()) {
					point += (char)std::stoi(escaped.substr(i + 1, 3), NULL, 8);
					i += 3;
				} else
					point += escaped[i];
			}
			// The slash keeps out siblings that merely share the beginning: for /tmp/a, /tmp/a/b
			// counts and /tmp/ab does not.
			if (point == path || point.compare(0, path.size() + 1, path + "/") == 0)
				points.push_back(point);
		}
		return points;
	}

} // namespace

void RemoveTree(const std::string& path)
{
	// A test's mounts (in its private namespace) would keep their folders.
	std::vector<std::string> points = MountsUnder(path);
	// Walked backwards so that inner mounts go before the ones holding them. This comes before the
	// deleting because rmdir() fails on a mount point and nothing can be unlinked inside a
	// read-only mount.
	for (auto point = points.rbegin(); point != points.rend(); ++point)
		umount2(point->c_str(), MNT_DETACH);
	RemoveEntries(path);
}

ReadOnly::ReadOnly(const std::string& path) : fPath(path)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		return;
	if (geteuid() != 0) {
		// The full mode is kept for the destructor; 0755, for example, is held as 0555 meanwhile.
		fMode = st.st_mode & 07777;
		fHeld = chmod(path.c_str(), fMode & ~0222) == 0;
		return;
	}
	// Root writes through any mode: only a read-only mount stops it.
	static bool sPrivate = unshare(CLONE_NEWNS) == 0
		&& mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) == 0;
	// The private namespace is set up once per process, by the first object that gets here as
	// root. Binding the path onto itself gives it a mount of its own, and the read-only flag takes
	// a second call because a plain bind ignores it.
	fMounted = sPrivate && mount(path.c_str(), path.c_str(), NULL, MS_BIND, NULL) == 0;
	fHeld = fMounted
		&& mount(NULL, path.c_str(), NULL, MS_REMOUNT | MS_BIND | MS_RDONLY, NULL) == 0;
}

ReadOnly::~ReadOnly()
{
	// Asks for the mount and not for fHeld, so a bind whose read-only remount failed is taken off
	// too.
	if (fMounted)
		umount2(fPath.c_str(), MNT_DETACH);
	else if (fHeld)
		chmod(fPath.c_str(), fMode);
}

std::string BuildPath(const std::string& relative)
{
	return std::string(KIT_BUILD_DIR) + "/" + relative;
}

std::string SourcePath(const std::string& relative)
{
	return std::string(KIT_SOURCE_DIR) + "/" + relative;
}

int RunCommand(const std::string& command, const std::string& input, std::string* output)
{
	std::string inputPath = Path("command-input");
	WriteFile(inputPath, input);
	// The parentheses make the redirection cover the whole command, even a list or a pipeline. The
	// input file has one fixed name in the tree, so each call overwrites the previous input.
	std::string full = "(" + command + ") < '" + inputPath + "'";
	FILE* pipe = popen(full.c_str(), "r");
	if (pipe == NULL)
		return -1;
	std::string collected;
	char buffer[4096];
	size_t got;
	// Reads to the end before pclose(), since a command blocked on a full pipe would never exit.
	while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		collected.append(buffer, got);
	int status = pclose(pipe);
	if (output != NULL)
		*output = collected;
	// A shell ended by a signal has no exit status and counts as -1.
	if (status == -1 || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

bool EnterTree()
{
	char pattern[] = "/tmp/kit-test.XXXXXX";
	// mkdtemp() replaces the X characters in place, so the array must be writable and holds the
	// real path afterwards.
	if (mkdtemp(pattern) == NULL) {
		perror("mkdtemp");
		return false;
	}
	sRoot = pattern;
	MakeDirs(Path("user/settings"));
	MakeDirs(Path("common/settings"));
	MakeDirs(Path("home"));
	MakeDirs(Path("run"));
	// MakeDirs() creates folders with 0755, but a runtime folder must be open to its owner only.
	chmod(Path("run").c_str(), 0700);
	MakeDirs(Path("apps"));
	MakeDirs(Path("preferences"));
	MakeDirs(Path("utilities"));
	// Must come before the setenv() calls below, whose B_..._DIRECTORY names it would clear as
	// well.
	clear_folder_overrides();
	setenv("HOME", Path("home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", Path("home/.config").c_str(), 1);
	setenv("XDG_DATA_HOME", Path("home/.local/share").c_str(), 1);
	setenv("XDG_CONFIG_DIRS", Path("etc/xdg").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", Path("run").c_str(), 1);
	setenv("B_USER_SETTINGS_DIRECTORY", Path("user/settings").c_str(), 1);
	setenv("B_COMMON_SETTINGS_DIRECTORY", Path("common/settings").c_str(), 1);
	setenv("B_TRASH_DIRECTORY", Path("home/.local/share/Trash").c_str(), 1);
	// The application folders the roster searches.
	setenv("B_APPS_DIRECTORY", Path("apps").c_str(), 1);
	setenv("B_PREFERENCES_DIRECTORY", Path("preferences").c_str(), 1);
	setenv("B_UTILITIES_DIRECTORY", Path("utilities").c_str(), 1);
	std::string lsan = "suppressions=" + SourcePath("tests/lsan.supp");
	// Options the caller gave are kept, with the suppressions file joined on after a colon.
	if (const char* given = getenv("LSAN_OPTIONS"))
		lsan = std::string(given) + ":" + lsan;
	setenv("LSAN_OPTIONS", lsan.c_str(), 1);
	// No test puts windows on the desktop of whoever runs them; the display
	// tests start an X server of their own.
	unsetenv("DISPLAY");
	unsetenv("WAYLAND_DISPLAY");
	// Nor does any reach the desktop's message bus (the display library's
	// input-method code asks it); without one, libdbus would try to start
	// one and leaves memory behind when it cannot.
	setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

	return true;
}

void LeaveTree()
{
	// Being set is enough, even to an empty value, to keep the tree.
	if (getenv("KIT_KEEP_TEST_TREE") == NULL)
		RemoveTree(sRoot);
}

} // namespace testenv
