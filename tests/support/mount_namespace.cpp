/*
 * Moves the process into its own mount namespace at the first mount asked for, then mounts there.
 * Both public calls share that one entry, and its outcome, failure included, stands for the rest
 * of the process. Where a user namespace is needed, the first call must come while the process has
 * a single thread, or unshare fails.
 */
#include "tests/support/mount_namespace.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include "tests/support/test_env.h"

namespace testenv {

namespace {

	bool WriteText(const char* path, const std::string& text)
	{
		int fd = open(path, O_WRONLY | O_CLOEXEC);
		if (fd < 0)
			return false;
		bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
		close(fd);
		return ok;
	}

	// Once per process. Without the right to mount, a user namespace in
	// which this user is root gives it.
	std::string EnterNamespace()
	{
		static const std::string sReason = [] {
			if (unshare(CLONE_NEWNS) != 0) {
				// Read before unshare: until the maps are written, the new namespace reports
				// overflow ids.
				uid_t uid = getuid();
				gid_t gid = getgid();
				if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
					return std::string("no private mount namespace here: ") + strerror(errno);
				// Without privilege, the kernel accepts gid_map only once setgroups is denied.
				WriteText("/proc/self/setgroups", "deny");
				// User 1000 writes "0 1000 1": root inside is 1000 outside, for one id.
				if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")
					|| !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
					return std::string("no user mapping in the namespace: ") + strerror(errno);
			}
			// The copied mounts may still be shared; left so, later mounts could spread to the
			// machine's namespace.
			if (mount("none", "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
				return std::string("mounts cannot be made private: ") + strerror(errno);
			return std::string();
		}();
		return sReason;
	}

} // namespace

std::string MountTmpfs(const std::string& path, const std::string& options)
{
	std::string reason = EnterNamespace();
	if (!reason.empty())
		return reason;
	MakeDirs(path);
	if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.empty() ? NULL : options.c_str()) != 0)
		return "cannot mount a tmpfs: " + std::string(strerror(errno));
	return std::string();
}

std::string BindMount(const std::string& from, const std::string& to)
{
	std::string reason = EnterNamespace();
	if (!reason.empty())
		return reason;
	MakeDirs(to);
	if (mount(from.c_str(), to.c_str(), NULL, MS_BIND, NULL) != 0)
		return "cannot bind a folder: " + std::string(strerror(errno));
	return std::string();
}

} // namespace testenv
