// The library's file functions on real files: the volume of a path, the
// trash (read back with trash-cli against the test tree's data home), folder
// moves, string attributes and file reads.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <Node.h>
#include <Path.h>
#include <Volume.h>

#include "tests/support/mount_namespace.h"
#include "tests/storage_test_util.h"
#include "tests/support/test_env.h"
#include "utils/files.h"

using storagetest::FreshFolder;

namespace {

// Runs the library's file functions on real files in fresh folders and checks what they leave on
// disk. Entries are trashed through a small helper, then looked up in the trash's "files" and
// "info" folders and in the output of trash-cli, which has to agree with the library on where the
// trash is. Many tests walk a table of cases and name the current one in the trace. Those that
// need another volume mount one, and skip where mounting isn't possible.
std::string Trash()
{
	return testenv::Path("home/.local/share/Trash");
}

// A path that can't be read gives (dev_t)-1.
dev_t DeviceOf(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_dev : (dev_t)-1;
}

// Trashes the entry, while the overload without an argument only names the home trash. No result
// is passed on, so a test has to look at the disk to see whether the move worked.
void Trash(const std::string& path)
{
	BEntry entry(path.c_str());
	utils_MoveToTrash(&entry);
}

// trash-list's lines ("date time path") for paths under the prefix.
std::string TrashList(const std::string& prefix)
{
	std::string output;
	EXPECT_EQ(testenv::RunCommand("trash-list", "", &output), 0);
	std::string lines;
	size_t start = 0;
	while (start < output.size()) {
		size_t end = output.find('\n', start);
		// Without a final newline end is npos; the count is then far too large and substr stops at
		// the end of the output.
		std::string line = output.substr(start, end - start);
		// The path starts after the second blank, so blanks within it survive. A line without any
		// blank is rejected too: npos + 1 wraps to 0 and the second search finds nothing either.
		size_t path = line.find(' ', line.find(' ') + 1);
		// Tests share the home trash; the prefix leaves out what others put there.
		if (path != std::string::npos && line.compare(path + 1, prefix.size(), prefix) == 0)
			lines += line.substr(path + 1) + "\n";
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return lines;
}

TEST(FilesVolume, TheClimbEndsAtTheNearestVolumeRoot)
{
	std::string base = FreshFolder("climb");
	testenv::WriteFile(base + "/file", "x");
	dev_t device = DeviceOf(base);
	// The third path has three missing levels, so the search must climb to the base folder before
	// it finds a device.
	for (std::string path : {base, base + "/file", base + "/missing/deeper/leaf"}) {
		SCOPED_TRACE(path);
		BPath object(path.c_str());
		BVolume volume;
		ASSERT_TRUE(utils_VolumeForFile(&volume, &object));
		EXPECT_EQ(volume.Device(), device);
	}
	BPath empty;
	BVolume volume;
	EXPECT_FALSE(utils_VolumeForFile(&volume, &empty));

	std::string mounted = base + "/mounted";
	MOUNT_OR_SKIP(testenv::MountTmpfs(mounted));
	BPath inside((mounted + "/new/file").c_str());
	ASSERT_TRUE(utils_VolumeForFile(&volume, &inside));
	// "new/file" doesn't exist, so the climb ends at the mount point. It must report the mounted
	// volume, not the one around it.
	EXPECT_EQ(volume.Device(), DeviceOf(mounted));
	EXPECT_NE(volume.Device(), device);
}

TEST(FilesTrash, NamesAreNumberedFromTheUnchangedNameAndTrashCliListsThem)
{
	std::string base = FreshFolder("numbered");
	// The same path is written and trashed again each time, so the second and third copies meet a
	// taken name.
	for (int i = 0; i < 3; i++) {
		testenv::WriteFile(base + "/report", "copy " + std::to_string(i));
		Trash(base + "/report");
		EXPECT_FALSE(testenv::Exists(base + "/report"));
	}
	// A name that ends in a number is numbered as it stands.
	for (int i = 0; i < 2; i++) {
		testenv::WriteFile(base + "/report 2", "");
		Trash(base + "/report 2");
	}
	// Numbers start at 2. The file "report 2" meets the name the second "report" took, so it
	// becomes "report 2 2" and the next one "report 2 3".
	struct {
		const char* name;
		const char* contents;
	} expected[] = {
		{"report", "copy 0"},
		{"report 2", "copy 1"},
		{"report 3", "copy 2"},
		{"report 2 2", ""},
		{"report 2 3", ""},
	};
	for (const auto& e : expected) {
		SCOPED_TRACE(e.name);
		EXPECT_EQ(testenv::ReadFile(Trash() + "/files/" + e.name), e.contents);
		EXPECT_TRUE(testenv::Exists(Trash() + "/info/" + e.name + ".trashinfo"));
	}
	// "report 4" would mean that the 2 in "report 2" was counted up, "report 2 2 2" that a number
	// was added to an already numbered candidate.
	EXPECT_FALSE(testenv::Exists(Trash() + "/files/report 4"));
	EXPECT_FALSE(testenv::Exists(Trash() + "/files/report 2 2 2"));

	std::string listed = TrashList(base + "/");
	size_t count = 0;
	// The list shows original paths, so all three copies appear as "report". The newline in the
	// search text keeps "report 2" out of the count.
	for (size_t at = listed.find(base + "/report\n"); at != std::string::npos;
		 at = listed.find(base + "/report\n", at + 1))
		count++;
	EXPECT_EQ(count, 3u) << listed;
	EXPECT_NE(listed.find(base + "/report 2\n"), std::string::npos) << listed;
}

TEST(FilesTrash, TrashRestorePutsTheMailBackWithItsAttributes)
{
	std::string base = FreshFolder("restore");
	std::string mail = base + "/inbox mail";
	testenv::WriteFile(mail, "From: a@b\n\nbody\n");
	// The size 6 takes in the NUL after the five letters, and the same 6 bytes must come back
	// after the restore.
	ASSERT_EQ(setxattr(mail.c_str(), "user.MAIL:subject", "Lunch", 6, 0), 0);
	Trash(mail);
	ASSERT_FALSE(testenv::Exists(mail));
	EXPECT_EQ(TrashList(base + "/"), mail + "\n");

	std::string output;
	// trash-restore offers the entries trashed from the current folder, so after the cd this mail
	// is the only choice and the "0" on its input picks it.
	ASSERT_EQ(testenv::RunCommand("cd '" + base + "' && trash-restore", "0\n", &output), 0)
		<< output;
	ASSERT_EQ(testenv::ReadFile(mail), "From: a@b\n\nbody\n") << output;
	char value[16] = "";
	EXPECT_EQ(getxattr(mail.c_str(), "user.MAIL:subject", value, sizeof(value)), 6);
	EXPECT_STREQ(value, "Lunch");
	EXPECT_EQ(TrashList(base + "/"), "");
}

TEST(FilesTrash, AnEntryGoesToItsOwnVolumesTrashOrElseTheHomeTrash)
{
	std::string top = FreshFolder("second");
	// Mounted before anything is written, since files made earlier would lie hidden below the
	// mount.
	MOUNT_OR_SKIP(testenv::MountTmpfs(top));
	testenv::WriteFile(top + "/report", "far");
	ASSERT_EQ(setxattr((top + "/report").c_str(), "user.MAIL:flags", "1", 1, 0), 0);
	Trash(top + "/report");
	std::string volumeTrash = top + "/.Trash-" + std::to_string(getuid());
	EXPECT_EQ(testenv::ReadFile(volumeTrash + "/files/report"), "far");
	std::string info = testenv::ReadFile(volumeTrash + "/info/report.trashinfo");
	// The first 25 characters are the header line (13) and the path line (12); the rest is left
	// out. The path is relative to the volume's root.
	EXPECT_EQ(info.substr(0, 25), "[Trash Info]\nPath=report\n") << info;
	testenv::WriteFile(top + "/report", "far again");
	Trash(top + "/report");
	EXPECT_EQ(testenv::ReadFile(volumeTrash + "/files/report 2"), "far again");
	EXPECT_EQ(TrashList(top + "/"), top + "/report\n" + top + "/report\n");

	// A folder bound elsewhere is a mount root that no volume has as its
	// root: its entries go to the home trash (here within the bound folder,
	// since rename(2) never crosses mounts).
	std::string base = FreshFolder("unmatched");
	testenv::MakeDirs(base + "/inner");
	MOUNT_OR_SKIP(testenv::BindMount(base + "/inner", base + "/bound"));
	std::string homeTrash = base + "/bound/Trash";
	// The library and trash-cli take the trash's place from different variables. Both must lead to
	// the same folder: trash-cli adds "/Trash" to its data home.
	storagetest::ScopedEnv trash("B_TRASH_DIRECTORY", homeTrash.c_str());
	storagetest::ScopedEnv data("XDG_DATA_HOME", (base + "/bound").c_str());
	testenv::WriteFile(base + "/bound/lost", "lost");
	BPath bound((base + "/bound/lost").c_str());
	BVolume volume;
	EXPECT_FALSE(utils_VolumeForFile(&volume, &bound));
	Trash(base + "/bound/lost");
	EXPECT_EQ(testenv::ReadFile(homeTrash + "/files/lost"), "lost");
	EXPECT_EQ(TrashList(base + "/"), base + "/bound/lost\n");
}

TEST(FilesMove, IntoAFolderUnderAFreeName)
{
	std::string base = FreshFolder("move");
	testenv::MakeDirs(base + "/to");
	// When moves is false the file must stay where it was. The folder is compared as written: the
	// plain parent folder means no move, but with a slash at its end the file meets its own name
	// and becomes "slash (0)".
	struct {
		const char* name;
		std::string file, folder;
		bool moves;
		std::string arrives; // relative to base
	} cases[] = {
		{"free name", base + "/a", base + "/to", true, "to/a"},
		{"taken name", base + "/x", base + "/to", true, "to/x (0)"},
		{"own folder", base + "/own", base, false, "own"},
		{"own folder with a slash", base + "/slash", base + "/", true, "slash (0)"},
		{"missing folder", base + "/m", base + "/nowhere", false, "m"},
		{"missing file", base + "/ghost", base + "/to", false, ""},
		{"a file as folder", base + "/f", base + "/a-file", false, "f"},
	};
	testenv::WriteFile(base + "/to/x", "old");
	testenv::WriteFile(base + "/a-file", "");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// This case needs a source that doesn't exist.
		if (std::string(c.name) != "missing file")
			testenv::WriteFile(c.file, c.name);
		if (std::string(c.name) == "own folder with a slash")
			testenv::WriteFile(base + "/slash", "taken by itself");
		const char* result = utils_MoveFileToFolder_RenameIfExists(c.file.c_str(),
			c.folder.c_str());
		if (!c.moves) {
			// Pointers are compared, not text: getting its own argument back is how a caller
			// learns that nothing moved.
			EXPECT_EQ(result, c.file.c_str());
			if (!c.arrives.empty()) {
				EXPECT_TRUE(testenv::Exists(base + "/" + c.arrives));
			}
			continue;
		}
		ASSERT_NE(result, c.file.c_str());
		EXPECT_EQ(std::string(result), base + "/" + c.arrives);
		EXPECT_TRUE(testenv::Exists(base + "/" + c.arrives));
	}
	EXPECT_EQ(testenv::ReadFile(base + "/to/x"), "old");
	// Each file holds its case's name, which proves that the newcomer got the number and the old
	// file was left alone.
	EXPECT_EQ(testenv::ReadFile(base + "/to/x (0)"), "taken name");
}

TEST(FilesMove, EachThreadKeepsItsOwnNewPath)
{
	std::string base = FreshFolder("threads");
	testenv::MakeDirs(base + "/one");
	testenv::MakeDirs(base + "/two");
	std::atomic<int> arrived(0);
	std::atomic<int> wrong(0);
	auto work = [&](const std::string& folder) {
		for (int i = 0; i < 50; i++) {
			std::string file = base + "/" + folder + "-" + std::to_string(i);
			testenv::WriteFile(file, "");
			const char* moved = utils_MoveFileToFolder_RenameIfExists(file.c_str(),
				(base + "/" + folder).c_str());
			std::string expected = base + "/" + folder + "/" + folder + "-" + std::to_string(i);
			// Let the other thread move meanwhile, then look again.
			arrived++;
			// Each round waits until both threads have moved their file: round 0 needs 2 arrivals,
			// round 49 needs 100. Only then is the returned path read, so a buffer shared between
			// threads would show the other's path.
			while (arrived.load() < 2 * (i + 1))
				std::this_thread::yield();
			if (moved == file.c_str() || std::string(moved) != expected)
				wrong++;
		}
	};
	std::thread one(work, "one"), two(work, "two");
	one.join();
	two.join();
	EXPECT_EQ(wrong.load(), 0);
}

TEST(FilesAttribute, WrittenOnlyWhenTheValueDiffers)
{
	std::string file = FreshFolder("attr") + "/mail";
	testenv::WriteFile(file, "");
	BNode node(file.c_str());
	std::string longValue(300, 'v');
	// Writing an attribute changes a file's ctime, so an equal value in nanoseconds shows that
	// nothing was written.
	auto ctime = [&]() {
		struct stat st;
		stat(file.c_str(), &st);
		return (int64)st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec;
	};
	// The result is the number of bytes written with the NUL, or 0 if the value was already there:
	// "Unread" gives 7. "Read" stored without its NUL is 4 bytes against 5 and is written again.
	// An equal value is skipped at 255 characters, 256 bytes with the NUL, but the one of 301
	// bytes is rewritten.
	struct {
		const char* name;
		std::string stored; // with its NUL unless noted; "" for none
		bool terminated;
		std::string value;
		int32 result;
	} cases[] = {
		{"missing", "", true, "New", 4},
		{"equal", "Read", true, "Read", 0},
		{"different", "Read", true, "Unread", 7},
		{"unterminated", "Read", false, "Read", 5},
		{"empty stored value", "", false, "", 1},
		{"empty text stored", "", true, "", 0},
		{"256 bytes and more", longValue, true, longValue, 301},
		{"255 bytes", std::string(255, 'w'), true, std::string(255, 'w'), 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Clears what the previous case left. It fails harmlessly when there is nothing to remove.
		removexattr(file.c_str(), "user.MAIL:status");
		if (std::string(c.name) != "missing") {
			size_t size = c.stored.size() + (c.terminated ? 1 : 0);
			ASSERT_EQ(node.WriteAttr("MAIL:status", B_STRING_TYPE, 0, c.stored.c_str(), size),
				(ssize_t)size);
		}
		int64 before = ctime();
		// A write within the same clock tick would leave ctime equal and go unnoticed.
		usleep(2000);
		EXPECT_EQ(utils_ChangeAttribute(&node, "MAIL:status", c.value.c_str()), c.result);
		if (c.result == 0) {
			EXPECT_EQ(ctime(), before) << "the node was touched";
			continue;
		}
		// Exactly as large as the new value, so getxattr fails if the attribute is longer, and the
		// filler shows if it is shorter.
		std::string stored(c.value.size() + 1, 'x');
		ASSERT_EQ(getxattr(file.c_str(), "user.MAIL:status", &stored[0], stored.size()),
			(ssize_t)stored.size());
		EXPECT_EQ(stored, c.value + '\0');
		attr_info info;
		ASSERT_EQ(node.GetAttrInfo("MAIL:status", &info), B_OK);
		EXPECT_EQ(info.type, (uint32)B_STRING_TYPE);
	}
	// A node that was never set to a file must give an error, not 0, which would mean an equal
	// value.
	BNode invalid;
	EXPECT_EQ(utils_ChangeAttribute(&invalid, "MAIL:status", "x"), B_NO_INIT);
}

TEST(FilesRead, LimitsAndThingsWithoutASize)
{
	std::string base = FreshFolder("read");
	std::string hundred;
	// Neighbouring bytes differ, so a read that starts or ends at the wrong place shows. The first
	// ten are "abcdefghij".
	for (int i = 0; i < 100; i++)
		hundred += (char)('a' + i % 26);
	testenv::WriteFile(base + "/hundred", hundred);
	testenv::WriteFile(base + "/empty", "");
	// Nobody writes to this fifo, so a plain blocking open for reading would hang the test.
	ASSERT_EQ(mkfifo((base + "/fifo").c_str(), 0600), 0);
	int pipeEnds[2];
	ASSERT_EQ(pipe(pipeEnds), 0);
	// Data is waiting in the pipe, so the NULL expected for it can't come from finding nothing to
	// read.
	ASSERT_EQ(write(pipeEnds[1], "piped", 5), 5);
	std::string pipePath = "/proc/self/fd/" + std::to_string(pipeEnds[0]);

	// A limit of 0 or less means the whole file, and one above the size changes nothing. An empty
	// file gives NULL just like a missing one.
	struct {
		std::string path;
		int32 limit;
		std::string expected; // "" for NULL
	} cases[] = {
		{base + "/hundred", 10, hundred.substr(0, 10)},
		{base + "/hundred", 0, hundred},
		{base + "/hundred", -5, hundred},
		{base + "/hundred", 100, hundred},
		{base + "/hundred", 1000, hundred},
		{base + "/empty", 0, ""},
		{base + "/missing", 0, ""},
		{base, 0, ""},
		{base + "/fifo", 0, ""},
		{pipePath, 0, ""},
		{"/dev/zero", 0, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
		// Starts at a wrong value to prove that a failed read sets the length to 0.
		int32 length = 99;
		char* bytes = utils_ReadFile(c.path.c_str(), &length, c.limit);
		if (c.expected.empty()) {
			EXPECT_EQ(bytes, nullptr);
			EXPECT_EQ(length, 0);
		} else {
			ASSERT_NE(bytes, nullptr);
			EXPECT_EQ(std::string(bytes, length), c.expected);
		}
		// The buffer belongs to the caller and is released with free, which accepts the NULL of
		// the failed cases.
		free(bytes);
		int32 size = utils_FileSize(c.path.c_str());
		bool regular = c.path == base + "/hundred";
		EXPECT_EQ(size, regular ? 100 : 0);
	}
	close(pipeEnds[0]);
	close(pipeEnds[1]);
}

TEST(FilesRead, SizesPastTwoGibibytesDoNotWrap)
{
	std::string base = FreshFolder("large");
	// Sizes beyond int32 are reported as its maximum, 2147483647. Cut to 32 bits, the second would
	// turn negative and the third would become 5.
	struct {
		off_t size;
		int32 reported;
	} cases[] = {
		{(off_t)2147483647, 2147483647},
		{(off_t)2147483648LL, 2147483647},
		{(off_t)4294967296LL + 5, 2147483647},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.size);
		std::string path = base + "/sparse";
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
		// Extends the file without writing data, so the huge sizes take hardly any disk space
		// where sparse files are supported.
		ASSERT_EQ(ftruncate(fd, c.size), 0);
		close(fd);
		EXPECT_EQ(utils_FileSize(path.c_str()), c.reported);
		int32 length = 0;
		// The limit must apply before the size does: 4 bytes are read, although the file reports
		// over two billion.
		char* bytes = utils_ReadFile(path.c_str(), &length, 4);
		ASSERT_NE(bytes, nullptr);
		EXPECT_EQ(std::string(bytes, length), "head");
		free(bytes);
	}
}

} // namespace
