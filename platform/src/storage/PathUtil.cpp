/*
 * Makes paths absolute and tidy, resolves their folders through the file system, and keeps a
 * process-wide map from device and node to folder path. entry_path chains the steps: tidying keeps
 * "..", so that resolving can follow links before it goes up, and the limits are applied to the
 * outcome. The functions that fill a std::string write it only on success. The map is shared
 * between threads and is touched only under sFoldersLock.
 */
#include "storage/PathUtil.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <StorageDefs.h>

namespace kit {

// Reads errno as it is now, so it must be called before anything else can change it.
status_t errno_status()
{
	return kit_status_from_errno(errno);
}

static status_t current_folder(std::string* out)
{
	char* cwd = getcwd(NULL, 0);
	if (cwd == NULL)
		return errno_status();
	*out = cwd;
	free(cwd);
	return B_OK;
}

status_t tidy_path(const char* path, bool dotDot, std::string* out)
{
	if (path == NULL)
		return B_BAD_VALUE;
	std::string full;
	// An empty path also comes this way and ends up as the current folder.
	if (path[0] != '/') {
		status_t status = current_folder(&full);
		if (status != B_OK)
			return status;
		full += '/';
	}
	full += path;

	std::vector<std::string> parts;
	size_t start = 0;
	// Cuts at slashes and skips empty parts: "/a//b/./c/" leaves a, b and c. With dotDot,
	// "/a/../../b" pops a, finds nothing more to pop, and gives "/b".
	while (start <= full.size()) {
		size_t end = full.find('/', start);
		if (end == std::string::npos)
			end = full.size();
		std::string part = full.substr(start, end - start);
		start = end + 1;
		if (part.empty() || part == ".")
			continue;
		if (dotDot && part == "..") {
			// The root's parent is the root.
			if (!parts.empty())
				parts.pop_back();
			continue;
		}
		parts.push_back(part);
	}
	out->clear();
	for (const std::string& part : parts)
		*out += "/" + part;
	if (out->empty())
		*out = "/";
	return B_OK;
}

status_t check_limits(const std::string& path)
{
	if (path.size() >= B_PATH_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	size_t start = 0;
	while (start < path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		if (end - start >= B_FILE_NAME_LENGTH)
			return B_NAME_TOO_LONG;
		start = end + 1;
	}
	return B_OK;
}

status_t join_path(const char* dir, const char* leaf, std::string* out)
{
	if (dir == NULL)
		return B_BAD_VALUE;
	if (leaf == NULL) {
		*out = dir;
		return B_OK;
	}
	if (leaf[0] == '/')
		return B_BAD_VALUE;
	std::string full;
	// Only an empty dir is replaced by the current folder. Another relative dir stays relative,
	// and a dir of "/" gives a double slash; tidy_path settles both.
	if (dir[0] == '\0') {
		status_t status = current_folder(&full);
		if (status != B_OK)
			return status;
	} else
		full = dir;
	full += '/';
	full += leaf;
	*out = full;
	return B_OK;
}

std::string parent_of(const std::string& absolute)
{
	// Expects tidied input: "/a/b" gives "/a", but a trailing slash, as in "/a/b/", would give
	// "/a/b".
	size_t slash = absolute.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return "/";
	return absolute.substr(0, slash);
}

std::string leaf_of(const std::string& absolute)
{
	size_t slash = absolute.rfind('/');
	if (slash == std::string::npos)
		return absolute;
	return absolute.substr(slash + 1);
}

static status_t real_folder(const std::string& path, std::string* out)
{
	// realpath needs PATH_MAX room; the kit's own limit is checked later.
	char* resolved = realpath(path.c_str(), NULL);
	if (resolved == NULL)
		return errno_status();
	std::string result = resolved;
	free(resolved);
	struct stat st;
	// realpath accepts plain files as well, so the type has to be asked for separately.
	if (stat(result.c_str(), &st) != 0)
		return errno_status();
	if (!S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	*out = result;
	return B_OK;
}

status_t resolve_folder(const std::string& tidied, std::string* out)
{
	if (tidied == "/") {
		*out = "/";
		return B_OK;
	}
	std::string leaf = leaf_of(tidied);
	// What ".." names depends on where the folder before it really lies, so the whole path is
	// resolved and no leaf is kept.
	if (leaf == "..")
		return real_folder(tidied, out);
	std::string folder;
	// Only the parent has to exist. The leaf may be missing, or be a link, which is then not
	// followed.
	status_t status = real_folder(parent_of(tidied), &folder);
	if (status != B_OK)
		return status;
	if (folder != "/")
		folder += '/';
	*out = folder + leaf;
	return B_OK;
}

status_t entry_path(const char* path, std::string* out)
{
	std::string tidied;
	status_t status = tidy_path(path, false, &tidied);
	if (status != B_OK)
		return status;
	// Refuse overlong input before asking the file system about it.
	if (tidied.size() >= 4 * B_PATH_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	std::string resolved;
	status = resolve_folder(tidied, &resolved);
	if (status == B_NAME_TOO_LONG || (status != B_OK && check_limits(tidied) != B_OK))
		return B_NAME_TOO_LONG;
	if (status != B_OK)
		return status;
	// Checked again on the resolved text, since following links can make it longer than what was
	// passed in.
	status = check_limits(resolved);
	if (status != B_OK)
		return status;
	*out = resolved;
	return B_OK;
}

namespace {

	std::mutex sFoldersLock;
	std::map<std::pair<dev_t, ino_t>, std::string> sFolders;
	// Enough for every folder a mail program walks; forgetting is harmless.
	const size_t kMaxRememberedFolders = 4096;

} // namespace

void remember_folder(dev_t device, ino_t node, const std::string& path)
{
	std::lock_guard<std::mutex> lock(sFoldersLock);
	try {
		// A full map is emptied as a whole, even if the new path belongs to a folder it already
		// holds.
		if (sFolders.size() >= kMaxRememberedFolders)
			sFolders.clear();
		sFolders[std::make_pair(device, node)] = path;
	} catch (const std::bad_alloc&) {
		sFolders.clear();
	}
}

bool recall_folder(dev_t device, ino_t node, std::string* path)
{
	std::string found;
	{
		// The lock covers only the lookup and the copy, so a slow stat does not hold up other
		// threads.
		std::lock_guard<std::mutex> lock(sFoldersLock);
		auto it = sFolders.find(std::make_pair(device, node));
		if (it == sFolders.end())
			return false;
		found = it->second;
	}
	struct stat st;
	// The folder may have been moved or replaced since, so the path counts only if it still leads
	// to the same device and node.
	if (stat(found.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != device
		|| st.st_ino != node)
		return false;
	*path = found;
	return true;
}

// With a NULL path *into is not written, so the caller must have cleared it before. Otherwise the
// given status is ignored, and the caller has to free the copy.
status_t copy_path(const char* path, status_t status, char** into)
{
	if (path == NULL)
		return status;
	*into = strdup(path);
	return *into != NULL ? B_OK : B_NO_MEMORY;
}

} // namespace kit
