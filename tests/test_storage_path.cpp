// Paths and entries: BPath's text rules, BEntry over real folders and links.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Path.h>

#include "tests/storage_test_util.h"
#include "tests/support/test_env.h"

using storagetest::FreshFolder;
using storagetest::ScopedCwd;

namespace {

// A NULL `leaf` is handed to SetTo as it is, so such a row tests `dir` on its own.
struct PathCase {
	const char* dir;
	const char* leaf;
	const char* expected;
};

TEST(StoragePath, SetToJoinsAndTidiesWithoutTouchingTheDisk)
{
	// Tidying works on the text alone. "/a/./b/../c" loses "." and then "b" is cancelled by "..",
	// which leaves "/a/c". A ".." at the root has nowhere to go, so "/.." with "x" gives "/x".
	// Missing folders are no error here.
	const PathCase cases[] = {
		{"/a/b", "c", "/a/b/c"},
		{"/a//b/", NULL, "/a/b"},
		{"/a/./b/../c", NULL, "/a/c"},
		{"/a/b", "c/d/", "/a/b/c/d"},
		{"/", NULL, "/"},
		{"/", "x", "/x"},
		{"/..", "x", "/x"},
		{"/nowhere/at/all", "leaf", "/nowhere/at/all/leaf"},
	};
	for (const PathCase& c : cases) {
		// Building a std::string from a null pointer is undefined, so the trace needs the "(null)"
		// stand-by text.
		SCOPED_TRACE(std::string(c.dir) + " + " + (c.leaf ? c.leaf : "(null)"));
		BPath path;
		ASSERT_EQ(path.SetTo(c.dir, c.leaf), B_OK);
		EXPECT_STREQ(path.Path(), c.expected);
	}
}

TEST(StoragePath, RefusesBadInputAndReportsNoPath)
{
	BPath path;
	EXPECT_EQ(path.InitCheck(), B_NO_INIT);
	EXPECT_EQ(path.Path(), nullptr);
	EXPECT_EQ(path.Leaf(), nullptr);
	// An absolute leaf is refused rather than joined, and the object then holds no path at all,
	// not even the valid "/a".
	EXPECT_EQ(path.SetTo("/a", "/b"), B_BAD_VALUE);
	EXPECT_EQ(path.Path(), nullptr);
	EXPECT_EQ(path.SetTo((const char*)NULL), B_BAD_VALUE);
	// After the failed SetTo there is nothing to append to. Append reports this as B_BAD_VALUE,
	// while GetParent below reports B_NO_INIT for the same state, so callers can't test for one
	// code.
	EXPECT_EQ(path.Append("x"), B_BAD_VALUE);
	BPath parent;
	EXPECT_EQ(path.GetParent(&parent), B_NO_INIT);
}

TEST(StoragePath, RelativePathsAndAnEmptyFolderUseTheWorkingFolder)
{
	std::string folder = FreshFolder("cwd");
	ScopedCwd cwd(folder);
	// The expected strings below hold only while `folder` is the working folder, so a failed
	// change has to end the test here.
	ASSERT_TRUE(cwd.Ok());
	BPath path;
	ASSERT_EQ(path.SetTo("rel/x"), B_OK);
	EXPECT_EQ(std::string(path.Path()), folder + "/rel/x");
	// BPath takes an empty folder as the working folder, whereas BEntry refuses "" with
	// B_BAD_VALUE.
	ASSERT_EQ(path.SetTo("", "leaf"), B_OK);
	EXPECT_EQ(std::string(path.Path()), folder + "/leaf");
	// The working folder lies directly under testenv::Root(), so one ".." leads there and "y" is
	// joined to it.
	ASSERT_EQ(path.SetTo("..", "y"), B_OK);
	EXPECT_EQ(std::string(path.Path()), testenv::Root() + "/y");
}

TEST(StoragePath, NormaliseResolvesLinksAndNeedsTheFolders)
{
	std::string root = FreshFolder("norm");
	testenv::MakeDirs(root + "/real/sub");
	// The link's target is relative, so it is resolved from the folder holding the link: root/link
	// leads to root/real.
	ASSERT_EQ(symlink("real", (root + "/link").c_str()), 0);

	BPath path;
	// With the third argument true, the folder part is resolved on disk and must exist. The leaf
	// may be missing, as here: link becomes real and "missing-leaf" is kept.
	ASSERT_EQ(path.SetTo((root + "/link").c_str(), "missing-leaf", true), B_OK);
	EXPECT_EQ(std::string(path.Path()), root + "/real/missing-leaf");
	// Resolving goes through the link first: link/sub is real/sub, and its ".." is real. The same
	// text without normalising ends at link instead.
	ASSERT_EQ(path.SetTo((root + "/link/sub/..").c_str(), NULL, true), B_OK);
	EXPECT_EQ(std::string(path.Path()), root + "/real");
	// Without normalising the link stays and ".." is taken by the text.
	ASSERT_EQ(path.SetTo((root + "/link/sub/..").c_str(), NULL, false), B_OK);
	EXPECT_EQ(std::string(path.Path()), root + "/link");

	// Here the missing part is the folder "gone", not just the leaf, so normalising fails.
	// InitCheck goes on reporting that same error afterwards.
	EXPECT_EQ(path.SetTo((root + "/gone/x").c_str(), NULL, true), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(path.InitCheck(), B_ENTRY_NOT_FOUND);
	testenv::WriteFile(root + "/file", "x");
	// A plain file in the place of a folder gets its own code, distinct from a missing one.
	EXPECT_EQ(path.SetTo((root + "/file/x").c_str(), NULL, true), B_NOT_A_DIRECTORY);
}

TEST(StoragePath, LeafParentAndAppend)
{
	// The root is the special row: its leaf is an empty string, not NULL, and it has no parent,
	// which GetParent reports as B_ENTRY_NOT_FOUND.
	struct {
		const char* path;
		const char* leaf;
		const char* parent; // NULL: none
	} cases[] = {
		{"/a/b", "b", "/a"},
		{"/a", "a", "/"},
		{"/", "", NULL},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		BPath path(c.path);
		EXPECT_STREQ(path.Leaf(), c.leaf);
		BPath parent;
		if (c.parent == NULL)
			EXPECT_EQ(path.GetParent(&parent), B_ENTRY_NOT_FOUND);
		else {
			ASSERT_EQ(path.GetParent(&parent), B_OK);
			EXPECT_STREQ(parent.Path(), c.parent);
		}
	}
	BPath path("/a/b");
	// Source and result are the same object, so GetParent must be done with the old text before it
	// overwrites it.
	ASSERT_EQ(path.GetParent(&path), B_OK); // onto itself
	EXPECT_STREQ(path.Path(), "/a");
	// Append takes several components at once, but like a leaf given to SetTo they must be
	// relative; "/abs" below is refused.
	ASSERT_EQ(path.Append("c/d"), B_OK);
	EXPECT_STREQ(path.Path(), "/a/c/d");
	EXPECT_EQ(path.Append("/abs"), B_BAD_VALUE);
}

TEST(StoragePath, Equality)
{
	// `b` is tidied when it is set and so holds "/x/y", which is why it equals `a`.
	BPath a("/x/y"), b("/x//y/"), c("/x/z"), none, none2;
	EXPECT_TRUE(a == b);
	EXPECT_FALSE(a != b);
	EXPECT_TRUE(a != c);
	EXPECT_TRUE(a == "/x/y");
	// Text on the right-hand side is compared as it stands, without tidying: "/x/y/" differs from
	// the stored "/x/y" by its last slash.
	EXPECT_TRUE(a != "/x/y/");
	// Paths that were never set equal one another and a NULL string, but no path that is set.
	EXPECT_TRUE(none == none2);
	EXPECT_TRUE(none != a);
	EXPECT_TRUE(none == (const char*)NULL);
	BPath copy(a);
	EXPECT_TRUE(copy == a);
	copy = "/other";
	EXPECT_STREQ(copy.Path(), "/other");
}

TEST(StoragePath, OverlongPathsAndNamesAreRefused)
{
	// 1023 bytes of path (and its NUL) is the most; 255 bytes of a name.
	std::string longest;
	// Four rounds, 'a' to 'd', add 255 bytes each (a slash and 254 letters), which makes 1020;
	// "/ee" brings it to 1023. Every name stays under 255 bytes, so the total length alone is
	// under test.
	for (char c = 'a'; c < 'e'; c++)
		longest += "/" + std::string(254, c);
	longest += "/ee";
	ASSERT_EQ(longest.size(), 1023u);
	// `asText` is the result of a plain SetTo. `onDisk` differs for the longest path because its
	// folders don't exist, while "/" plus 255 letters passes both, since its folder is the root
	// and a leaf may be missing.
	struct {
		std::string path;
		status_t asText;
		status_t onDisk; // normalised, and as an entry
	} cases[] = {
		{longest, B_OK, B_ENTRY_NOT_FOUND},
		{longest + "e", B_NAME_TOO_LONG, B_NAME_TOO_LONG},
		{"/" + std::string(255, 'n'), B_OK, B_OK},
		{"/" + std::string(256, 'n'), B_NAME_TOO_LONG, B_NAME_TOO_LONG},
		{"/" + std::string(100000, 'n'), B_NAME_TOO_LONG, B_NAME_TOO_LONG},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path.size());
		BPath path;
		EXPECT_EQ(path.SetTo(c.path.c_str()), c.asText);
		EXPECT_EQ(path.SetTo(c.path.c_str(), NULL, true), c.onDisk);
		BEntry entry;
		EXPECT_EQ(entry.SetTo(c.path.c_str()), c.onDisk);
	}
	BPath path(longest.c_str());
	// The path is already at the limit of 1023 bytes, so a slash and four more letters can't fit.
	EXPECT_EQ(path.Append("more"), B_NAME_TOO_LONG);
}

// #pragma mark - entries

class StorageEntry : public ::testing::Test {
protected:
	// A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty fRoot
	// and works from "/".
	void SetUp() override
	{
		fRoot = FreshFolder("entry");
		ASSERT_FALSE(fRoot.empty());
	}
	// The result is a temporary: P(...).c_str() is good until the end of the full expression it
	// stands in, so pass it straight to a call and don't store the pointer.
	std::string P(const char* relative) const { return fRoot + "/" + relative; }

	std::string fRoot;
};

TEST_F(StorageEntry, ValidWhenTheFolderExistsEvenWithoutTheLeaf)
{
	// InitCheck answers whether the folder was found, Exists whether the leaf is there. Callers
	// that need the file itself have to ask Exists.
	BEntry missing(P("missing").c_str());
	EXPECT_EQ(missing.InitCheck(), B_OK);
	EXPECT_FALSE(missing.Exists());
	BEntry noFolder(P("no/such").c_str());
	EXPECT_EQ(noFolder.InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_FALSE(noFolder.Exists());
	BEntry empty("");
	EXPECT_EQ(empty.InitCheck(), B_BAD_VALUE);
}

TEST_F(StorageEntry, LinksAreSeenAsLinksUnlessTraversed)
{
	testenv::MakeDirs(P("dir"));
	ASSERT_EQ(symlink("dir", P("to-dir").c_str()), 0);
	ASSERT_EQ(symlink("gone", P("dangling").c_str()), 0);
	// A link to a link: chain leads to to-dir and that to dir, so traversing has to go on past the
	// first step.
	ASSERT_EQ(symlink("to-dir", P("chain").c_str()), 0);

	BEntry link(P("to-dir").c_str());
	EXPECT_TRUE(link.Exists());
	EXPECT_TRUE(link.IsSymLink());
	EXPECT_FALSE(link.IsDirectory());

	BEntry traversed(P("chain").c_str(), true);
	EXPECT_TRUE(traversed.IsDirectory());
	EXPECT_FALSE(traversed.IsSymLink());
	BPath path;
	ASSERT_EQ(traversed.GetPath(&path), B_OK);
	EXPECT_EQ(std::string(path.Path()), P("dir"));

	BEntry dangling(P("dangling").c_str());
	EXPECT_TRUE(dangling.Exists());
	EXPECT_TRUE(dangling.IsSymLink());
	// Traversing stops at the missing target. The entry then stands for "gone", whose folder
	// exists, so it is valid but does not exist.
	BEntry followed(P("dangling").c_str(), true);
	EXPECT_EQ(followed.InitCheck(), B_OK);
	EXPECT_FALSE(followed.Exists());
	ASSERT_EQ(followed.GetPath(&path), B_OK);
	EXPECT_EQ(std::string(path.Path()), P("gone"));

	// A link's own mode cannot be set on Linux; what it names is left alone.
	struct stat before, after;
	// stat follows links, so comparing the folder's mode before and after shows that the refused
	// call did not reach through the link.
	ASSERT_EQ(stat(P("dir").c_str(), &before), 0);
	EXPECT_EQ(link.SetPermissions(0700), B_UNSUPPORTED);
	ASSERT_EQ(stat(P("dir").c_str(), &after), 0);
	EXPECT_EQ(after.st_mode, before.st_mode);
	// This entry was resolved to the folder itself, so setting its mode works. The mask 07777
	// drops the file type bits from st_mode.
	ASSERT_EQ(traversed.SetPermissions(0700), B_OK);
	ASSERT_EQ(stat(P("dir").c_str(), &after), 0);
	EXPECT_EQ(after.st_mode & 07777, 0700u);

	ASSERT_EQ(symlink("loop-b", P("loop-a").c_str()), 0);
	ASSERT_EQ(symlink("loop-a", P("loop-b").c_str()), 0);
	BEntry loop(P("loop-a").c_str(), true);
	// Links that point at each other never reach an end, so traversing gives up with an error
	// instead of a usable entry.
	EXPECT_EQ(loop.InitCheck(), B_LINK_LIMIT);
}

TEST_F(StorageEntry, RefAndPathRoundTrip)
{
	testenv::MakeDirs(P("folder"));
	testenv::WriteFile(P("folder/file"), "x");
	BEntry entry(P("folder/file").c_str());
	entry_ref ref;
	ASSERT_EQ(entry.GetRef(&ref), B_OK);
	struct stat st;
	ASSERT_EQ(stat(P("folder").c_str(), &st), 0);
	// The numbers in a ref are those of the containing folder, not of the file; the file is told
	// apart by `name`.
	EXPECT_EQ(ref.device, st.st_dev);
	EXPECT_EQ(ref.directory, st.st_ino);
	EXPECT_STREQ(ref.name, "file");
	EXPECT_EQ(std::string(ref.directory_path), P("folder"));

	BEntry again(&ref);
	EXPECT_TRUE(again == entry);
	BPath fromRef(&ref);
	EXPECT_EQ(std::string(fromRef.Path()), P("folder/file"));
	BPath fromEntry(&again);
	EXPECT_TRUE(fromEntry == fromRef);

	entry_ref viaPath;
	ASSERT_EQ(get_ref_for_path(P("folder/../folder/file").c_str(), &viaPath), B_OK);
	EXPECT_TRUE(viaPath == ref);
	entry_ref copy(ref);
	EXPECT_TRUE(copy == ref);
	// The name is part of a ref's equality, so changing it in the copy is enough to make the two
	// differ.
	copy.set_name("other");
	EXPECT_TRUE(copy != ref);
	EXPECT_EQ(get_ref_for_path(P("none/x").c_str(), &viaPath), B_ENTRY_NOT_FOUND);

	// GetName is given no size, so the caller's buffer must hold B_FILE_NAME_LENGTH bytes.
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(entry.GetName(name), B_OK);
	EXPECT_STREQ(name, "file");
	BEntry parent;
	ASSERT_EQ(entry.GetParent(&parent), B_OK);
	ASSERT_EQ(parent.GetPath(&fromEntry), B_OK);
	EXPECT_EQ(std::string(fromEntry.Path()), P("folder"));
	BDirectory parentDir;
	ASSERT_EQ(entry.GetParent(&parentDir), B_OK);
	EXPECT_EQ(std::string(parentDir.DirectoryPath()), P("folder"));
	BEntry root("/");
	EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageEntry, RefsByNumberFindFoldersThisProcessHasMet)
{
	testenv::MakeDirs(P("seen"));
	testenv::MakeDirs(P("unseen"));
	testenv::WriteFile(P("seen/file"), "x");
	struct stat seen, unseen;
	ASSERT_EQ(stat(P("seen").c_str(), &seen), 0);
	ASSERT_EQ(stat(P("unseen").c_str(), &unseen), 0);

	// A ref built from numbers carries no folder path, so it can be used only if the folder can be
	// found from its device and inode.
	entry_ref byNumber(seen.st_dev, seen.st_ino, "file");
	entry_ref neverMet(unseen.st_dev, unseen.st_ino, "file");
	BEntry entry;
	EXPECT_EQ(entry.SetTo(&neverMet), B_ENTRY_NOT_FOUND);
	// Both folders exist, yet neither is found: the test's own stat calls don't make them known.
	// This check must stay before the BDirectory below.
	EXPECT_EQ(entry.SetTo(&byNumber), B_ENTRY_NOT_FOUND);

	// Opening the folder makes its numbers known, so the very ref that failed above now resolves,
	// as does the node_ref further down.
	BDirectory folder(P("seen").c_str());
	ASSERT_EQ(folder.InitCheck(), B_OK);
	ASSERT_EQ(entry.SetTo(&byNumber), B_OK);
	EXPECT_TRUE(entry.IsFile());
	BPath path(&byNumber);
	EXPECT_EQ(std::string(path.Path()), P("seen/file"));
	node_ref node(seen.st_dev, seen.st_ino);
	BDirectory again(&node);
	ASSERT_EQ(again.InitCheck(), B_OK);
	EXPECT_EQ(std::string(again.DirectoryPath()), P("seen"));

	// A folder that is gone is not found again under its old number.
	testenv::RemoveTree(P("seen"));
	EXPECT_EQ(entry.SetTo(&byNumber), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(entry.SetTo(&neverMet), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageEntry, MoveToKeepsTheTargetUnlessClobbering)
{
	struct {
		bool targetExists;
		bool clobber;
		status_t expected;
		const char* targetAfter;
	} cases[] = {
		{false, false, B_OK, "moved"},
		{true, false, B_FILE_EXISTS, "old"},
		{true, true, B_OK, "moved"},
	};
	int round = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(round);
		// The round number gives each case its own source and folder, so no case finds files from
		// the one before.
		std::string from = P(("from" + std::to_string(round)).c_str());
		std::string folder = P(("to" + std::to_string(round)).c_str());
		round++;
		testenv::MakeDirs(folder);
		testenv::WriteFile(from, "moved");
		if (c.targetExists)
			testenv::WriteFile(folder + "/name", "old");

		BEntry entry(from.c_str());
		BDirectory dir(folder.c_str());
		EXPECT_EQ(entry.MoveTo(&dir, "name", c.clobber), c.expected);
		EXPECT_EQ(testenv::ReadFile(folder + "/name"), c.targetAfter);
		// The source is gone exactly when the move succeeded; a refused move leaves it in place.
		EXPECT_EQ(testenv::Exists(from), c.expected != B_OK);
		BPath now;
		// The entry follows its file: it names the new place after a move and keeps the old one
		// after a refusal.
		entry.GetPath(&now);
		EXPECT_EQ(std::string(now.Path()), c.expected == B_OK ? folder + "/name" : from);
	}

	// Without a name the entry keeps its own; Rename stays in the folder.
	testenv::MakeDirs(P("dest"));
	testenv::WriteFile(P("keep"), "k");
	BEntry entry(P("keep").c_str());
	BDirectory dest(P("dest").c_str());
	ASSERT_EQ(entry.MoveTo(&dest), B_OK);
	EXPECT_TRUE(testenv::Exists(P("dest/keep")));
	ASSERT_EQ(entry.Rename("renamed"), B_OK);
	EXPECT_TRUE(testenv::Exists(P("dest/renamed")));
	testenv::WriteFile(P("dest/busy"), "b");
	EXPECT_EQ(entry.Rename("busy"), B_FILE_EXISTS);
	EXPECT_EQ(testenv::ReadFile(P("dest/busy")), "b");

	BEntry missing(P("not-there").c_str());
	EXPECT_EQ(missing.MoveTo(&dest), B_ENTRY_NOT_FOUND);
}

TEST_F(StorageEntry, MoveAcrossDevicesIsRefused)
{
	char pattern[] = "/dev/shm/kit-storage-test.XXXXXX";
	struct stat here, there;
	// mkdtemp stands last in the chain, so no folder is made when an earlier condition skips the
	// test. It writes the real name into `pattern`, which is why that is an array and not a
	// literal.
	if (stat("/dev/shm", &there) != 0 || stat(fRoot.c_str(), &here) != 0
		|| here.st_dev == there.st_dev || mkdtemp(pattern) == NULL)
		GTEST_SKIP() << "no second device to move to";
	testenv::WriteFile(P("file"), "x");
	BEntry entry(P("file").c_str());
	BDirectory other(pattern);
	EXPECT_EQ(entry.MoveTo(&other), B_CROSS_DEVICE_LINK);
	EXPECT_TRUE(testenv::Exists(P("file")));
	// This folder lies outside fRoot and is removed here. The checks above are EXPECTs so that a
	// failed one still gets this far.
	testenv::RemoveTree(pattern);
}

TEST_F(StorageEntry, RemoveFilesLinksAndEmptyFolders)
{
	testenv::WriteFile(P("file"), "x");
	testenv::MakeDirs(P("empty"));
	testenv::MakeDirs(P("full/inner"));
	testenv::MakeDirs(P("target"));
	ASSERT_EQ(symlink("target", P("link").c_str()), 0);

	struct {
		const char* name;
		status_t expected;
	} cases[] = {
		{"file", B_OK},
		{"empty", B_OK},
		{"link", B_OK},
		{"full", B_DIRECTORY_NOT_EMPTY},
		{"never", B_ENTRY_NOT_FOUND},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		BEntry entry(P(c.name).c_str());
		EXPECT_EQ(entry.Remove(), c.expected);
		// "full" is the one name still there: the others were removed, and "never" did not exist
		// to begin with.
		EXPECT_EQ(testenv::Exists(P(c.name)), c.expected == B_DIRECTORY_NOT_EMPTY);
	}
	// The link went, not what it named.
	EXPECT_TRUE(testenv::Exists(P("target")));
}

} // namespace
