// Resource files: round trips through the file, safe rewrites, and refusal
// of damaged files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <File.h>
#include <Node.h>
#include <Resources.h>

#include "tests/storage_test_util.h"
#include "tests/support/test_env.h"

using storagetest::FreshFolder;

namespace {

const type_code kText = 'TEXT';

// Each test works on one path in a folder of its own. The file does not exist until the test or
// WriteSample() makes it.
class Resources : public ::testing::Test {
protected:
	void SetUp() override
	{
		fRoot = FreshFolder("rsrc");
		// A fatal failure in SetUp() keeps the test body from running, so no test goes on with an
		// empty root.
		ASSERT_FALSE(fRoot.empty());
		fPath = fRoot + "/OrvetLanguage.data";
	}

	// The names in the folder: a rewrite must leave no temporary behind.
	std::set<std::string> Listing() const
	{
		// A set, because readdir() gives names in no fixed order. If the folder cannot be opened
		// the set is empty, and the comparisons with the expected names fail.
		std::set<std::string> names;
		if (DIR* dir = opendir(fRoot.c_str())) {
			while (struct dirent* entry = readdir(dir)) {
				if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, ".."))
					names.insert(entry->d_name);
			}
			closedir(dir);
		}
		return names;
	}

	// Asks for the size first, then reads exactly that many bytes. Failures come back as marker
	// strings, since the ASSERT macros cannot be used in a function that returns a value. The two
	// markers differ on purpose: "<missing>" means the set lists no such resource, "<unreadable>"
	// that it does but cannot give the bytes.
	std::string ReadWhole(BResources& resources, type_code type, int32 id)
	{
		size_t size = 0;
		if (!resources.GetResourceInfo(type, id, (const char**)NULL, &size))
			return "<missing>";
		std::string bytes(size, '\0');
		if (resources.ReadResource(type, id, &bytes[0], 0, size) != B_OK)
			return "<unreadable>";
		return bytes;
	}

	// A file with two resources, written through the kit.
	void WriteSample()
	{
		BFile file(fPath.c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		BResources resources(&file);
		ASSERT_EQ(resources.InitCheck(), B_OK);
		ASSERT_EQ(resources.AddResource(kText, 1000, "English:1001\nDeutsch:1002", 25), B_OK);
		ASSERT_EQ(resources.AddResource(kText, 1001, "-0000|hello\n", 12, "English"), B_OK);
		ASSERT_EQ(resources.Sync(), B_OK);
	}

	std::string fRoot;
	std::string fPath;
};

TEST_F(Resources, RoundTripAcrossReopen)
{
	{
		// The block ends before the file is opened again, because the writing is left to the
		// destructor. Locals go in reverse order, so the set is destroyed while its file is still
		// there.
		BFile file(fPath.c_str(), B_READ_WRITE | B_CREATE_FILE);
		BResources resources(&file);
		ASSERT_EQ(resources.InitCheck(), B_OK); // an empty file is an empty set
		EXPECT_FALSE(resources.GetResourceInfo(0, NULL, NULL, NULL, NULL));
		ASSERT_EQ(resources.AddResource(kText, 1000, "first", 5), B_OK);
		ASSERT_EQ(resources.AddResource(kText, 1001, "table", 5, "English"), B_OK);
		ASSERT_EQ(resources.AddResource('LONG', 7, "\1\0\0\0", 4), B_OK);
		// Adding an id again replaces its bytes but keeps its place: 1000 is still at index 0
		// below.
		ASSERT_EQ(resources.AddResource(kText, 1000, "replaced", 8), B_OK);
		ASSERT_EQ(resources.AddResource(kText, 1002, "doomed", 6), B_OK);
		ASSERT_EQ(resources.RemoveResource(kText, 1002), B_OK);
		EXPECT_EQ(resources.RemoveResource(kText, 1002), B_ENTRY_NOT_FOUND);
		// Written when the object goes.
	}

	BFile file(fPath.c_str(), B_READ_ONLY);
	BResources resources;
	ASSERT_EQ(resources.SetTo(&file, false), B_OK);
	EXPECT_EQ(ReadWhole(resources, kText, 1000), "replaced");
	EXPECT_EQ(ReadWhole(resources, kText, 1001), "table");
	EXPECT_EQ(ReadWhole(resources, kText, 1002), "<missing>");

	// Every way of asking gives the same resources, in their order.
	type_code type;
	int32 id;
	const char* name;
	size_t size;
	// With 1002 removed, three resources are left: text 1000, text 1001 and 'LONG' 7. A lone index
	// counts over all of them, so 2 is the last; an index after a type counts within that type, so
	// text ends at 1.
	ASSERT_TRUE(resources.GetResourceInfo(0, &type, &id, &name, &size));
	EXPECT_EQ(type, kText);
	EXPECT_EQ(id, 1000);
	EXPECT_STREQ(name, "");
	EXPECT_EQ(size, 8u);
	ASSERT_TRUE(resources.GetResourceInfo(2, &type, &id, &name, &size));
	EXPECT_EQ(type, (type_code)'LONG');
	EXPECT_FALSE(resources.GetResourceInfo(3, &type, &id, &name, &size));
	ASSERT_TRUE(resources.GetResourceInfo(kText, 1, &id, &name, &size));
	EXPECT_EQ(id, 1001);
	EXPECT_STREQ(name, "English");
	EXPECT_FALSE(resources.GetResourceInfo(kText, 2, &id, &name, &size));
	ASSERT_TRUE(resources.GetResourceInfo(kText, "English", &id, &size));
	EXPECT_EQ(id, 1001);
	EXPECT_TRUE(resources.HasResource(kText, "English"));
	EXPECT_FALSE(resources.HasResource(kText, 999));

	// Zeroed, so the three bytes read end as a string. Offset 2 of "replaced" gives "pla".
	char buffer[16] = {};
	EXPECT_EQ(resources.ReadResource(kText, 1000, buffer, 2, 3), B_OK);
	EXPECT_STREQ(buffer, "pla");
	// The resource has 8 bytes. A read that would pass the end is refused, not shortened, and an
	// offset past the end is refused even for no bytes at all.
	EXPECT_EQ(resources.ReadResource(kText, 1000, buffer, 0, 9), B_BAD_VALUE);
	EXPECT_EQ(resources.ReadResource(kText, 1000, buffer, 9, 0), B_BAD_VALUE);
	EXPECT_EQ(resources.ReadResource(kText, 1000, buffer, -1, 1), B_BAD_VALUE);
	EXPECT_EQ(resources.ReadResource(kText, 4242, buffer, 0, 1), B_ENTRY_NOT_FOUND);
	const void* loaded = resources.LoadResource(kText, "English", &size);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(std::string((const char*)loaded, size), "table");

	// Opened read-only, the set cannot change.
	EXPECT_EQ(resources.AddResource(kText, 5, "x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(resources.RemoveResource(kText, 1000), B_NOT_ALLOWED);
	EXPECT_EQ(resources.WriteResource(kText, 1000, "x", 0, 1), B_NOT_ALLOWED);
	EXPECT_EQ(Listing(), (std::set<std::string>{"OrvetLanguage.data"}));
}

// A resource's bytes are read when first asked for: from the file that was
// checked when it was opened, or not at all.
TEST_F(Resources, BytesComeOnlyFromTheFileAsItWasChecked)
{
	WriteSample();
	{
		// Replaced by another writer (a new file renamed over it): the set
		// still reads the file it checked.
		BFile file(fPath.c_str(), B_READ_ONLY);
		BResources resources(&file);
		ASSERT_EQ(resources.InitCheck(), B_OK);
		// Sync() puts a new file under the name, while the descriptor opened first still refers to
		// the old one. That is why the old text can be read after the change.
		BFile other(fPath.c_str(), B_READ_WRITE);
		BResources writer(&other);
		ASSERT_EQ(writer.AddResource(kText, 1001, "-0000|changed\n", 14, "English"), B_OK);
		ASSERT_EQ(writer.Sync(), B_OK);
		EXPECT_EQ(ReadWhole(resources, kText, 1001), "-0000|hello\n");
		// A piece of it, read from the file without the rest.
		char piece[6] = {};
		// The text starts after the six characters "-0000|". The sixth byte of the buffer stays
		// zero and ends the string.
		EXPECT_EQ(resources.ReadResource(kText, 1001, piece, 6, 5), B_OK);
		EXPECT_STREQ(piece, "hello");
	}
	WriteSample();
	BFile file(fPath.c_str(), B_READ_ONLY);
	BResources resources(&file);
	ASSERT_EQ(resources.InitCheck(), B_OK);
	size_t size = 0;
	// Loaded before the change, so these bytes are already in memory; 1001 is left unread until
	// after it.
	const void* early = resources.LoadResource(kText, 1000, &size);
	ASSERT_NE(early, nullptr);
	// Changed in place behind the set's back: what was read stays, the rest
	// is not read from a file that no longer matches its checksum.
	std::string bytes = testenv::ReadFile(fPath);
	bytes[bytes.size() - 2] ^= 0x20;
	// The access time is left alone and the modification time moved ten seconds ahead. The write
	// alone could fall within the clock's granularity and leave the time as it was.
	struct timespec later[2] = {{0, UTIME_OMIT}, {time(NULL) + 10, 0}};
	// Written into the existing file without truncating it, so the set's own descriptor sees the
	// new bytes. A rename would leave it on the old file, as in the first half.
	int fd = open(fPath.c_str(), O_WRONLY);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size());
	ASSERT_EQ(futimens(fd, later), 0);
	close(fd);
	EXPECT_EQ(std::string((const char*)early, size), "English:1001\nDeutsch:1002");
	EXPECT_EQ(resources.LoadResource(kText, 1001, &size), nullptr);
	// Still listed, since the index was read at opening, but its bytes are refused.
	EXPECT_EQ(ReadWhole(resources, kText, 1001), "<unreadable>");
}

// A large file is checked in stretches at once: every byte still counts.
TEST_F(Resources, ALargeFileIsCheckedWhole)
{
	// 40 MiB, so that the check has several stretches to cover.
	std::string big(40u << 20, 'x');
	{
		BFile file(fPath.c_str(), B_READ_WRITE | B_CREATE_FILE);
		BResources resources(&file);
		ASSERT_EQ(resources.AddResource('DATA', 1, big.data(), big.size()), B_OK);
	}
	std::string bytes = testenv::ReadFile(fPath);
	// The places are the first byte after the 40-byte header, the middle of the data and the very
	// last byte. The cast gives all three one type, which the braced list needs. Each round puts
	// the whole image back, and the next one opens it first to prove that.
	for (size_t at : {(size_t)40, bytes.size() / 2, bytes.size() - 1}) {
		SCOPED_TRACE(at);
		BResources good(fPath.c_str());
		EXPECT_EQ(good.InitCheck(), B_OK);
		std::string damaged = bytes;
		damaged[at] ^= 1;
		testenv::WriteFile(fPath, damaged);
		BResources bad(fPath.c_str());
		EXPECT_EQ(bad.InitCheck(), B_BAD_DATA);
		testenv::WriteFile(fPath, bytes);
	}
}

TEST_F(Resources, EditingInPlaceAndByPointer)
{
	WriteSample();
	BResources resources(fPath.c_str());
	ASSERT_EQ(resources.InitCheck(), B_OK);
	ASSERT_EQ(resources.WriteResource(kText, 1000, "ENGLISH", 0, 7), B_OK);
	// The resource has 25 bytes, so writing at 27 extends it to 28 and fills bytes 25 and 26 with
	// zeros.
	ASSERT_EQ(resources.WriteResource(kText, 1000, "!", 27, 1), B_OK); // past the end
	EXPECT_EQ(resources.WriteResource(kText, 77, "x", 0, 1), B_ENTRY_NOT_FOUND);
	size_t size;
	const void* table = resources.LoadResource(kText, 1001, &size);
	ASSERT_NE(table, nullptr);
	ASSERT_EQ(resources.RemoveResource(table), B_OK);
	// The pointer from LoadResource() stands for the resource. Once that is removed the pointer
	// belongs to nothing, which is a bad value and not a missing entry.
	EXPECT_EQ(resources.RemoveResource(table), B_BAD_VALUE);
	ASSERT_EQ(resources.Sync(), B_OK);

	BResources again(fPath.c_str());
	// The length is spelled out because the string would otherwise end at the first of the two
	// zeros.
	EXPECT_EQ(ReadWhole(again, kText, 1000), std::string("ENGLISH:1001\nDeutsch:1002\0\0!", 28));
	EXPECT_FALSE(again.HasResource(kText, 1001));

	// Clobbering starts afresh.
	BResources fresh(fPath.c_str(), true);
	ASSERT_EQ(fresh.InitCheck(), B_OK);
	EXPECT_FALSE(fresh.HasResource(kText, 1000));
	// Nothing was added, yet the emptied set has to reach the file: the next open finds no
	// resources.
	ASSERT_EQ(fresh.Sync(), B_OK);
	BResources empty(fPath.c_str());
	EXPECT_FALSE(empty.GetResourceInfo(0, NULL, NULL, NULL, NULL));

	BResources missing((fRoot + "/nothing").c_str());
	EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(Resources, RewriteKeepsAttributesModeAndLinks)
{
	WriteSample();
	{
		BNode node(fPath.c_str());
		// Eight bytes, with the terminating NUL; both calls return the number of bytes moved.
		ASSERT_EQ(node.WriteAttr("CurrentLanguage", B_STRING_TYPE, 0, "Deutsch", 8), 8);
		ASSERT_EQ(node.SetPermissions(0640), B_OK);
	}
	ASSERT_EQ(symlink("OrvetLanguage.data", (fRoot + "/link").c_str()), 0);

	// Opened through the link, so the rewrite must replace the file the link points to. Renaming
	// over the name that was opened would turn the link into a plain file and leave the target
	// old.
	BFile file((fRoot + "/link").c_str(), B_READ_WRITE);
	BResources resources(&file);
	ASSERT_EQ(resources.AddResource(kText, 1002, "-0000|hallo\n", 12, "Deutsch"), B_OK);
	ASSERT_EQ(resources.Sync(), B_OK);
	// The object follows the new file, and goes on writing to it.
	ASSERT_EQ(resources.AddResource(kText, 1003, "more", 4), B_OK);
	ASSERT_EQ(resources.Sync(), B_OK);

	struct stat st;
	// lstat() looks at the link itself; stat() would follow it.
	ASSERT_EQ(lstat((fRoot + "/link").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	ASSERT_EQ(stat(fPath.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u);
	EXPECT_EQ(Listing(), (std::set<std::string>{"OrvetLanguage.data", "link"}));

	BNode node(fPath.c_str());
	char language[128] = {};
	EXPECT_EQ(node.ReadAttr("CurrentLanguage", B_STRING_TYPE, 0, language, sizeof(language)), 8);
	EXPECT_STREQ(language, "Deutsch");
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo("CurrentLanguage", &info), B_OK);
	EXPECT_EQ(info.type, (uint32)B_STRING_TYPE);

	BResources again(fPath.c_str());
	EXPECT_EQ(ReadWhole(again, kText, 1002), "-0000|hallo\n");
	EXPECT_EQ(ReadWhole(again, kText, 1003), "more");
	EXPECT_EQ(ReadWhole(again, kText, 1000), "English:1001\nDeutsch:1002");
}

TEST_F(Resources, AFailedRewriteLeavesTheFileAsItWas)
{
	WriteSample();
	const std::string before = testenv::ReadFile(fPath);
	BResources resources(fPath.c_str());
	// The temporary string is gone after this statement, so the set must hold a copy of the bytes
	// for the later Sync().
	ASSERT_EQ(resources.AddResource(kText, 1002, std::string(4096, 'z').c_str(), 4096), B_OK);

	// No file may grow past the old image's size: the new image cannot be
	// written out.
	struct rlimit old;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
	// By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
	// Sync() can report.
	signal(SIGXFSZ, SIG_IGN);
	struct rlimit small = old;
	// Only the soft limit is lowered, since an unprivileged process could not raise the hard one
	// again. It is put back before the status is checked, so a failed check cannot leave it in
	// force.
	small.rlim_cur = before.size();
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	status_t status = resources.Sync();
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
	EXPECT_LT(status, 0);

	EXPECT_EQ(testenv::ReadFile(fPath), before);
	EXPECT_EQ(Listing(), (std::set<std::string>{"OrvetLanguage.data"}));
	BResources reader(fPath.c_str());
	EXPECT_EQ(ReadWhole(reader, kText, 1000), "English:1001\nDeutsch:1002");
	EXPECT_FALSE(reader.HasResource(kText, 1002));

	// The change is still pending, and goes out once it can.
	ASSERT_EQ(resources.Sync(), B_OK);
	BResources after(fPath.c_str());
	EXPECT_EQ(ReadWhole(after, kText, 1002), std::string(4096, 'z'));
}

TEST_F(Resources, MergeFromAndWriteTo)
{
	WriteSample();
	std::string other = fRoot + "/other.data";
	{
		// The block ends before the merge, because this set is written out by its destructor.
		BResources source(other.c_str(), true); // clobbering makes the file
		ASSERT_EQ(source.InitCheck(), B_OK);
		ASSERT_EQ(source.AddResource(kText, 1001, "from other", 10, "Other"), B_OK);
		ASSERT_EQ(source.AddResource(kText, 3000, "new", 3), B_OK);
	}
	BResources resources(fPath.c_str());
	BFile from(other.c_str(), B_READ_ONLY);
	ASSERT_EQ(resources.MergeFrom(&from), B_OK);
	// A resource of the same type and id is replaced by the merged one; 1000, which the other file
	// lacks, is kept.
	EXPECT_EQ(ReadWhole(resources, kText, 1001), "from other");
	EXPECT_EQ(ReadWhole(resources, kText, 3000), "new");
	EXPECT_EQ(ReadWhole(resources, kText, 1000), "English:1001\nDeutsch:1002");

	std::string copyPath = fRoot + "/copy.data";
	BFile copy(copyPath.c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(resources.WriteTo(&copy), B_OK);
	BResources written(copyPath.c_str());
	EXPECT_EQ(ReadWhole(written, kText, 3000), "new");
	EXPECT_EQ(ReadWhole(written, kText, 1000), "English:1001\nDeutsch:1002");
	// The merge went to the new file only.
	BResources original(fPath.c_str());
	EXPECT_FALSE(original.HasResource(kText, 3000));
	BFile readOnly(copyPath.c_str(), B_READ_ONLY);
	EXPECT_EQ(resources.WriteTo(&readOnly), B_NOT_ALLOWED);
}

// The format's checksum, so that a damaged entry can be made to pass it
// and be refused for what it is.
uint32 Crc(const std::string& image)
{
	// The common CRC-32: reflected polynomial, all ones at the start and inverted at the end.
	uint32 crc = 0xFFFFFFFFu;
	for (size_t i = 0; i < image.size(); i++) {
		// The checksum's own four bytes count as zero, since it cannot cover itself. The result is
		// thus the same whatever they hold, and Reseal() need not clear them first.
		unsigned char byte = (i >= 32 && i < 36) ? 0 : (unsigned char)image[i];
		crc ^= byte;
		for (int k = 0; k < 8; k++)
			crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
	}
	return crc ^ 0xFFFFFFFFu;
}

void Put32(std::string* image, size_t offset, uint32 value)
{
	// Lowest byte first, whatever the machine's order: 1000 is 0x3E8 and is stored as E8 03 00 00.
	for (int i = 0; i < 4; i++)
		(*image)[offset + i] = (char)(value >> (8 * i));
}

void Put64(std::string* image, size_t offset, uint64 value)
{
	for (int i = 0; i < 8; i++)
		(*image)[offset + i] = (char)(value >> (8 * i));
}

void Reseal(std::string* image)
{
	// Has to come after every other change to the image, or the checksum no longer fits.
	Put32(image, 32, Crc(*image));
}

TEST_F(Resources, DamagedFilesAreRefused)
{
	WriteSample();
	const std::string good = testenv::ReadFile(fPath);
	ASSERT_GT(good.size(), 40u + 2 * 32);
	// Ties Crc() to the kit's own checksum; if they differed, every resealed case would be refused
	// for its checksum alone. The bytes go through unsigned char because a signed one of 0x80 or
	// more would spread ones over the higher bits.
	ASSERT_EQ(Crc(good),
		(uint32)(unsigned char)good[32] | (uint32)(unsigned char)good[33] << 8
			| (uint32)(unsigned char)good[34] << 16 | (uint32)(unsigned char)good[35] << 24);
	// The 40-byte header is followed by entries of 32 bytes. Within an entry the cases below
	// change the id at 4, the data's offset at 8 and size at 16, and the name's offset at 24 and
	// length at 28.
	const size_t entry0 = 40, entry1 = 72;

	struct Damage {
		const char* label;
		std::string image;
	};
	std::vector<Damage> cases;
	// Starts from the good image each time, so every case carries one kind of damage, and the
	// checksum fits again when the file is read.
	auto resealed = [&](const char* label, auto change) {
		std::string image = good;
		change(&image);
		Reseal(&image);
		cases.push_back({label, image});
	};
	std::string image = good;
	image[0] = 'X';
	cases.push_back({"bad magic", image});
	cases.push_back({"header only, cut", good.substr(0, 20)});
	// 60 lies inside the first entry, which runs from 40 to 72.
	cases.push_back({"cut in the index", good.substr(0, 60)});
	cases.push_back({"cut in the data", good.substr(0, good.size() - 1)});
	cases.push_back({"trailing bytes", good + "x"});
	image = good;
	image[image.size() - 3] ^= 0x20;
	cases.push_back({"bad checksum", image});
	// The second resource has 12 bytes; starting 4 before the end, it would run 8 past it.
	resealed("data past the end", [&](std::string* i) { Put64(i, entry1 + 8, good.size() - 4); });
	// This size makes offset plus size wrap around: 200 and 2^64 - 9 add up to 191, which looks as
	// if it fits.
	resealed("huge data size", [&](std::string* i) { Put64(i, entry0 + 16, ~(uint64)0 - 8); });
	resealed("data inside the header", [&](std::string* i) { Put64(i, entry0 + 8, 8); });
	resealed("name past the end", [&](std::string* i) { Put32(i, entry1 + 24, good.size()); });
	resealed("name too long", [&](std::string* i) { Put32(i, entry1 + 28, 300); });
	// At 32 bytes an entry, this count calls for an index of nearly 64 GiB.
	resealed("count too large", [&](std::string* i) { Put32(i, 12, 0x7FFFFFFF); });
	resealed("total size wrong", [&](std::string* i) { Put64(i, 16, good.size() + 10); });
	// The first entry is text 1000 as well, so type and id would no longer name one resource.
	resealed("repeated id", [&](std::string* i) { Put32(i, entry1 + 4, 1000); });
	resealed("unknown version", [&](std::string* i) { (*i)[8] = 2; });
	resealed("reserved field set", [&](std::string* i) { (*i)[36] = 1; });
	resealed("name with a NUL", [&](std::string* i) {
		// A name's offset counts from the end of the index, here 40 + 2 * 32 = 104. The zero lands
		// on the first letter of "English", inside the stated length.
		uint32 nameOffset = (unsigned char)good[entry1 + 24];
		(*i)[40 + 2 * 32 + nameOffset] = '\0';
	});

	for (const Damage& c : cases) {
		SCOPED_TRACE(c.label);
		testenv::WriteFile(fPath, c.image);
		// Opened for writing, so that only the refusal keeps the file from being changed.
		BFile file(fPath.c_str(), B_READ_WRITE);
		BResources resources;
		EXPECT_EQ(resources.SetTo(&file, false), B_BAD_DATA);
		EXPECT_EQ(resources.InitCheck(), B_BAD_DATA);
		EXPECT_FALSE(resources.HasResource(kText, 1000));
		EXPECT_EQ(resources.AddResource(kText, 1, "x", 1), B_BAD_DATA);
		// Let go before the file is compared, so anything written on the way out would show.
		resources.Unset();
		// Refusing a file never changes it.
		EXPECT_EQ(testenv::ReadFile(fPath), c.image);
	}

	// The unchanged image, resealed, still reads: the cases above fail for
	// their damage, not for the resealing.
	image = good;
	Reseal(&image);
	testenv::WriteFile(fPath, image);
	BResources resources(fPath.c_str());
	EXPECT_EQ(resources.InitCheck(), B_OK);
}

TEST_F(Resources, BadArguments)
{
	BResources none;
	EXPECT_EQ(none.InitCheck(), B_NO_INIT);
	// A set that was never given a file reports B_NO_INIT, unlike one whose file was refused,
	// which keeps answering B_BAD_DATA.
	EXPECT_EQ(none.Sync(), B_NO_INIT);
	EXPECT_EQ(none.AddResource(kText, 1, "x", 1), B_NO_INIT);
	EXPECT_EQ(none.LoadResource(kText, 1, NULL), nullptr);
	BFile unset;
	EXPECT_EQ(none.SetTo(&unset), B_BAD_VALUE);

	WriteSample();
	BResources resources(fPath.c_str());
	EXPECT_EQ(resources.AddResource(kText, 5, NULL, 3), B_BAD_VALUE);
	EXPECT_EQ(resources.AddResource(kText, 5, "x", 1, std::string(300, 'n').c_str()),
		B_NAME_TOO_LONG);
	EXPECT_EQ(resources.AddResource(kText, 5, NULL, 0), B_OK); // empty resources are fine
	// Starts at 99, so the 0 below must have been stored by the call. The pointer is not null even
	// for an empty resource, because null is how LoadResource() reports failure.
	size_t size = 99;
	EXPECT_NE(resources.LoadResource(kText, 5, &size), nullptr);
	EXPECT_EQ(size, 0u);
}

} // namespace
