#include <FindDirectory.h>

#include <dlfcn.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <Directory.h>
#include <Path.h>
#include <StorageDefs.h>
#include <Volume.h>

#include "storage/PathUtil.h"
#include "storage/Trash.h"

using namespace kit;

namespace {

// Where each folder lives on Linux (docs/storage.md). A base names the
// variable part, the suffix is appended to it.
enum Base {
	kNone, // no place by default; only the override gives one
	kFixed, // the suffix is the whole path
	kHome, // $HOME
	kConfig, // ${XDG_CONFIG_HOME:-$HOME/.config}
	kData, // ${XDG_DATA_HOME:-$HOME/.local/share}
	kConfigDirs, // an installed kit's own, else the first of ${XDG_CONFIG_DIRS:-/etc/xdg}
	kTemp, // ${TMPDIR:-/tmp}
};

struct Place {
	directory_which which;
	const char* name;
	Base base;
	const char* suffix;
	mode_t mode;
};

#define PLACE(code, base, suffix) \
	{ \
		code, #code, base, suffix, 0755 \
	}

const Place kPlaces[] = {
	PLACE(B_DESKTOP_DIRECTORY, kHome, "/Desktop"),
	{B_TRASH_DIRECTORY, "B_TRASH_DIRECTORY", kData, "/Trash", 0700},

	PLACE(B_SYSTEM_DIRECTORY, kFixed, "/usr/lib/kit"),
	PLACE(B_SYSTEM_ADDONS_DIRECTORY, kFixed, "/usr/lib/kit/add-ons"),
	PLACE(B_SYSTEM_SETTINGS_DIRECTORY, kFixed, "/etc"),
	PLACE(B_SYSTEM_TEMP_DIRECTORY, kTemp, ""),

	PLACE(B_COMMON_DIRECTORY, kFixed, "/usr/local"),
	PLACE(B_COMMON_SYSTEM_DIRECTORY, kFixed, "/usr/local/lib/kit"),
	PLACE(B_COMMON_ADDONS_DIRECTORY, kFixed, "/usr/local/lib/kit/add-ons"),
	PLACE(B_COMMON_BOOT_DIRECTORY, kNone, ""),
	PLACE(B_COMMON_FONTS_DIRECTORY, kFixed, "/usr/local/share/fonts"),
	PLACE(B_COMMON_LIB_DIRECTORY, kFixed, "/usr/local/lib"),
	PLACE(B_COMMON_SERVERS_DIRECTORY, kFixed, "/usr/local/lib/kit/servers"),
	PLACE(B_COMMON_BIN_DIRECTORY, kFixed, "/usr/local/bin"),
	PLACE(B_COMMON_ETC_DIRECTORY, kFixed, "/usr/local/etc"),
	PLACE(B_COMMON_DOCUMENTATION_DIRECTORY, kFixed, "/usr/local/share/doc"),
	PLACE(B_COMMON_SETTINGS_DIRECTORY, kConfigDirs, ""),
	PLACE(B_COMMON_DEVELOP_DIRECTORY, kFixed, "/usr/local/include"),
	PLACE(B_COMMON_LOG_DIRECTORY, kFixed, "/var/log"),
	PLACE(B_COMMON_SPOOL_DIRECTORY, kFixed, "/var/spool"),
	PLACE(B_COMMON_TEMP_DIRECTORY, kFixed, "/var/tmp"),
	PLACE(B_COMMON_VAR_DIRECTORY, kFixed, "/var"),

	PLACE(B_USER_DIRECTORY, kHome, ""),
	PLACE(B_USER_CONFIG_DIRECTORY, kConfig, ""),
	PLACE(B_USER_ADDONS_DIRECTORY, kData, "/kit/add-ons"),
	PLACE(B_USER_BOOT_DIRECTORY, kNone, ""),
	PLACE(B_USER_FONTS_DIRECTORY, kData, "/fonts"),
	PLACE(B_USER_LIB_DIRECTORY, kHome, "/.local/lib"),
	PLACE(B_USER_SETTINGS_DIRECTORY, kConfig, ""),
	PLACE(B_USER_DESKBAR_DIRECTORY, kData, "/applications"),

	PLACE(B_APPS_DIRECTORY, kFixed, "/usr/bin"),
	PLACE(B_PREFERENCES_DIRECTORY, kNone, ""),
	PLACE(B_UTILITIES_DIRECTORY, kFixed, "/usr/bin"),
};

#undef PLACE

// Only absolute values count; relative ones are ignored, as the XDG rules
// ask.
bool absolute_variable(const char* name, std::string* value)
{
	const char* text = getenv(name);
	if (text == NULL || text[0] != '/')
		return false;
	*value = text;
	return true;
}

// An installed kit keeps its shared settings in its own tree, where its
// install put them: with the library in <prefix>/lib, in <prefix>/etc/xdg.
// The build tree's kit has the same folder in the build folder, where the
// build puts the language file, so that its programs work as installed ones
// do with a fresh home.
bool installed_settings_folder(std::string* out)
{
	Dl_info info;
	if (dladdr(reinterpret_cast<void*>(&installed_settings_folder), &info) == 0
		|| info.dli_fname == NULL)
		return false;
	char* real = realpath(info.dli_fname, NULL);
	if (real == NULL)
		return false;
	std::string folder = parent_of(real);
	free(real);
	char* build = realpath(KIT_BUILD_DIR, NULL);
	bool inBuild = build != NULL && folder == build;
	free(build);
	if (inBuild) {
		*out = folder + "/" KIT_COMMON_SETTINGS_DIR;
		return true;
	}
	const std::string libdir = "/" KIT_INSTALL_LIBDIR;
	if (folder.size() <= libdir.size()
		|| folder.compare(folder.size() - libdir.size(), libdir.size(), libdir) != 0)
		return false;
	std::string prefix = folder.substr(0, folder.size() - libdir.size());
	// As the GNU rule has it, /usr's settings are in /etc, not /usr/etc (so
	// too a /usr installed under another root, by dpkg --root).
	if (prefix.size() >= 4 && prefix.compare(prefix.size() - 4, 4, "/usr") == 0)
		prefix = prefix.size() == 4 ? std::string() : parent_of(prefix);
	*out = prefix + "/" KIT_COMMON_SETTINGS_DIR;
	return true;
}

status_t home_folder(std::string* out)
{
	if (absolute_variable("HOME", out))
		return B_OK;
	struct passwd* entry = getpwuid(getuid());
	if (entry == NULL || entry->pw_dir == NULL || entry->pw_dir[0] != '/')
		return B_ENTRY_NOT_FOUND;
	*out = entry->pw_dir;
	return B_OK;
}

status_t base_folder(Base base, std::string* out)
{
	switch (base) {
	case kNone:
		return B_BAD_VALUE;
	case kFixed:
		out->clear();
		return B_OK;
	case kHome:
		return home_folder(out);
	case kConfig:
		if (absolute_variable("XDG_CONFIG_HOME", out))
			return B_OK;
		if (home_folder(out) != B_OK)
			return B_ENTRY_NOT_FOUND;
		*out += "/.config";
		return B_OK;
	case kData:
		if (absolute_variable("XDG_DATA_HOME", out))
			return B_OK;
		if (home_folder(out) != B_OK)
			return B_ENTRY_NOT_FOUND;
		*out += "/.local/share";
		return B_OK;
	case kConfigDirs: {
		if (installed_settings_folder(out))
			return B_OK;
		const char* dirs = getenv("XDG_CONFIG_DIRS");
		std::string list = dirs != NULL ? dirs : "";
		// The first absolute entry of the colon-separated list.
		size_t start = 0;
		while (start <= list.size()) {
			size_t end = list.find(':', start);
			if (end == std::string::npos)
				end = list.size();
			std::string entry = list.substr(start, end - start);
			if (!entry.empty() && entry[0] == '/') {
				*out = entry;
				return B_OK;
			}
			start = end + 1;
		}
		*out = "/etc/xdg";
		return B_OK;
	}
	case kTemp:
		if (!absolute_variable("TMPDIR", out))
			*out = "/tmp";
		return B_OK;
	}
	return B_BAD_VALUE;
}

status_t folder_for(directory_which which, bool createIt, std::string* out)
{
	const Place* place = NULL;
	for (const Place& candidate : kPlaces) {
		if (candidate.which == which) {
			place = &candidate;
			break;
		}
	}
	if (place == NULL)
		return B_BAD_VALUE;

	std::string raw;
	if (!absolute_variable(place->name, &raw)) {
		status_t status = base_folder(place->base, &raw);
		if (status != B_OK)
			return status;
		raw += place->suffix;
	}
	std::string tidied;
	status_t status = tidy_path(raw.c_str(), true, &tidied);
	if (status == B_OK)
		status = check_limits(tidied);
	if (status == B_OK && createIt)
		status = create_directory(tidied.c_str(), place->mode);
	if (status == B_OK)
		*out = tidied;
	return status;
}

status_t folder_on_volume(directory_which which, dev_t volume, bool createIt, std::string* out)
{
	// The platform's trash always exists: it is made on first use.
	if (which == B_TRASH_DIRECTORY)
		return trash_files_folder(volume, out);
	return folder_for(which, createIt, out);
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume* volume)
{
	if (path == NULL)
		return B_BAD_VALUE;
	dev_t device = volume != NULL ? volume->Device() : (dev_t)-1;
	std::string folder;
	status_t status = folder_on_volume(which, device, createIt, &folder);
	if (status != B_OK)
		return status;
	return path->SetTo(folder.c_str());
}

status_t find_directory(directory_which which, dev_t volume, bool createIt, char* returnedPath,
	int32 pathLength)
{
	if (returnedPath == NULL || pathLength <= 0)
		return B_BAD_VALUE;
	std::string folder;
	status_t status = folder_on_volume(which, volume, createIt, &folder);
	if (status != B_OK)
		return status;
	if (folder.size() >= (size_t)pathLength)
		return B_NAME_TOO_LONG;
	memcpy(returnedPath, folder.c_str(), folder.size() + 1);
	return B_OK;
}

status_t kit::settings_folder(const char* name, std::string* out)
{
	std::string settings;
	status_t status = folder_for(B_USER_SETTINGS_DIRECTORY, false, &settings);
	if (status != B_OK)
		return status;
	std::string folder = settings + "/kit/" + name;
	status = check_limits(folder);
	if (status == B_OK)
		status = create_directory(folder.c_str(), 0700);
	if (status == B_OK)
		*out = folder;
	return status;
}

status_t kit::home_trash(std::string* trash)
{
	std::string raw;
	status_t status = folder_for(B_TRASH_DIRECTORY, false, &raw);
	if (status != B_OK)
		return status;
	// The folders above resolved, the trash itself as it stands: a link
	// there must be seen, and refused.
	std::string parent = parent_of(raw);
	char* real = realpath(parent.c_str(), NULL);
	if (real != NULL)
		parent = real;
	free(real);
	*trash = (parent == "/" ? std::string() : parent) + "/" + leaf_of(raw);
	return B_OK;
}
