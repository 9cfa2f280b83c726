// Volumes over the mount table, mount roots, node identity, moves between
// folders and volumes, and the freedesktop.org trash that find_directory and
// BEntry::MoveTo keep. Second volumes are tmpfs mounts in a private mount
// namespace; where the machine allows none, those tests are skipped.
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Node.h>
#include <Path.h>
#include <Volume.h>
#include <VolumeRoster.h>

#include "tests/support/mount_namespace.h"
#include "tests/storage_test_util.h"
#include "tests/support/test_env.h"

using storagetest::FreshFolder;
using storagetest::ScopedEnv;

namespace {

// Links are followed. A path that can't be read gives -1, the same value Device() has for an
// invalid BVolume.
dev_t DeviceOf(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_dev : (dev_t)-1;
}

// A new roster for each call starts the walk again from the beginning, so mounts made since the
// last call show up. The first result other than B_OK ends it.
std::vector<BVolume> AllVolumes()
{
	std::vector<BVolume> volumes;
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK)
		volumes.push_back(volume);
	return volumes;
}

// An empty string stands for failure; a mounted root is at least "/", so the two can't be
// confused.
std::string RootOf(const BVolume& volume)
{
	BDirectory root;
	if (volume.GetRootDirectory(&root) != B_OK)
		return "";
	return root.DirectoryPath();
}

std::string UserId()
{
	return std::to_string(getuid());
}

// Failure comes back as "status N", so one string comparison covers both outcomes and a mismatch
// prints the code. The tests expect the trash folders to exist after this call even though the
// create argument is false. Device -1 makes an invalid volume, which yields the home trash.
std::string TrashOf(dev_t device)
{
	BVolume volume(device);
	BPath path;
	status_t status = find_directory(B_TRASH_DIRECTORY, &path, false, &volume);
	return status == B_OK ? std::string(path.Path()) : "status " + std::to_string(status);
}

TEST(StorageVolume, TheRosterListsEachFileSystemOnceWithItsRoot)
{
	std::vector<BVolume> volumes = AllVolumes();
	ASSERT_FALSE(volumes.empty());
	bool sawRoot = false, sawTree = false;
	for (size_t i = 0; i < volumes.size(); i++) {
		std::string root = RootOf(volumes[i]);
		SCOPED_TRACE(root);
		EXPECT_EQ(volumes[i].InitCheck(), B_OK);
		// Looking the root up by its path must lead back to the same device; a root covered by
		// another mount would not.
		EXPECT_EQ(DeviceOf(root), volumes[i].Device());
		BDirectory folder(root.c_str());
		EXPECT_TRUE(folder.IsRootDirectory());
		// Comparing with all earlier volumes shows that no device is listed twice.
		for (size_t j = 0; j < i; j++)
			EXPECT_NE(volumes[j].Device(), volumes[i].Device());
		sawRoot = sawRoot || root == "/";
		sawTree = sawTree || volumes[i].Device() == DeviceOf(testenv::Root());
	}
	EXPECT_TRUE(sawRoot);
	EXPECT_TRUE(sawTree);

	// The boot volume holds the home folder.
	BVolumeRoster roster;
	BVolume boot;
	ASSERT_EQ(roster.GetBootVolume(&boot), B_OK);
	EXPECT_EQ(boot.Device(), DeviceOf(testenv::Path("home")));
	EXPECT_EQ(boot, BVolume(DeviceOf(testenv::Path("home"))));
	EXPECT_NE(boot, BVolume());
	EXPECT_EQ(BVolume(), BVolume());

	BVolume bad((dev_t)0x7FFFFFF0);
	EXPECT_EQ(bad.InitCheck(), B_BAD_VALUE);
	// A device that can't be found is not kept: Device() gives -1, not the number passed in, and
	// asking for the root fails with the same B_BAD_VALUE.
	EXPECT_EQ(bad.Device(), (dev_t)-1);
	BDirectory none;
	EXPECT_EQ(bad.GetRootDirectory(&none), B_BAD_VALUE);
}

TEST(StorageVolume, MountsInTableOrderWithEscapedNamesHiddenAndReadOnly)
{
	std::string base = FreshFolder("mounts");
	// The mount table writes a space, tab or backslash as an octal escape (a space is \040), so
	// `odd` comes back right only if all three are decoded.
	std::string first = base + "/first", odd = base + "/a b\tc\\d", ro = base + "/ro";
	MOUNT_OR_SKIP(testenv::MountTmpfs(first));
	MOUNT_OR_SKIP(testenv::MountTmpfs(odd));
	MOUNT_OR_SKIP(testenv::MountTmpfs(ro, "ro"));

	std::vector<BVolume> volumes = AllVolumes();
	// The indexes below count back from the end; with fewer than three volumes the unsigned n - 3
	// would wrap round.
	ASSERT_GE(volumes.size(), 3u);
	size_t n = volumes.size();
	// New mounts go to the end of the table, so the last three volumes are the ones made above, in
	// the same order.
	EXPECT_EQ(RootOf(volumes[n - 3]), first);
	EXPECT_EQ(RootOf(volumes[n - 2]), odd);
	EXPECT_EQ(RootOf(volumes[n - 1]), ro);
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(volumes[n - 2].GetName(name), B_OK);
	EXPECT_STREQ(name, "a b\tc\\d");
	EXPECT_FALSE(volumes[n - 2].IsReadOnly());
	EXPECT_TRUE(volumes[n - 1].IsReadOnly());
	EXPECT_GT(volumes[n - 3].Capacity(), 0);

	// A read-only volume can hold no trash, and says so.
	EXPECT_EQ(TrashOf(volumes[n - 1].Device()), "status " + std::to_string(B_READ_ONLY_DEVICE));

	// A file system mounted over another hides it.
	dev_t hidden = volumes[n - 3].Device();
	MOUNT_OR_SKIP(testenv::MountTmpfs(first));
	volumes = AllVolumes();
	EXPECT_EQ(RootOf(volumes.back()), first);
	EXPECT_NE(volumes.back().Device(), hidden);
	for (const BVolume& volume : volumes)
		EXPECT_NE(volume.Device(), hidden);
}

TEST(StorageVolume, RootFoldersIncludeBindMountsAndNodesCompareByIdentity)
{
	std::string base = FreshFolder("roots");
	testenv::MakeDirs(base + "/inner/deep");
	testenv::WriteFile(base + "/inner/file", "x");
	EXPECT_TRUE(BDirectory("/").IsRootDirectory());
	EXPECT_FALSE(BDirectory(base.c_str()).IsRootDirectory());
	EXPECT_FALSE(BDirectory().IsRootDirectory());

	// Node identity: a hard link and a symbolic link name the same node.
	ASSERT_EQ(link((base + "/inner/file").c_str(), (base + "/hard").c_str()), 0);
	ASSERT_EQ(symlink("inner/file", (base + "/soft").c_str()), 0);
	testenv::WriteFile(base + "/other", "x");
	// BNode follows a symbolic link to its target, unlike a BEntry made without traversing, so
	// `soft` equals the file.
	BNode file((base + "/inner/file").c_str());
	EXPECT_TRUE(file == BNode((base + "/hard").c_str()));
	EXPECT_TRUE(file == BNode((base + "/soft").c_str()));
	// The content is the same "x", but it is another inode, and so another node.
	EXPECT_TRUE(file != BNode((base + "/other").c_str()));
	EXPECT_TRUE(BDirectory(base.c_str()) == BNode((base + "/inner/..").c_str()));

	std::string bound = base + "/bound";
	// A bind mount shows a folder of the same file system, so its device equals that of its
	// parent. Comparing device numbers alone would not tell that `bound` is a mount root.
	MOUNT_OR_SKIP(testenv::BindMount(base + "/inner", bound));
	EXPECT_TRUE(BDirectory(bound.c_str()).IsRootDirectory());
	EXPECT_FALSE(BDirectory((bound + "/deep").c_str()).IsRootDirectory());
	// Still one volume for that file system.
	int count = 0;
	// The bind mount adds a second line with this device to the mount table, yet the roster must
	// give one volume. Each match adds 1 to the count.
	for (const BVolume& volume : AllVolumes())
		count += volume.Device() == DeviceOf(base);
	EXPECT_EQ(count, 1);
}

TEST(StorageTrash, TheHomeTrashIsMadeOnFirstUseAndOnlyASafeOneIsUsed)
{
	std::string base = FreshFolder("hometrash");
	// Not even the parent "fresh" exists yet, so finding the trash has to make the whole chain of
	// folders.
	std::string fresh = base + "/fresh/Trash";
	{
		ScopedEnv trash("B_TRASH_DIRECTORY", fresh.c_str());
		EXPECT_EQ(TrashOf((dev_t)-1), fresh + "/files");
		// The empty string checks the trash folder itself. lstat looks at the entry, not through
		// it, so a link in its place would not pass for a private folder.
		for (const char* folder : {"", "/files", "/info"}) {
			struct stat st;
			ASSERT_EQ(lstat((fresh + folder).c_str(), &st), 0) << folder;
			EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
		}
	}

	std::string real = base + "/real";
	testenv::MakeDirs(real);
	// The target is private and owned by this user, so where a case links to it, the link itself
	// is the reason for refusal.
	chmod(real.c_str(), 0700);
	// `prepare` builds one unsuitable trash at the path it is given. `rootOnly` marks the case
	// that needs chown to another user, which ordinary users may not do.
	struct {
		const char* name;
		std::function<void(const std::string&)> prepare;
		bool rootOnly;
	} cases[] = {
		{"link", [&](const std::string& t) { symlink(real.c_str(), t.c_str()); }, false},
		{"open to others",
			[](const std::string& t) {
				mkdir(t.c_str(), 0700);
				// The mode given to mkdir is cut by the umask; chmod sets exactly 0755.
				chmod(t.c_str(), 0755);
			},
			false},
		{"files is a link",
			[&](const std::string& t) {
				mkdir(t.c_str(), 0700);
				symlink(real.c_str(), (t + "/files").c_str());
			},
			false},
		{"info is a file",
			[](const std::string& t) {
				mkdir(t.c_str(), 0700);
				testenv::WriteFile(t + "/info", "");
			},
			false},
		{"another owner",
			[](const std::string& t) {
				mkdir(t.c_str(), 0700);
				// If chown failed, the folder would still belong to this user and the case would
				// not test ownership, so the run is stopped.
				if (chown(t.c_str(), 12345, 12345) != 0)
					abort();
			},
			true},
	};
	testenv::WriteFile(base + "/victim", "keep");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		if (c.rootOnly && geteuid() != 0)
			continue;
		// `c` refers into the array, so the pointer difference is its index and gives each case a
		// folder of its own. Only the parent is made here; Trash is left to `prepare`.
		std::string trash = base + "/" + std::to_string(&c - cases) + "/Trash";
		testenv::MakeDirs(base + "/" + std::to_string(&c - cases));
		c.prepare(trash);
		ScopedEnv env("B_TRASH_DIRECTORY", trash.c_str());
		EXPECT_EQ(TrashOf((dev_t)-1), "status " + std::to_string(B_NOT_ALLOWED));
		// Nor is anything moved into it by naming its files/ folder.
		BEntry victim((base + "/victim").c_str());
		BDirectory files((trash + "/files").c_str());
		// Some cases have no files/ folder, and in one it is a link that may resolve elsewhere.
		// The move is tried only where files/ opens under its own path.
		if (files.InitCheck() == B_OK && std::string(files.DirectoryPath()) == trash + "/files") {
			EXPECT_EQ(victim.MoveTo(&files, "victim"), B_NOT_ALLOWED);
		}
		EXPECT_EQ(testenv::ReadFile(base + "/victim"), "keep");
	}
}

TEST(StorageTrash, AMoveIntoTheTrashIsRecordedForTheDesktopTools)
{
	std::string base = FreshFolder("record");
	BPath trashPath;
	ASSERT_EQ(find_directory(B_TRASH_DIRECTORY, &trashPath), B_OK);
	std::string trash = testenv::Path("home/.local/share/Trash");
	ASSERT_EQ(std::string(trashPath.Path()), trash + "/files");
	BDirectory files(trashPath.Path());

	// The name holds a space, a percent sign and a two-byte UTF-8 letter, expected below as %20,
	// %25 and %C3%A9.
	std::string name = "a b%c\xC3\xA9";
	std::string file = base + "/" + name;
	testenv::WriteFile(file, "mail");
	// The size 3 counts "Hi" and its NUL, so the read after the move must return 3 as well. The
	// attribute has to travel with the file.
	ASSERT_EQ(setxattr(file.c_str(), "user.MAIL:subject", "Hi", 3, 0), 0);
	BEntry entry(file.c_str());
	// The file gets a new name in the trash. The info file is named after that new name, while its
	// Path line records where the file came from.
	ASSERT_EQ(entry.MoveTo(&files, "kept name"), B_OK);
	BPath moved;
	entry.GetPath(&moved);
	EXPECT_EQ(std::string(moved.Path()), trash + "/files/kept name");
	EXPECT_FALSE(testenv::Exists(file));
	char value[8] = "";
	EXPECT_EQ(getxattr((trash + "/files/kept name").c_str(), "user.MAIL:subject", value, 8), 3);
	EXPECT_STREQ(value, "Hi");

	std::string info = testenv::ReadFile(trash + "/info/kept name.trashinfo");
	std::string encodedBase = base; // the tree's path holds no special bytes
	// The date as YYYY-MM-DDThh:mm:ss, d standing for a digit. (No std::regex: gcc's
	// sanitizer build warns inside it.)
	const std::string head = "[Trash Info]\nPath=" + encodedBase
		+ "/a%20b%25c%C3%A9\nDeletionDate=";
	const std::string shape = "dddd-dd-ddTdd:dd:dd\n";
	// The sizes must agree exactly, so nothing may follow the date. This also keeps the loop below
	// inside `info`, as it doesn't run once `matches` is false.
	bool matches = info.size() == head.size() + shape.size()
		&& info.compare(0, head.size(), head) == 0;
	for (size_t i = 0; matches && i < shape.size(); i++) {
		char c = info[head.size() + i];
		// A 'd' in the shape accepts a digit and other characters must match themselves: position
		// 4 has to be '-', for instance.
		matches = shape[i] == 'd' ? c >= '0' && c <= '9' : c == shape[i];
	}
	EXPECT_TRUE(matches) << info;
	struct stat st;
	ASSERT_EQ(stat((trash + "/info/kept name.trashinfo").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);

	// A name taken in info/ is a taken name: nothing moves, nothing changes.
	testenv::WriteFile(trash + "/info/taken.trashinfo", "theirs");
	testenv::WriteFile(base + "/taken", "mine");
	BEntry taken((base + "/taken").c_str());
	// files/ has no "taken" yet; the info file alone is enough to refuse the move, and it must not
	// be overwritten.
	EXPECT_EQ(taken.MoveTo(&files, "taken"), B_FILE_EXISTS);
	EXPECT_EQ(testenv::ReadFile(trash + "/info/taken.trashinfo"), "theirs");
	EXPECT_EQ(testenv::ReadFile(base + "/taken"), "mine");
	// So is a name taken in files/ alone; the info file made for the move
	// goes again.
	testenv::WriteFile(trash + "/files/stray", "stray");
	testenv::WriteFile(base + "/stray", "mine");
	BEntry stray((base + "/stray").c_str());
	// Clobbering is asked for and still refused: in the trash it does not replace what an earlier
	// move put there.
	EXPECT_EQ(stray.MoveTo(&files, "stray", true), B_FILE_EXISTS);
	EXPECT_FALSE(testenv::Exists(trash + "/info/stray.trashinfo"));
	EXPECT_EQ(testenv::ReadFile(trash + "/files/stray"), "stray");
	// The info name must fit a file name too.
	std::string longName(B_FILE_NAME_LENGTH - 5, 'n');
	testenv::WriteFile(base + "/" + longName, "");
	BEntry tooLong((base + "/" + longName).c_str());
	// The name is 5 short of B_FILE_NAME_LENGTH and fits by itself, but ".trashinfo" adds 10 bytes
	// and takes the info name past the limit.
	EXPECT_EQ(tooLong.MoveTo(&files), B_NAME_TOO_LONG);
	EXPECT_TRUE(testenv::Exists(base + "/" + longName));
}

TEST(StorageTrash, OtherVolumesKeepTheirTrashAtTheirTop)
{
	std::string top = FreshFolder("volume");
	MOUNT_OR_SKIP(testenv::MountTmpfs(top));
	dev_t device = DeviceOf(top);
	// Were the mount on the same device as the test tree, the lookups below would not concern a
	// second volume.
	ASSERT_NE(device, DeviceOf(testenv::Root()));

	// No shared .Trash, a plain one, a linked one: .Trash-$uid.
	std::string own = top + "/.Trash-" + UserId();
	EXPECT_EQ(TrashOf(device), own + "/files");
	// Removing the folder means the next lookup has to choose and make it again, not just find the
	// old one.
	testenv::RemoveTree(own);
	// This .Trash has no sticky bit, so it is passed over in favour of the user's own folder.
	mkdir((top + "/.Trash").c_str(), 0777);
	EXPECT_EQ(TrashOf(device), own + "/files");
	testenv::RemoveTree(own);
	testenv::RemoveTree(top + "/.Trash");
	mkdir((top + "/sticky").c_str(), 01777);
	chmod((top + "/sticky").c_str(), 01777);
	// The link's target is a proper sticky folder, so only the link speaks against it. The check
	// for sticky/$uid below shows that nothing was made through the link.
	symlink("sticky", (top + "/.Trash").c_str());
	EXPECT_EQ(TrashOf(device), own + "/files");
	EXPECT_FALSE(testenv::Exists(top + "/sticky/" + UserId()));
	unlink((top + "/.Trash").c_str());
	// A real sticky .Trash: $topdir/.Trash/$uid.
	mkdir((top + "/.Trash").c_str(), 01777);
	chmod((top + "/.Trash").c_str(), 01777);
	std::string shared = top + "/.Trash/" + UserId();
	// The lookup also makes the folder that the move below goes into, so the test can't go on
	// without it.
	ASSERT_EQ(TrashOf(device), shared + "/files");

	// Paths are kept relative to the top there.
	testenv::MakeDirs(top + "/mail box");
	testenv::WriteFile(top + "/mail box/report", "r");
	BEntry entry((top + "/mail box/report").c_str());
	BDirectory files((shared + "/files").c_str());
	ASSERT_EQ(entry.MoveTo(&files), B_OK);
	std::string info = testenv::ReadFile(shared + "/info/report.trashinfo");
	// The compared part is 13 bytes of heading and 23 of the Path line, 36 in all; the date after
	// it varies. Unlike in the home trash, the path has no leading slash and starts below `top`.
	EXPECT_EQ(info.substr(0, 36), "[Trash Info]\nPath=mail%20box/report\n") << info;

	// The home trash is on another device: nothing moves, and the info file
	// made for the move goes again.
	testenv::WriteFile(top + "/far", "far");
	BEntry far((top + "/far").c_str());
	BDirectory home(TrashOf((dev_t)-1).c_str());
	EXPECT_EQ(far.MoveTo(&home), B_CROSS_DEVICE_LINK);
	EXPECT_TRUE(testenv::Exists(top + "/far"));
	EXPECT_FALSE(testenv::Exists(testenv::Path("home/.local/share/Trash/info/far.trashinfo")));
}

TEST(StorageMove, MovesNeverClobberUnlessAskedAndStayOnTheirDevice)
{
	std::string base = FreshFolder("moves");
	testenv::MakeDirs(base + "/to");
	testenv::WriteFile(base + "/a", "a");
	testenv::WriteFile(base + "/to/a", "old");
	ASSERT_EQ(setxattr((base + "/a").c_str(), "user.x", "1", 1, 0), 0);
	BDirectory to((base + "/to").c_str());
	BEntry a((base + "/a").c_str());
	// Without a name the file keeps its own, so the move would land on to/a, which holds "old".
	EXPECT_EQ(a.MoveTo(&to), B_FILE_EXISTS);
	EXPECT_EQ(testenv::ReadFile(base + "/to/a"), "old");
	EXPECT_EQ(a.MoveTo(&to, "b"), B_OK);
	char value[2] = "";
	// One byte is read into a two-byte array; the value was stored without a NUL.
	EXPECT_EQ(getxattr((base + "/to/b").c_str(), "user.x", value, 1), 1);
	// The entry now stands for to/b, so this replaces to/a from within the same folder.
	EXPECT_EQ(a.MoveTo(&to, "a", true), B_OK);
	EXPECT_EQ(testenv::ReadFile(base + "/to/a"), "a");

	std::string other = base + "/other";
	// The mount comes after the checks on a single device, so those still run where mounting isn't
	// allowed.
	MOUNT_OR_SKIP(testenv::MountTmpfs(other));
	BDirectory far(other.c_str());
	// The entry is now to/a, so a wrongly allowed move would show up as other/a.
	EXPECT_EQ(a.MoveTo(&far), B_CROSS_DEVICE_LINK);
	EXPECT_TRUE(testenv::Exists(base + "/to/a"));
	EXPECT_FALSE(testenv::Exists(other + "/a"));
}

} // namespace
