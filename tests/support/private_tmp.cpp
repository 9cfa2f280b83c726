#include "tests/support/private_tmp.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace testenv {

namespace {

	std::string failed(const char* what)
	{
		return std::string(what) + ": " + strerror(errno);
	}

	bool write_proc(const char* path, const std::string& text)
	{
		int fd = open(path, O_WRONLY | O_CLOEXEC);
		if (fd < 0)
			return false;
		bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
		close(fd);
		return written;
	}

	// A user who may not make a mount namespace may still make one inside a
	// user namespace of its own, where its ids stay what they were.
	std::string enter_namespaces(bool* inUserNamespace)
	{
		*inUserNamespace = false;
		if (unshare(CLONE_NEWNS) == 0)
			return "";
		if (errno != EPERM)
			return failed("unshare(CLONE_NEWNS)");
		uid_t uid = getuid();
		gid_t gid = getgid();
		if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
			return failed("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
		*inUserNamespace = true;
		if (!write_proc("/proc/self/setgroups", "deny")
			|| !write_proc("/proc/self/uid_map",
				std::to_string(uid) + " " + std::to_string(uid) + " 1")
			|| !write_proc("/proc/self/gid_map",
				std::to_string(gid) + " " + std::to_string(gid) + " 1"))
			return failed("mapping the user namespace's ids");
		return "";
	}

	// What lives under the old /tmp and the tests still need: the build and the
	// sources (a checkout may sit there) and the display's sockets.
	// Real paths are taken before the new /tmp hides the old one.
	std::string real_path_under_tmp(const std::string& wanted)
	{
		char real[PATH_MAX];
		if (realpath(wanted.c_str(), real) == NULL || strncmp(real, "/tmp/", 5) != 0)
			return "";
		return real;
	}

	std::string keep_visible(int oldTmp, const std::string& wanted)
	{
		if (wanted.empty())
			return "";
		const char* real = wanted.c_str();
		MakeDirs(real);
		std::string source = "/proc/self/fd/" + std::to_string(oldTmp) + "/" + (real + 5);
		if (mount(source.c_str(), real, NULL, MS_BIND | MS_REC, NULL) != 0)
			return failed((std::string("bind-mounting ") + real).c_str());
		return "";
	}

	// The capabilities a user namespace grants would let the tests pass checks
	// that the same user is refused outside it.
	std::string drop_capabilities()
	{
		__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
		__user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
		if (syscall(SYS_capset, &header, data) != 0)
			return failed("dropping the user namespace's capabilities");
		return "";
	}

} // namespace

std::string EnterPrivateTmp()
{
	bool inUserNamespace;
	std::string refused = enter_namespaces(&inUserNamespace);
	if (!refused.empty())
		return refused;
	// Nothing mounted here may reach the machine's namespace.
	if (mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
		return failed("making the mounts private");
	std::vector<std::string> wanted;
	for (const std::string& path : {BuildPath("."), SourcePath("."), std::string("/tmp/.X11-unix")})
		wanted.push_back(real_path_under_tmp(path));
	int oldTmp = open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
	if (oldTmp < 0)
		return failed("opening /tmp");
	if (mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
		close(oldTmp);
		return failed("mounting a tmpfs on /tmp");
	}
	for (const std::string& path : wanted) {
		refused = keep_visible(oldTmp, path);
		if (!refused.empty())
			break;
	}
	close(oldTmp);
	if (refused.empty() && inUserNamespace)
		refused = drop_capabilities();
	return refused;
}

} // namespace testenv
