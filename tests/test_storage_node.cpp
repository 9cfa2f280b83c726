// Nodes, attributes, files and folders over the real file system.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Node.h>
#include <Path.h>

#include "tests/storage_test_util.h"
#include "tests/support/test_env.h"

using storagetest::FreshFolder;

namespace {

// Gives each test a folder obtained from FreshFolder in SetUp, with paths built relative to it. A
// test does not start if the folder could not be had.
class StorageNode : public ::testing::Test {
protected:
	void SetUp() override
	{
		fRoot = FreshFolder("node");
		ASSERT_FALSE(fRoot.empty());
	}
	// Only joins the names; nothing is created or checked, so it also serves for paths that are
	// meant to be missing.
	std::string P(const char* relative) const { return fRoot + "/" + relative; }

	std::string fRoot;
};

// Builds the string from the returned length, so null bytes inside or at the end are kept and can
// be compared. Reads at most 256 bytes and turns any negative status into "<error>".
std::string ReadAttrText(const BNode& node, const char* name)
{
	char buffer[256];
	ssize_t got = node.ReadAttr(name, B_STRING_TYPE, 0, buffer, sizeof(buffer));
	if (got < 0)
		return "<error>";
	return std::string(buffer, got);
}

// #pragma mark - attributes

TEST_F(StorageNode, AttributeWriteReadRemove)
{
	testenv::WriteFile(P("file"), "");
	BNode node(P("file").c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);

	// Seven letters and the terminator make 8 bytes; the node stores what it is given, so the
	// terminator counts.
	EXPECT_EQ(node.WriteAttr("CurrentLanguage", B_STRING_TYPE, 0, "Deutsch", 8), 8);
	char buffer[128];
	EXPECT_EQ(node.ReadAttr("CurrentLanguage", B_STRING_TYPE, 0, buffer, sizeof(buffer)), 8);
	EXPECT_STREQ(buffer, "Deutsch");
	// A shorter value written at 0 replaces the whole value.
	EXPECT_EQ(node.WriteAttr("CurrentLanguage", B_STRING_TYPE, 0, "Fr", 3), 3);
	// The explicit length 3 keeps the null byte in the expected string. Nothing of the longer
	// "Deutsch" may remain behind it.
	EXPECT_EQ(ReadAttrText(node, "CurrentLanguage"), std::string("Fr\0", 3));
	// Bounded by the caller's length.
	EXPECT_EQ(node.ReadAttr("CurrentLanguage", B_STRING_TYPE, 0, buffer, 1), 1);

	EXPECT_EQ(node.RemoveAttr("CurrentLanguage"), B_OK);
	EXPECT_EQ(node.ReadAttr("CurrentLanguage", B_STRING_TYPE, 0, buffer, sizeof(buffer)),
		B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.RemoveAttr("CurrentLanguage"), B_ENTRY_NOT_FOUND);
	attr_info info;
	EXPECT_EQ(node.GetAttrInfo("CurrentLanguage", &info), B_ENTRY_NOT_FOUND);

	// Empty values are values.
	EXPECT_EQ(node.WriteAttr("empty", B_RAW_TYPE, 0, NULL, 0), 0);
	// A value of size 0 is found and reported, unlike the removed attribute above.
	ASSERT_EQ(node.GetAttrInfo("empty", &info), B_OK);
	EXPECT_EQ(info.size, 0);
}

TEST_F(StorageNode, AReplacingWriteThatCannotStoreItsTypeKeepsTheOldValue)
{
	// A value set by another tool has no type beside it. Grow it until the
	// file system has no room left for attributes: then the type of a
	// replacing write cannot be stored, after the value already was.
	testenv::WriteFile(P("file"), "");
	std::string path = P("file");
	// The largest value of the name that still fits beside what is there.
	auto fill = [&](const char* name, char byte) {
		// A binary search over the size: low is known to fit, high is the largest still possible.
		// A failed setxattr leaves the previous value in place.
		size_t low = 0, high = 65536;
		while (low < high) {
			// Rounds up so that the search moves on: with low 4 and high 5 it tries 5, where
			// rounding down would try 4 for ever.
			size_t size = (low + high + 1) / 2;
			std::string value(size, byte);
			if (setxattr(path.c_str(), name, value.data(), size, 0) == 0)
				low = size;
			else
				high = size - 1;
		}
		std::string value(low, byte);
		// Sets the size that was found once more, so that the attribute surely holds the value
		// returned. Zero means nothing fitted, and there is no value to set.
		if (low > 0) {
			EXPECT_EQ(setxattr(path.c_str(), name, value.data(), low, 0), 0);
		}
		return value;
	};
	// Set with setxattr directly, not through BNode, so no type is stored with it.
	std::string old = fill("user.full", 'o');
	// Reaching the upper bound means the search ended at its own limit and not for lack of room,
	// so storing a type might still succeed and the case can't be set up.
	if (old.size() == 65536)
		GTEST_SKIP() << "the file system here gives attributes more room than they can take";
	// The rest of the room, wherever the file system keeps small values.
	for (const char* pad : {"user.pad1", "user.pad2", "user.pad3"})
		fill(pad, 'p');
	size_t low = old.size();
	BNode node(path.c_str());
	// Exactly as long as the old value, so the value itself fits in its place and it is the type
	// that finds no room.
	std::string replacement(low, 'n');
	EXPECT_LT(node.WriteAttr("full", B_STRING_TYPE, 0, replacement.data(), replacement.size()), 0);
	std::string read(low, '\0');
	// Reads past BNode, into a buffer of exactly the old size; a longer value would make the call
	// fail instead of being cut.
	EXPECT_EQ(getxattr(path.c_str(), "user.full", &read[0], read.size()), (ssize_t)low);
	// Compared as a truth value, so a failure doesn't print both long strings.
	EXPECT_TRUE(read == old);
}

TEST_F(StorageNode, AttributeOffsets)
{
	testenv::WriteFile(P("file"), "");
	BNode node(P("file").c_str());
	ASSERT_EQ(node.WriteAttr("a", B_RAW_TYPE, 0, "hello", 5), 5);
	// The bytes before the offset are kept: "hel" and "XY" give "helXY", still 5 bytes.
	ASSERT_EQ(node.WriteAttr("a", B_RAW_TYPE, 3, "XY", 2), 2);
	EXPECT_EQ(ReadAttrText(node, "a"), "helXY");
	// Offset 7 lies beyond the 5 bytes there are, so bytes 5 and 6 become zeros and the size grows
	// to 8.
	ASSERT_EQ(node.WriteAttr("a", B_RAW_TYPE, 7, "!", 1), 1);
	EXPECT_EQ(ReadAttrText(node, "a"), std::string("helXY\0\0!", 8));
	// Offset write to a missing attribute starts it with zeros.
	ASSERT_EQ(node.WriteAttr("b", B_RAW_TYPE, 2, "z", 1), 1);
	EXPECT_EQ(ReadAttrText(node, "b"), std::string("\0\0z", 3));

	char buffer[8];
	EXPECT_EQ(node.ReadAttr("a", B_RAW_TYPE, 3, buffer, 2), 2);
	EXPECT_EQ(std::string(buffer, 2), "XY");
	// The buffer takes 8 bytes, but only 8 - 6 = 2 are left from this offset.
	EXPECT_EQ(node.ReadAttr("a", B_RAW_TYPE, 6, buffer, sizeof(buffer)), 2);
	// Reading at or past the end gives 0 bytes, not an error; a negative offset is the caller's
	// mistake.
	EXPECT_EQ(node.ReadAttr("a", B_RAW_TYPE, 8, buffer, sizeof(buffer)), 0);
	EXPECT_EQ(node.ReadAttr("a", B_RAW_TYPE, 1000, buffer, sizeof(buffer)), 0);
	EXPECT_EQ(node.ReadAttr("a", B_RAW_TYPE, -1, buffer, sizeof(buffer)), B_BAD_VALUE);
	EXPECT_EQ(node.WriteAttr("a", B_RAW_TYPE, -1, "x", 1), B_BAD_VALUE);
	// Far past what the kernel can hold: refused before any allocation.
	EXPECT_EQ(node.WriteAttr("a", B_RAW_TYPE, (off_t)1 << 40, "x", 1), B_BAD_VALUE);
	// None of the refused writes may have touched the value.
	EXPECT_EQ(ReadAttrText(node, "a"), std::string("helXY\0\0!", 8));
}

TEST_F(StorageNode, TypeIsKeptAndNamesListWithoutCompanions)
{
	testenv::MakeDirs(P("folder"));
	BNode node(P("folder").c_str()); // folders carry attributes too
	ASSERT_EQ(node.InitCheck(), B_OK);
	int32 value = 42;
	ASSERT_EQ(node.WriteAttr("count", B_INT32_TYPE, 0, &value, sizeof(value)), 4);
	ASSERT_EQ(node.WriteAttr("label", B_STRING_TYPE, 0, "hi", 3), 3);

	attr_info info;
	ASSERT_EQ(node.GetAttrInfo("count", &info), B_OK);
	EXPECT_EQ(info.type, (uint32)B_INT32_TYPE);
	EXPECT_EQ(info.size, 4);
	ASSERT_EQ(node.GetAttrInfo("label", &info), B_OK);
	EXPECT_EQ(info.type, (uint32)B_STRING_TYPE);
	EXPECT_EQ(info.size, 3);
	// Asked with another type, the value is still read: names find values.
	int32 read = 0;
	EXPECT_EQ(node.ReadAttr("count", B_STRING_TYPE, 0, &read, sizeof(read)), 4);
	EXPECT_EQ(read, 42);

	std::set<std::string> names;
	// One byte more than the longest name, for the terminator.
	char name[B_ATTR_NAME_LENGTH + 1];
	while (node.GetNextAttrName(name) == B_OK)
		names.insert(name);
	// The types of both attributes are stored as attributes too, but those companions must not
	// show up in the listing.
	EXPECT_EQ(names, (std::set<std::string>{"count", "label"}));
	// The end stays the end until RewindAttrs starts the listing again.
	EXPECT_EQ(node.GetNextAttrName(name), B_ENTRY_NOT_FOUND);
	ASSERT_EQ(node.RewindAttrs(), B_OK);
	EXPECT_EQ(node.GetNextAttrName(name), B_OK);

	// The type has to move along with the value: the checks below find the string type under the
	// new name and nothing under the old one.
	ASSERT_EQ(node.RenameAttr("label", "title"), B_OK);
	EXPECT_EQ(ReadAttrText(node, "title"), std::string("hi\0", 3));
	ASSERT_EQ(node.GetAttrInfo("title", &info), B_OK);
	EXPECT_EQ(info.type, (uint32)B_STRING_TYPE);
	EXPECT_EQ(node.GetAttrInfo("label", &info), B_ENTRY_NOT_FOUND);

	// The companions' names are not the user's to take.
	EXPECT_EQ(node.WriteAttr("kit.type.count", B_RAW_TYPE, 0, "x", 1), B_BAD_VALUE);
	EXPECT_EQ(node.WriteAttr("", B_RAW_TYPE, 0, "x", 1), B_BAD_VALUE);
	EXPECT_EQ(node.WriteAttr(std::string(300, 'n').c_str(), B_RAW_TYPE, 0, "x", 1),
		B_NAME_TOO_LONG);
}

TEST_F(StorageNode, GetfattrShowsTheValueBytes)
{
	if (system("command -v getfattr >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "getfattr (package attr) is not installed";
	testenv::WriteFile(P("lang"), "");
	BNode node(P("lang").c_str());
	// Length 7 leaves the terminator out, so the output below is the bare word.
	ASSERT_EQ(node.WriteAttr("CurrentLanguage", B_STRING_TYPE, 0, "Deutsch", 7), 7);
	std::string out;
	ASSERT_EQ(testenv::RunCommand(
				  "getfattr --only-values -n user.CurrentLanguage '" + P("lang") + "'", "", &out),
		0);
	// The attribute "CurrentLanguage" is user.CurrentLanguage to other tools, and its value
	// carries no header or type of its own.
	EXPECT_EQ(out, "Deutsch");
}

TEST_F(StorageNode, FailuresAreNegativeStatuses)
{
	BNode missing(P("missing").c_str());
	EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
	char buffer[16];
	// These calls return a byte count on success, so what matters is that a failure is below zero
	// and can't be taken for a count.
	EXPECT_LT(missing.ReadAttr("a", B_STRING_TYPE, 0, buffer, sizeof(buffer)), 0);
	EXPECT_LT(missing.WriteAttr("a", B_STRING_TYPE, 0, "x", 1), 0);
	EXPECT_LT(missing.RemoveAttr("a"), 0);

	// A file system without extended attributes says so.
	BNode proc("/proc/self/status");
	// InitCheck has to pass first, otherwise the write would fail for a missing file and not for
	// the file system.
	if (proc.InitCheck() != B_OK)
		GTEST_SKIP() << "no /proc";
	EXPECT_EQ(proc.WriteAttr("a", B_STRING_TYPE, 0, "x", 1), B_UNSUPPORTED);
	char name[B_ATTR_NAME_LENGTH + 1];
	EXPECT_LT(proc.GetNextAttrName(name), 0);
}

TEST_F(StorageNode, NodesFollowLinksAndCompareByNode)
{
	testenv::WriteFile(P("file"), "x");
	ASSERT_EQ(symlink("file", P("link").c_str()), 0);
	// The link is followed when the node is opened, so the first two objects stand for the same
	// node.
	BNode direct(P("file").c_str()), viaLink(P("link").c_str()), other(fRoot.c_str());
	EXPECT_TRUE(direct == viaLink);
	EXPECT_TRUE(direct != other);
	EXPECT_TRUE(viaLink.IsFile());
	BNode copy(direct);
	EXPECT_TRUE(copy == direct);
	// Written through the link and read through the direct node: attributes belong to the file,
	// not to the path.
	ASSERT_EQ(viaLink.WriteAttr("a", B_STRING_TYPE, 0, "v", 2), 2);
	EXPECT_EQ(ReadAttrText(direct, "a"), std::string("v\0", 2));

	// The caller owns the duplicated descriptor and must close it; the node stays usable
	// afterwards.
	int fd = direct.Dup();
	ASSERT_GE(fd, 0);
	close(fd);
	EXPECT_EQ(direct.InitCheck(), B_OK);
	mode_t mode;
	ASSERT_EQ(direct.SetPermissions(0640), B_OK);
	ASSERT_EQ(direct.GetPermissions(&mode), B_OK);
	// Only the permission bits come back, without the file type bits that stat puts in the same
	// field.
	EXPECT_EQ(mode, 0640u);
	// Only root can give a file away; anyone can give it to themselves.
	uid_t owner = getuid() == 0 ? 4242 : getuid();
	gid_t group = getuid() == 0 ? 4343 : getgid();
	ASSERT_EQ(direct.SetOwner(owner), B_OK);
	ASSERT_EQ(viaLink.SetGroup(group), B_OK);
	uid_t gotOwner;
	gid_t gotGroup;
	ASSERT_EQ(direct.GetOwner(&gotOwner), B_OK);
	ASSERT_EQ(direct.GetGroup(&gotGroup), B_OK);
	EXPECT_EQ(gotOwner, owner);
	EXPECT_EQ(gotGroup, group);
	ASSERT_EQ(direct.SetAccessTime(2000000), B_OK);
	time_t atime;
	ASSERT_EQ(direct.GetAccessTime(&atime), B_OK);
	EXPECT_EQ(atime, 2000000);
	ASSERT_EQ(direct.SetModificationTime(1000000), B_OK);
	time_t mtime;
	ASSERT_EQ(direct.GetModificationTime(&mtime), B_OK);
	EXPECT_EQ(mtime, 1000000);
}

// #pragma mark - files

TEST_F(StorageNode, OpenModes)
{
	// Some rows are easy to misread: B_FAIL_IF_EXISTS creates a missing file even without
	// B_CREATE_FILE, B_CREATE_FILE alone keeps old content, and B_ERASE_FILE with read-only access
	// opens the file but erases nothing.
	struct {
		const char* label;
		uint32 mode;
		bool exists;
		status_t expected;
		const char* contentAfter; // NULL: no file
	} cases[] = {
		{"read-only, present", B_READ_ONLY, true, B_OK, "old"},
		{"read-only, missing", B_READ_ONLY, false, B_ENTRY_NOT_FOUND, NULL},
		{"read-write, missing", B_READ_WRITE, false, B_ENTRY_NOT_FOUND, NULL},
		{"create, missing", B_READ_WRITE | B_CREATE_FILE, false, B_OK, ""},
		{"create keeps", B_READ_WRITE | B_CREATE_FILE, true, B_OK, "old"},
		{"erase", B_WRITE_ONLY | B_ERASE_FILE, true, B_OK, ""},
		{"create and erase", B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE, true, B_OK, ""},
		{"fail if exists, present", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, true,
			B_FILE_EXISTS, "old"},
		{"fail if exists, missing", B_READ_WRITE | B_FAIL_IF_EXISTS, false, B_OK, ""},
		{"erase needs write access", B_READ_ONLY | B_ERASE_FILE, true, B_OK, "old"},
	};
	int round = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.label);
		// A new path for each row, so that a file made by one row can't count as present in the
		// next.
		std::string path = P(("f" + std::to_string(round++)).c_str());
		if (c.exists)
			testenv::WriteFile(path, "old");
		BFile file(path.c_str(), c.mode);
		EXPECT_EQ(file.InitCheck(), c.expected);
		// Also covers failed opens: a refused mode must not leave a new file behind.
		EXPECT_EQ(testenv::Exists(path), c.contentAfter != NULL);
		if (c.contentAfter != NULL) {
			EXPECT_EQ(testenv::ReadFile(path), c.contentAfter);
		}
	}

	testenv::WriteFile(P("append"), "ab");
	BFile append(P("append").c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
	ASSERT_EQ(append.Write("cd", 2), 2);
	// Read while the BFile is still open, so the bytes must have reached the file without a close
	// or flush.
	EXPECT_EQ(testenv::ReadFile(P("append")), "abcd");

	BFile readOnly(P("append").c_str(), B_READ_ONLY);
	EXPECT_TRUE(readOnly.IsReadable());
	EXPECT_FALSE(readOnly.IsWritable());
	EXPECT_LT(readOnly.Write("x", 1), 0);
	// SetSize looks at the open mode, so a read-only file can't be cut short by it; the content
	// check below confirms this.
	EXPECT_EQ(readOnly.SetSize(0), B_PERMISSION_DENIED);
	EXPECT_EQ(testenv::ReadFile(P("append")), "abcd");

	testenv::MakeDirs(P("dir"));
	BFile folder(P("dir").c_str(), B_READ_ONLY);
	// The system lets a folder be opened for reading, so BFile has to find out and refuse by
	// itself.
	EXPECT_EQ(folder.InitCheck(), B_IS_A_DIRECTORY);
}

TEST_F(StorageNode, NoTraverseRefusesALinkAndPrivateFilesAreTheOwners)
{
	testenv::WriteFile(P("target"), "t");
	ASSERT_EQ(symlink("target", P("link").c_str()), 0);
	BFile viaLink(P("link").c_str(), B_READ_WRITE | B_NO_TRAVERSE);
	EXPECT_LT(viaLink.InitCheck(), 0);
	// The flag concerns links alone; a plain file opens as usual.
	BFile plain(P("target").c_str(), B_READ_WRITE | B_NO_TRAVERSE);
	EXPECT_EQ(plain.InitCheck(), B_OK);
	// A dangling link is not followed to create its target either.
	ASSERT_EQ(symlink("victim", P("trap").c_str()), 0);
	BFile trap(P("trap").c_str(), B_READ_WRITE | B_CREATE_FILE | B_NO_TRAVERSE);
	EXPECT_LT(trap.InitCheck(), 0);
	EXPECT_FALSE(testenv::Exists(P("victim")));

	// With the mask at zero, the files show exactly the mode that BFile asks for: 0600 for the
	// private one, 0666 for the other.
	mode_t old = umask(0);
	BFile privateFile(P("private").c_str(), B_READ_WRITE | B_CREATE_FILE | B_PRIVATE_FILE);
	BFile shared(P("shared").c_str(), B_READ_WRITE | B_CREATE_FILE);
	// Mask 022 takes the write bits from group and others: 0666 becomes 0644.
	umask(022);
	BFile masked(P("masked").c_str(), B_READ_WRITE | B_CREATE_FILE);
	// The mask belongs to the whole process, so it is put back before an ASSERT can leave the
	// test.
	umask(old);
	struct {
		const char* name;
		mode_t mode;
	} cases[] = {{"private", 0600}, {"shared", 0666}, {"masked", 0644}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		struct stat st;
		ASSERT_EQ(stat(P(c.name).c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, c.mode);
	}
}

TEST_F(StorageNode, RegularFileOnlyRefusesFifosAndDevicesWithoutBlocking)
{
	// A FIFO without a writer would hold a blocking open for ever.
	ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
	testenv::WriteFile(P("plain"), "bytes");
	testenv::MakeDirs(P("dir"));
	// The FIFO and the device are refused as a wrong type, while a folder keeps its own status,
	// the same as without the flag.
	struct {
		std::string path;
		status_t expected;
	} cases[] = {{P("fifo"), B_BAD_TYPE}, {"/dev/null", B_BAD_TYPE}, {P("dir"), B_IS_A_DIRECTORY},
		{P("plain"), B_OK}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		BFile file(c.path.c_str(), B_READ_ONLY | B_REGULAR_FILE_ONLY);
		EXPECT_EQ(file.InitCheck(), c.expected);
	}
	BFile plain(P("plain").c_str(), B_READ_ONLY | B_REGULAR_FILE_ONLY);
	int fd = plain.Dup();
	ASSERT_GE(fd, 0);
	// A duplicate shares its status flags with the original, so this looks at the BFile's own
	// descriptor: it must not be left in non-blocking mode.
	EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
	close(fd);
	char buffer[8];
	EXPECT_EQ(plain.Read(buffer, sizeof(buffer)), 5);
}

TEST_F(StorageNode, ReadWriteSeekAndSize)
{
	BFile file(P("data").c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	ASSERT_EQ(file.Write("hello world", 11), 11);
	EXPECT_EQ(file.Position(), 11);
	EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
	char buffer[32] = {};
	EXPECT_EQ(file.Read(buffer, 5), 5);
	EXPECT_STREQ(buffer, "hello");
	// 11 - 5 = 6 from the end, then one step on from the current position gives 7.
	EXPECT_EQ(file.Seek(-5, SEEK_END), 6);
	EXPECT_EQ(file.Seek(1, SEEK_CUR), 7);
	// 99 is not a valid seek mode; together with the negative target below, it must fail without
	// moving the position, as the check for 7 further down shows.
	EXPECT_EQ(file.Seek(0, 99), B_BAD_VALUE);
	EXPECT_LT(file.Seek(-100, SEEK_SET), 0);

	EXPECT_EQ(file.WriteAt(6, "WORLD", 5), 5);
	EXPECT_EQ(file.Position(), 7); // positioned calls leave the position
	memset(buffer, 0, sizeof(buffer));
	// Asks for 32 bytes and gets the 11 there are. The buffer was zeroed before, so the text is
	// terminated for the comparison.
	EXPECT_EQ(file.ReadAt(0, buffer, sizeof(buffer)), 11);
	EXPECT_STREQ(buffer, "hello WORLD");
	EXPECT_EQ(file.ReadAt(100, buffer, 4), 0);
	EXPECT_EQ(file.ReadAt(-1, buffer, 4), B_BAD_VALUE);

	off_t size;
	// Cuts "hello WORLD" to "hello". Growing to 8 afterwards must add zeros, not bring back the
	// bytes that were cut off.
	ASSERT_EQ(file.SetSize(5), B_OK);
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 5);
	ASSERT_EQ(file.SetSize(8), B_OK);
	EXPECT_EQ(testenv::ReadFile(P("data")), std::string("hello\0\0\0", 8));
	EXPECT_EQ(file.SetSize(-1), B_BAD_VALUE);

	// The copy must hold a descriptor of its own: it still writes after the original has been
	// unset.
	BFile copy(file);
	EXPECT_EQ(copy.InitCheck(), B_OK);
	EXPECT_TRUE(copy.IsWritable());
	file.Unset();
	EXPECT_EQ(file.InitCheck(), B_NO_INIT);
	EXPECT_EQ(file.Write("x", 1), B_NO_INIT);
	EXPECT_EQ(copy.WriteAt(0, "J", 1), 1);
	EXPECT_EQ(testenv::ReadFile(P("data"))[0], 'J');
}

// #pragma mark - folders

TEST_F(StorageNode, CreateDirectoryRelativeAndAbsolute)
{
	BDirectory root(fRoot.c_str());
	ASSERT_EQ(root.InitCheck(), B_OK);
	BDirectory made;
	ASSERT_EQ(root.CreateDirectory("one", &made), B_OK);
	EXPECT_EQ(std::string(made.DirectoryPath()), P("one"));
	EXPECT_TRUE(made.IsDirectory());
	// An absolute path is used as it stands, and NULL is accepted when the caller doesn't want the
	// new folder.
	EXPECT_EQ(root.CreateDirectory(P("two").c_str(), NULL), B_OK);
	EXPECT_TRUE(testenv::Exists(P("two")));
	EXPECT_EQ(root.CreateDirectory("one", NULL), B_FILE_EXISTS);
	testenv::WriteFile(P("file"), "");
	// Anything with that name counts as existing, a file as well as a folder.
	EXPECT_EQ(root.CreateDirectory("file", NULL), B_FILE_EXISTS);
	// Missing parents are not made here, in contrast to create_directory below, which builds the
	// whole chain.
	EXPECT_EQ(root.CreateDirectory("no/such/chain", NULL), B_ENTRY_NOT_FOUND);

	BDirectory notFolder(P("file").c_str());
	EXPECT_EQ(notFolder.InitCheck(), B_NOT_A_DIRECTORY);
	BDirectory sub(&root, "one");
	EXPECT_EQ(sub.InitCheck(), B_OK);
	EXPECT_EQ(std::string(sub.DirectoryPath()), P("one"));

	EXPECT_EQ(create_directory(P("a/b/c").c_str(), 0755), B_OK);
	EXPECT_TRUE(testenv::Exists(P("a/b/c")));
	// Unlike the member function, create_directory treats a folder that is already there as
	// success.
	EXPECT_EQ(create_directory(P("a/b/c").c_str(), 0755), B_OK);
	// "file" is a plain file in the middle of the path, so no folder can be made under it.
	EXPECT_EQ(create_directory(P("file/x").c_str(), 0755), B_NOT_A_DIRECTORY);
}

TEST_F(StorageNode, RootDirectories)
{
	BDirectory slash("/");
	EXPECT_TRUE(slash.IsRootDirectory());
	BDirectory plain(fRoot.c_str());
	EXPECT_FALSE(plain.IsRootDirectory());
	// A mount point is the root of its volume.
	BDirectory proc("/proc");
	if (proc.InitCheck() == B_OK) {
		EXPECT_TRUE(proc.IsRootDirectory());
	}
	// An object that was never set to a folder answers false.
	BDirectory none;
	EXPECT_FALSE(none.IsRootDirectory());
}

TEST_F(StorageNode, IterationSkipsDotEntries)
{
	testenv::WriteFile(P("a"), "");
	testenv::WriteFile(P("b"), "");
	testenv::MakeDirs(P("c"));
	ASSERT_EQ(symlink("a", P("d").c_str()), 0);
	BDirectory dir(fRoot.c_str());
	// Two files, a folder and a link: the link counts as an entry of its own. Counting first must
	// not use up the entries that the loop below reads.
	EXPECT_EQ(dir.CountEntries(), 4);

	std::set<std::string> seen;
	BEntry entry;
	while (dir.GetNextEntry(&entry) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		ASSERT_EQ(entry.GetName(name), B_OK);
		seen.insert(name);
		// By default the link itself is handed out, not its target "a".
		if (strcmp(name, "d") == 0) {
			EXPECT_TRUE(entry.IsSymLink());
		}
	}
	EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c", "d"}));
	// The call that finds no further entry also unsets the object, so the last good entry isn't
	// left in it.
	EXPECT_EQ(entry.InitCheck(), B_NO_INIT);

	// The loop above ran to the end, so reading refs needs a rewind first; entries and refs are
	// read from one position.
	ASSERT_EQ(dir.Rewind(), B_OK);
	entry_ref ref;
	int count = 0;
	while (dir.GetNextRef(&ref) == B_OK) {
		EXPECT_EQ(std::string(ref.directory_path), fRoot);
		count++;
	}
	EXPECT_EQ(count, 4);
	EXPECT_EQ(dir.CountEntries(), 4); // and again after the end

	ASSERT_EQ(dir.Rewind(), B_OK);
	// The second argument asks for links to be followed. Which entry comes first isn't fixed, so
	// only success is checked.
	ASSERT_EQ(dir.GetNextEntry(&entry, true), B_OK);
}

TEST_F(StorageNode, FindContainsAndCreate)
{
	testenv::MakeDirs(P("sub"));
	testenv::WriteFile(P("sub/file"), "");
	BDirectory dir(fRoot.c_str());

	BEntry entry;
	EXPECT_EQ(dir.FindEntry("sub/file", &entry), B_OK);
	EXPECT_TRUE(entry.IsFile());
	EXPECT_EQ(dir.FindEntry("nothing", &entry), B_ENTRY_NOT_FOUND);
	// A failed search unsets the entry that the successful one above had filled.
	EXPECT_EQ(entry.InitCheck(), B_NO_INIT);

	// The flags narrow the answer by kind of node, so "sub" is not found as a file. Paths that
	// lead out of the folder give false although they exist, while "sub/../sub/file" ends up
	// inside and counts.
	struct {
		const char* path;
		int32 flags;
		bool expected;
	} cases[] = {
		{"sub", B_ANY_NODE, true},
		{"sub", B_DIRECTORY_NODE, true},
		{"sub", B_FILE_NODE, false},
		{"sub/file", B_FILE_NODE, true},
		{"missing", B_ANY_NODE, false},
		{"/etc", B_ANY_NODE, false},
		{"../", B_ANY_NODE, false},
		{"sub/../sub/file", B_FILE_NODE, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(dir.Contains(c.path, c.flags), c.expected);
	}
	// The overload for entries follows the same rule, for a file deeper down as well as for one
	// outside.
	BEntry inside(P("sub/file").c_str());
	EXPECT_TRUE(dir.Contains(&inside));
	BEntry outside("/etc");
	EXPECT_FALSE(dir.Contains(&outside));

	BFile file;
	ASSERT_EQ(dir.CreateFile("new", &file), B_OK);
	ASSERT_EQ(file.Write("abc", 3), 3);
	// The third argument decides about an existing file: true refuses and keeps "abc", false opens
	// it and empties it.
	EXPECT_EQ(dir.CreateFile("new", NULL, true), B_FILE_EXISTS);
	EXPECT_EQ(testenv::ReadFile(P("new")), "abc");
	EXPECT_EQ(dir.CreateFile("new", NULL, false), B_OK); // erases
	EXPECT_EQ(testenv::ReadFile(P("new")), "");

	BEntry link;
	ASSERT_EQ(dir.CreateSymLink("link", "sub/file", &link), B_OK);
	EXPECT_TRUE(link.IsSymLink());
	char target[64] = {};
	// readlink writes no terminator; the zeroed buffer and the one byte held back supply it.
	ASSERT_GT(readlink(P("link").c_str(), target, sizeof(target) - 1), 0);
	EXPECT_STREQ(target, "sub/file");
	// The name is taken even though the new target differs; the old link isn't replaced.
	EXPECT_EQ(dir.CreateSymLink("link", "x"), B_FILE_EXISTS);

	BEntry self;
	// The entry for the folder itself leads back to the path it was opened with.
	ASSERT_EQ(dir.GetEntry(&self), B_OK);
	BPath path;
	ASSERT_EQ(self.GetPath(&path), B_OK);
	EXPECT_EQ(std::string(path.Path()), fRoot);
}

} // namespace
