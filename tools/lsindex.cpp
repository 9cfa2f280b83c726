// lsindex: lists the attribute indices of a volume with their types.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <FindDirectory.h>
#include <Path.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_index.h>

#include "cli/tool_io.h"

namespace {

// Finds a volume from a path or the roster, collects its indices as name and type pairs, then
// sorts and prints them. Run checks the arguments and hands List either a path or NULL for the
// boot volume. The status List returns passes through Run to main, where toolio::finish can still
// turn it into 1 if output failed.
const char* sProgram = "lsindex";

void Usage(FILE* out)
{
	fprintf(out,
		"usage: %s [PATH]\n"
		"       %s --help | --version\n"
		"\n"
		"Lists the indices of the volume that holds PATH (without PATH, the boot\n"
		"volume: the one of the home folder), sorted by name, one a line: the\n"
		"attribute's name, a tab, and the index's type.\n",
		sProgram, sProgram);
}

int UsageError(const std::string& message)
{
	return toolio::usage_error(sProgram, message);
}

int Fail(const char* subject, const char* reason)
{
	fprintf(stderr, "%s: %s: %s\n", sProgram, subject, reason);
	return 1;
}

int List(const char* path)
{
	BVolume volume;
	if (path == NULL) {
		BVolumeRoster roster;
		status_t status = roster.GetBootVolume(&volume);
		if (status != B_OK)
			return Fail("no boot volume", kit_status_text(status));
	} else {
		struct stat st;
		if (stat(path, &st) != 0)
			return Fail(path, strerror(errno));
		// The device number from stat selects the volume, so any file or folder on it will do as
		// PATH.
		if (volume.SetTo(st.st_dev) != B_OK)
			return Fail(path, "not on a mounted volume");
	}
	DIR* indices = fs_open_index_dir(volume.Device());
	if (indices == NULL) {
		// Saved at once, since find_directory and the string building below may change errno.
		int error = errno;
		const char* subject = path != NULL ? path : "boot volume";
		// The indices are kept under the user's settings folder: a folder
		// that cannot be made there is the cause to name.
		BPath settings;
		if (error != ENODEV && find_directory(B_USER_SETTINGS_DIRECTORY, &settings) == B_OK) {
			std::string reason = std::string("its indices are kept under the settings folder ")
				+ settings.Path() + ", which cannot be used: " + strerror(error);
			return Fail(subject, reason.c_str());
		}
		return Fail(subject, strerror(error));
	}
	std::vector<std::pair<std::string, std::string>> rows;
	int result = 0;
	// An index that cannot be examined is reported and skipped. The others are still listed, but
	// the exit status becomes 1.
	while (struct dirent* entry = fs_read_index_dir(indices)) {
		index_info info;
		status_t status = fs_stat_index(volume.Device(), entry->d_name, &info);
		if (status != B_OK) {
			result = Fail(entry->d_name, kit_status_text(status));
			continue;
		}
		rows.emplace_back(entry->d_name, toolio::type_text(info.type));
	}
	fs_close_index_dir(indices);
	// Pairs compare by name first, byte by byte, so "Zeta" comes before "alpha".
	std::sort(rows.begin(), rows.end());
	for (const auto& row : rows)
		printf("%s\t%s\n", row.first.c_str(), row.second.c_str());
	return result;
}

int Run(int argc, char** argv)
{
	if (argc > 1 && toolio::answer_help_or_version(sProgram, argv[1], Usage))
		return 0;
	if (argc > 2)
		return UsageError("at most one path");
	// A lone "-" is not an option here: it goes to List as an ordinary path.
	if (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')
		return UsageError(std::string("unknown option ") + argv[1]);
	return List(argc == 2 ? argv[1] : NULL);
}

} // namespace

int main(int argc, char** argv)
{
	return toolio::finish(sProgram, Run(argc, argv));
}
