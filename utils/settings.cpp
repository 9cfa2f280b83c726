// Settings lookup, folder chains, free names and link following.
#include "utils/settings.h"
#include "utils/copy_bounded.h"
#include "utils/file_names.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <Application.h>
#include <Directory.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Node.h>
#include <Path.h>
#include <Roster.h>

static const int32 kMaxLinkHops = 50;

// BPath::SetTo with the path's own text as the folder: the text is copied
// first so that the kit never reads a buffer it is replacing.
static void append_leaf(BPath* path, const char* leaf)
{
	char folder[B_PATH_NAME_LENGTH + 1] = "";
	if (path->Path() != NULL)
		copy_bounded(folder, path->Path(), sizeof(folder));
	path->SetTo(folder, leaf, false);
}

static bool entry_exists(const BPath& path)
{
	BEntry entry;
	entry.SetTo(path.Path(), false);
	return entry.Exists();
}

static bool probe_settings_directory(BPath* path, directory_which which, const char* name,
	bool makerFolderOnly)
{
	find_directory(which, path, false, NULL);
	append_leaf(path, kMakerFolderName);

	// Only the user's own maker folder is made: the common settings folder
	// is the system's (under /etc as root), and a lookup writes nothing there.
	char makerFolder[B_PATH_NAME_LENGTH + 1] = "";
	if (path->Path() != NULL)
		copy_bounded(makerFolder, path->Path(), sizeof(makerFolder));
	if (which == B_USER_SETTINGS_DIRECTORY)
		utils_create_directories(makerFolder);

	append_leaf(path, name);
	if (entry_exists(*path))
		return true;
	if (makerFolderOnly)
		return false;

	find_directory(which, path, false, NULL);
	append_leaf(path, name);
	return entry_exists(*path);
}

bool utils_find_settings_file(BPath* path, const char* name)
{
	if (probe_settings_directory(path, B_USER_SETTINGS_DIRECTORY, name, false))
		return true;
	if (probe_settings_directory(path, B_COMMON_SETTINGS_DIRECTORY, name, false))
		return true;
	return probe_settings_directory(path, B_USER_SETTINGS_DIRECTORY, name, true);
}

void utils_create_directories(char* path)
{
	if (path == NULL || path[0] == '\0')
		return;

	size_t length = strlen(path);
	if (path[length - 1] == '/') {
		path[length - 1] = '\0';
		utils_create_directories(path);
		path[length - 1] = '/';
		return;
	}

	BNode node(path);
	if (node.InitCheck() == B_OK && node.IsDirectory())
		return;

	char* slash = strrchr(path, '/');
	if (slash == NULL)
		return;
	*slash = '\0';
	utils_create_directories(path);
	BDirectory parent(path);
	BDirectory created;
	parent.CreateDirectory(slash + 1, &created);
	*slash = '/';
}

static void replace_slashes(char* name)
{
	for (; *name != '\0'; name++) {
		if (*name == '/')
			*name = '|';
	}
}

char* utils_tempname(const char* folder, char* name)
{
	char candidate[B_FILE_NAME_LENGTH];
	copy_bounded(candidate, name, sizeof(candidate));
	replace_slashes(candidate);

	BPath path(folder, candidate, false);
	BEntry entry(path.Path(), false);
	for (int32 counter = 0; entry.Exists() && counter < INT32_MAX; counter++) {
		// The name is cut, not the number, so that a long name still gives a
		// fresh candidate at every attempt.
		char number[16];
		int numberLength = snprintf(number, sizeof(number), " (%d)", (int)counter);
		int nameRoom = (int)sizeof(candidate) - 1 - numberLength;
		snprintf(candidate, sizeof(candidate), "%.*s%s", nameRoom, name, number);
		replace_slashes(candidate);
		path.SetTo(folder, candidate, false);
		entry.SetTo(path.Path(), false);
	}

	// The caller's buffer holds the name and the longest suffix.
	strcpy(name, candidate);
	return name;
}

char* utils_unique_path(char* path)
{
	char* slash = strrchr(path, '/');
	if (slash == NULL) {
		utils_tempname("", path);
		return path;
	}
	*slash = '\0';
	// A name directly under the root has "/" as its folder, not the
	// current working folder.
	utils_tempname(slash == path ? "/" : path, slash + 1);
	*slash = '/';
	return path;
}

bool get_home_directory(BPath* path)
{
	if (be_app == NULL)
		return false;

	app_info info;
	be_app->GetAppInfo(&info);
	entry_ref ref = info.ref;
	utils_resolve_symlink(&ref);

	BEntry entry;
	entry.SetTo(&ref, false);
	entry.GetPath(path);
	return true;
}

void utils_resolve_symlink(entry_ref* ref)
{
	BEntry entry(ref, false);
	for (int32 hops = 0; entry.InitCheck() == B_OK && entry.IsSymLink() && hops < kMaxLinkHops;
		 hops++) {
		BPath path;
		if (entry.GetPath(&path) != B_OK)
			break;

		char target[B_PATH_NAME_LENGTH + 1];
		ssize_t length = readlink(path.Path(), target, B_PATH_NAME_LENGTH);
		if (length < 0)
			break; // an unreadable link ends the chain on itself
		target[length] = '\0';

		// A relative target names a place beside the link, as the file
		// system itself reads it.
		BPath resolved;
		if (target[0] == '/')
			resolved.SetTo(target);
		else {
			BPath folder;
			path.GetParent(&folder);
			resolved.SetTo(folder.Path(), target);
		}
		entry_ref next;
		if (resolved.InitCheck() != B_OK || get_ref_for_path(resolved.Path(), &next) != B_OK)
			break;
		*ref = next;
		entry.SetTo(ref, false);
	}
}
