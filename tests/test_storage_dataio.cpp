// Byte streams: positioned reads and writes over memory.
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include <DataIO.h>

namespace {

// Passes the length explicitly, so zero bytes inside the data are kept.
std::string Contents(const BMallocIO& io)
{
	return std::string((const char*)io.Buffer(), io.BufferLength());
}

TEST(StorageDataIO, MallocIOGrowsAndFillsGaps)
{
	BMallocIO io;
	// Blocks smaller than the data make the writes below grow the buffer more than once.
	io.SetBlockSize(4);
	EXPECT_EQ(io.Write("abc", 3), 3);
	EXPECT_EQ(io.Position(), 3);
	// The data ends at 3, so bytes 3 to 5 are filled with zeros. WriteAt does not move the
	// position, which stays 3.
	EXPECT_EQ(io.WriteAt(6, "xyz", 3), 3);
	EXPECT_EQ(Contents(io), std::string("abc\0\0\0xyz", 9));
	EXPECT_EQ(io.Position(), 3);

	EXPECT_EQ(io.Seek(1, SEEK_SET), 1);
	char buffer[16] = {};
	EXPECT_EQ(io.Read(buffer, 2), 2);
	EXPECT_STREQ(buffer, "bc");
	EXPECT_EQ(io.Position(), 3);
	EXPECT_EQ(io.Seek(-2, SEEK_END), 7);
	// 7 - 100 would be negative, so the seek is refused and the position stays at 7.
	EXPECT_EQ(io.Seek(-100, SEEK_CUR), B_BAD_VALUE);
	EXPECT_EQ(io.Position(), 7);
	EXPECT_EQ(io.ReadAt(20, buffer, 4), 0);

	// Shrinking and growing again leaves no stale bytes.
	ASSERT_EQ(io.SetSize(2), B_OK);
	ASSERT_EQ(io.SetSize(5), B_OK);
	EXPECT_EQ(Contents(io), std::string("ab\0\0\0", 5));
	off_t size;
	ASSERT_EQ(io.GetSize(&size), B_OK);
	EXPECT_EQ(size, 5);
	// Resizing leaves the position alone, even though 7 now lies past the end at 5.
	EXPECT_EQ(io.Position(), 7);
	EXPECT_EQ(io.SetSize(-1), B_BAD_VALUE);
	EXPECT_EQ(io.WriteAt(-1, "x", 1), B_BAD_VALUE);
}

TEST(StorageDataIO, MemoryIOStaysInsideItsBuffer)
{
	char storage[8];
	memset(storage, '.', sizeof(storage));
	// The other 4 bytes of storage act as a guard: their dots show any write past the end.
	BMemoryIO io(storage, 4); // the caller's buffer is 4 bytes long
	// From offset 2 just 2 bytes fit, so W and X are written and the count says so.
	EXPECT_EQ(io.WriteAt(2, "WXYZ", 4), 2);
	EXPECT_EQ(std::string(storage, 8), "..WX....");
	EXPECT_EQ(io.WriteAt(4, "Q", 1), 0);
	EXPECT_EQ(io.SetSize(5), B_BAD_VALUE);
	ASSERT_EQ(io.SetSize(2), B_OK);
	char buffer[8] = {};
	EXPECT_EQ(io.ReadAt(0, buffer, sizeof(buffer)), 2);
	off_t size;
	ASSERT_EQ(io.GetSize(&size), B_OK); // the stream's own answer: seek to the end
	EXPECT_EQ(size, 2);
	EXPECT_EQ(io.Position(), 0);

	const char text[] = "read me";
	// The cast to const void* selects the read-only constructor.
	BMemoryIO readOnly((const void*)text, 7);
	EXPECT_EQ(readOnly.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(readOnly.SetSize(1), B_NOT_ALLOWED);
	EXPECT_EQ(readOnly.Seek(5, SEEK_SET), 5);
	// 7 - 5 = 2 bytes are left, fewer than asked for.
	EXPECT_EQ(readOnly.Read(buffer, sizeof(buffer)), 2);
	EXPECT_EQ(std::string(buffer, 2), "me");
	EXPECT_EQ(readOnly.Read(buffer, sizeof(buffer)), 0);
}

} // namespace
