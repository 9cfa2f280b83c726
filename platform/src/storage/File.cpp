/*
 * Opens files through open(2) and then reads, writes, seeks and resizes them on the one descriptor
 * fFd. The overloads taking a ref, an entry or a directory boil down to a path and end in
 * SetTo(const char*, uint32), which opens, checks what was opened and hands the descriptor to
 * _SetTo(). fMode keeps the open mode of the last successful SetTo(), and is 0 otherwise;
 * IsReadable(), IsWritable() and SetSize() judge access by it. The input and output methods return
 * B_NO_INIT without a descriptor, and otherwise a count, a position or a negative status.
 */
#include <File.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include "storage/PathUtil.h"

using namespace kit;

BFile::BFile() : fMode(0)
{
}

BFile::BFile(const BFile& other) : BNode(other), BPositionIO(), fMode(other.fMode)
{
}

BFile::BFile(const entry_ref* ref, uint32 openMode) : fMode(0)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) : fMode(0)
{
	SetTo(entry, openMode);
}

BFile::BFile(const char* path, uint32 openMode) : fMode(0)
{
	SetTo(path, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) : fMode(0)
{
	SetTo(dir, path, openMode);
}

BFile::~BFile()
{
}

BFile& BFile::operator=(const BFile& other)
{
	if (this == &other)
		return *this;
	BNode::operator=(other);
	// When the copy of the node failed there is no file for other's mode to describe, so it falls
	// back to 0.
	fMode = InitCheck() == B_OK ? other.fMode : 0;
	return *this;
}

static int open_flags(uint32 mode)
{
	int flags = O_CLOEXEC | O_NOCTTY;
	uint32 access = mode & 3;
	bool writable = access == B_WRITE_ONLY || access == B_READ_WRITE;
	flags |= access == B_WRITE_ONLY ? O_WRONLY : access == B_READ_WRITE ? O_RDWR : O_RDONLY;
	if (mode & B_CREATE_FILE)
		flags |= O_CREAT;
	// O_EXCL has a defined meaning only together with O_CREAT, so this flag alone also creates the
	// file.
	if (mode & B_FAIL_IF_EXISTS)
		flags |= O_CREAT | O_EXCL;
	// O_TRUNC with O_RDONLY is undefined; erasing needs write access.
	if ((mode & B_ERASE_FILE) && writable)
		flags |= O_TRUNC;
	// The kernel moves to the end before each write(), so a Seek() does not change where the next
	// Write() lands.
	if (mode & B_OPEN_AT_END)
		flags |= O_APPEND;
	if (mode & B_NO_TRAVERSE)
		flags |= O_NOFOLLOW;
	// Opening a FIFO for reading would otherwise wait for a writer, before SetTo() could see its
	// type and refuse it.
	if (mode & B_REGULAR_FILE_ONLY)
		flags |= O_NONBLOCK;
	return flags;
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	Unset();
	// The low two bits are one access value, not two flags; 3 names no access, and open_flags()
	// would take it for read only.
	if ((openMode & 3) == 3) {
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	std::string resolved;
	status_t status = path != NULL && path[0] != '\0' ? entry_path(path, &resolved) : B_BAD_VALUE;
	if (status != B_OK) {
		fStatus = status;
		return status;
	}
	// The mode is given to open(2) so that a private file is never, even
	// for a moment, readable by others.
	mode_t createMode = (openMode & B_PRIVATE_FILE) ? 0600 : 0666;
	int fd = open(resolved.c_str(), open_flags(openMode), createMode);
	if (fd < 0) {
		// A link refused by B_NO_TRAVERSE comes back as ELOOP: B_LINK_LIMIT.
		fStatus = errno_status();
		return fStatus;
	}
	// The checks look at the opened descriptor, not the path, so a file swapped in under that name
	// meanwhile cannot slip past them. A directory opens without error for reading, hence the test
	// for it here.
	struct stat st;
	if (fstat(fd, &st) != 0)
		status = errno_status();
	else if (S_ISDIR(st.st_mode))
		status = B_IS_A_DIRECTORY;
	else if ((openMode & B_REGULAR_FILE_ONLY) != 0) {
		// Reads of a regular file never block: the flag only kept the open
		// from waiting, and goes again.
		if (!S_ISREG(st.st_mode))
			status = B_BAD_TYPE;
		else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
			status = errno_status();
	}
	if (status != B_OK) {
		// Until _SetTo() is given the descriptor, it belongs to this method and must be closed on
		// each failure.
		close(fd);
		fStatus = status;
		return status;
	}
	status = _SetTo(fd, resolved.c_str());
	if (status == B_OK)
		fMode = openMode;
	return status;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	BPath path;
	status_t status = path.SetTo(ref);
	if (status != B_OK) {
		// The path overload resets the object itself; on this early return it has to be done here,
		// and before fStatus is set.
		Unset();
		fStatus = status;
		return status;
	}
	return SetTo(path.Path(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	BPath path;
	status_t status = entry != NULL ? entry->GetPath(&path) : B_BAD_VALUE;
	if (status != B_OK) {
		Unset();
		fStatus = status;
		return status;
	}
	return SetTo(path.Path(), openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
	BEntry entry(dir, path);
	return SetTo(&entry, openMode);
}

void BFile::Unset()
{
	BNode::Unset();
	fMode = 0;
}

bool BFile::IsReadable() const
{
	return fFd >= 0 && (fMode & 3) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const
{
	return fFd >= 0 && ((fMode & 3) == B_WRITE_ONLY || (fMode & 3) == B_READ_WRITE);
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	if (fFd < 0)
		return B_NO_INIT;
	if (buffer == NULL && size > 0)
		return B_BAD_VALUE;
	// A regular file gives less only at its end, or where the kernel cuts a
	// single read (at 2 GiB - 4 KiB): carry on then. Pipes and devices give
	// what they have.
	char* bytes = (char*)buffer;
	size_t done = 0;
	// Asked for 3 GiB of a large regular file, the first read() gives 2147479552 bytes and the
	// second round asks for the other 1073745920.
	while (done < size) {
		ssize_t result = read(fFd, bytes + done, size - done);
		if (result < 0 && errno == EINTR)
			continue;
		// Bytes already read have moved the position, so their count is reported rather than the
		// error.
		if (result < 0)
			return done > 0 ? (ssize_t)done : errno_status();
		done += result;
		struct stat st;
		// The order saves a system call: fstat() runs only after a short read that was not the
		// end.
		if (result == 0 || done == size || fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode))
			break;
	}
	return (ssize_t)done;
}

// Leaves the file position alone. Only interrupted calls are repeated, so the count can be smaller
// than size, as with a single pread().
ssize_t BFile::ReadAt(off_t location, void* buffer, size_t size)
{
	if (fFd < 0)
		return B_NO_INIT;
	if ((buffer == NULL && size > 0) || location < 0)
		return B_BAD_VALUE;
	ssize_t result;
	do
		result = pread(fFd, buffer, size, location);
	while (result < 0 && errno == EINTR);
	return result < 0 ? errno_status() : result;
}

// Short writes to regular files happen (signals, quotas): carry on until all
// is written or a real error stops it.
template <typename Step> static ssize_t write_fully(size_t size, Step step)
{
	size_t done = 0;
	while (done < size) {
		// The step gets the count of bytes written so far and must answer as write(2) does, with
		// errno set on failure.
		ssize_t result = step(done);
		if (result < 0) {
			if (errno == EINTR)
				continue;
			return done > 0 ? (ssize_t)done : kit::errno_status();
		}
		// Without progress or an error, going on could loop for ever.
		if (result == 0)
			break;
		done += result;
	}
	return (ssize_t)done;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (fFd < 0)
		return B_NO_INIT;
	if (buffer == NULL && size > 0)
		return B_BAD_VALUE;
	const char* bytes = (const char*)buffer;
	return write_fully(size, [&](size_t done) { return write(fFd, bytes + done, size - done); });
}

ssize_t BFile::WriteAt(off_t location, const void* buffer, size_t size)
{
	if (fFd < 0)
		return B_NO_INIT;
	if ((buffer == NULL && size > 0) || location < 0)
		return B_BAD_VALUE;
	const char* bytes = (const char*)buffer;
	return write_fully(size, [&](size_t done) {
		// pwrite() does not move the position, so the offset has to advance too: of 50 bytes at
		// 100, if 30 were written, the next call writes 20 at 130.
		return pwrite(fFd, bytes + done, size - done, location + (off_t)done);
	});
}

off_t BFile::Seek(off_t offset, uint32 seekMode)
{
	if (fFd < 0)
		return B_NO_INIT;
	// lseek() on Linux knows further modes, such as SEEK_DATA; they are kept out here.
	if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
		return B_BAD_VALUE;
	off_t result = lseek(fFd, offset, (int)seekMode);
	return result < 0 ? (off_t)errno_status() : result;
}

off_t BFile::Position() const
{
	if (fFd < 0)
		return B_NO_INIT;
	off_t result = lseek(fFd, 0, SEEK_CUR);
	return result < 0 ? (off_t)errno_status() : result;
}

status_t BFile::SetSize(off_t size)
{
	if (fFd < 0)
		return B_NO_INIT;
	if (size < 0)
		return B_BAD_VALUE;
	// Tested first so that a file opened for reading gives a permission error, not the one
	// ftruncate() has for such a descriptor.
	if (!IsWritable())
		return B_PERMISSION_DENIED;
	if (ftruncate(fFd, size) != 0)
		return errno_status();
	return B_OK;
}

status_t BFile::GetSize(off_t* size) const
{
	return BNode::GetSize(size);
}
