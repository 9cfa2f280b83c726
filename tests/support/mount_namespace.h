// A private mount namespace for tests that need a second volume: mounts made
// there are seen by this process and its children only, and vanish with it.
#ifndef TEST_MOUNT_NAMESPACE_H
#define TEST_MOUNT_NAMESPACE_H

#include <string>

namespace testenv {

// Mounts a fresh tmpfs at path (made when missing), with the mount options
// given. Returns "" when done, else why the machine allows it not (for
// GTEST_SKIP).
std::string MountTmpfs(const std::string& path, const std::string& options = "");
// Binds the folder from at to (made when missing).
std::string BindMount(const std::string& from, const std::string& to);

} // namespace testenv

// In a test: does the mount, or skips the test visibly with the reason.
#define MOUNT_OR_SKIP(call) \
	do { \
		std::string reason = (call); \
		if (!reason.empty()) \
			GTEST_SKIP() << reason; \
	} while (0)

#endif
