// Arbitrary bytes as the two tables the storage kit reads: lines of the
// kernel's mount table, and a volume's index registry entry (read back with
// fs_stat_index and listed with fs_read_index_dir).
#include <stdint.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <VolumeRoster.h>
#include <fs_index.h>

#include "storage/MountTable.h"

namespace {

std::string sFolder;

// The registry lives in a private settings folder of this process, removed
// at exit.
dev_t Volume()
{
	static dev_t device = [] {
		char pattern[] = "/tmp/fuzz-storage.XXXXXX";
		if (mkdtemp(pattern) == NULL)
			abort();
		sFolder = pattern;
		atexit([] {
			if (system(("rm -rf '" + sFolder + "'").c_str()) != 0)
				fprintf(stderr, "cannot remove %s\n", sFolder.c_str());
		});
		setenv("B_USER_SETTINGS_DIRECTORY", pattern, 1);
		BVolumeRoster roster;
		BVolume boot;
		if (roster.GetBootVolume(&boot) != B_OK
			|| fs_create_index(boot.Device(), "fuzz", B_STRING_TYPE, 0) != B_OK)
			abort();
		return boot.Device();
	}();
	return device;
}

std::string EntryPath()
{
	static std::string path;
	if (path.empty()) {
		DIR* dir = fs_open_index_dir(Volume());
		if (dir == NULL)
			abort();
		fs_close_index_dir(dir);
		// The only registry in the private folder holds the one entry.
		std::string root = std::string(getenv("B_USER_SETTINGS_DIRECTORY")) + "/kit/indices";
		DIR* folders = opendir(root.c_str());
		struct dirent* found = NULL;
		while (folders != NULL && (found = readdir(folders)) != NULL && found->d_name[0] == '.') {}
		if (found == NULL)
			abort();
		std::string key = found->d_name;
		closedir(folders);
		path = root + "/" + key + "/fuzz";
	}
	return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const char* bytes = (const char*)data + 1;
	size_t length = size - 1;
	if (data[0] & 1) {
		size_t start = 0;
		while (start <= length) {
			const char* end = (const char*)memchr(bytes + start, '\n', length - start);
			size_t line = end != NULL ? (size_t)(end - bytes) - start : length - start;
			kit::MountEntry entry;
			if (kit::parse_mount_line(bytes + start, line, &entry)
				&& (entry.point.empty() || entry.point[0] != '/'))
				abort();
			start += line + 1;
		}
		return 0;
	}
	std::string path = EntryPath();
	FILE* file = fopen(path.c_str(), "wb");
	if (file == NULL)
		abort();
	fwrite(bytes, 1, length, file);
	fclose(file);
	index_info info;
	if (fs_stat_index(Volume(), "fuzz", &info) == B_OK && length != 22)
		abort();
	DIR* dir = fs_open_index_dir(Volume());
	if (dir != NULL) {
		while (fs_read_index_dir(dir) != NULL) {}
		fs_close_index_dir(dir);
	}
	return 0;
}
