/*
 * Implements seekable byte streams over memory. BPositionIO builds Read() and Write() from a
 * subclass's Position(), ReadAt(), WriteAt() and Seek(); BMemoryIO supplies these for a caller's
 * buffer of fixed size, BMallocIO for a heap buffer that grows. ReadAt() and WriteAt() leave the
 * position alone, and Read() and Write() then advance it. Errors are negative status codes in the
 * same return value as counts and offsets. Nothing here locks, so threads sharing a stream need a
 * lock of their own.
 */
#include <DataIO.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// #pragma mark - BDataIO

BDataIO::BDataIO()
{
}

BDataIO::~BDataIO()
{
}

// #pragma mark - BPositionIO

BPositionIO::BPositionIO()
{
}

BPositionIO::~BPositionIO()
{
}

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return (ssize_t)position;
	ssize_t result = ReadAt(position, buffer, size);
	// A short transfer advances the position by what was really read; the end of the data (0) and
	// errors leave it where it was.
	if (result > 0)
		Seek(position + result, SEEK_SET);
	return result;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return (ssize_t)position;
	ssize_t result = WriteAt(position, buffer, size);
	if (result > 0)
		Seek(position + result, SEEK_SET);
	return result;
}

status_t BPositionIO::SetSize(off_t /*size*/)
{
	return B_ERROR;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == NULL)
		return B_BAD_VALUE;
	// The size is where the end is; the position is put back afterwards.
	BPositionIO* self = const_cast<BPositionIO*>(this);
	// Although the method is const, it moves the real position for a moment, which another thread
	// using the stream could notice.
	off_t position = Position();
	if (position < 0)
		return (status_t)position;
	off_t end = self->Seek(0, SEEK_END);
	self->Seek(position, SEEK_SET);
	if (end < 0)
		return (status_t)end;
	*size = end;
	return B_OK;
}

// Computes where a seek lands, refusing negative and overflowing results.
static off_t seek_target(off_t position, off_t length, off_t offset, uint32 seekMode)
{
	off_t base;
	switch (seekMode) {
	case SEEK_SET:
		base = 0;
		break;
	case SEEK_CUR:
		base = position;
		break;
	case SEEK_END:
		base = length;
		break;
	default:
		return B_BAD_VALUE;
	}
	off_t target;
	// From position 10, SEEK_CUR with -4 lands on 6, while -11 would give -1 and is refused. A
	// target past the end is allowed.
	if (__builtin_add_overflow(base, offset, &target) || target < 0)
		return B_BAD_VALUE;
	return target;
}

// #pragma mark - BMemoryIO

BMemoryIO::BMemoryIO(void* data, size_t length)
	: fBuffer((char*)data), fLength(length), fBufferSize(length), fPosition(0), fReadOnly(false)
{
}

// The const is cast away only to share the field; fReadOnly then makes WriteAt() and SetSize()
// refuse.
BMemoryIO::BMemoryIO(const void* data, size_t length)
	: fBuffer((char*)data), fLength(length), fBufferSize(length), fPosition(0), fReadOnly(true)
{
}

BMemoryIO::~BMemoryIO()
{
}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if ((buffer == NULL && size > 0) || position < 0)
		return B_BAD_VALUE;
	if ((uint64)position >= fLength)
		return 0;
	// The position is below fLength here, so this cannot wrap: of 10 bytes, a read of 8 at
	// position 7 gets 3.
	size_t count = fLength - (size_t)position;
	if (count > size)
		count = size;
	memcpy(buffer, fBuffer + position, count);
	return (ssize_t)count;
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if ((buffer == NULL && size > 0) || position < 0)
		return B_BAD_VALUE;
	// The buffer does not grow: what does not fit is not written.
	if ((uint64)position >= fBufferSize)
		return 0;
	size_t count = fBufferSize - (size_t)position;
	if (count > size)
		count = size;
	memcpy(fBuffer + position, buffer, count);
	// After SetSize() has shortened the data, a write can lengthen it again, up to fBufferSize.
	if ((size_t)position + count > fLength)
		fLength = (size_t)position + count;
	return (ssize_t)count;
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = seek_target(fPosition, (off_t)fLength, position, seekMode);
	if (target < 0)
		return target;
	fPosition = target;
	return fPosition;
}

off_t BMemoryIO::Position() const
{
	return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (size < 0 || (uint64)size > fBufferSize)
		return B_BAD_VALUE;
	// The position stays as it is, even past the new end, where reads give 0.
	fLength = (size_t)size;
	return B_OK;
}

// #pragma mark - BMallocIO

static const size_t kDefaultBlockSize = 256;

BMallocIO::BMallocIO()
	: fBlockSize(kDefaultBlockSize), fMallocSize(0), fLength(0), fData(NULL), fPosition(0)
{
}

BMallocIO::~BMallocIO()
{
	free(fData);
}

// Grows the allocation to hold length bytes, in whole blocks; new bytes are
// zero so that a write past the end leaves a clean gap.
static status_t grow(char** data, size_t* mallocSize, size_t blockSize, size_t length)
{
	if (length <= *mallocSize)
		return B_OK;
	// Rounds up without an addition that could overflow: 600 bytes in blocks of 256 take 3 blocks,
	// 768 bytes.
	size_t blocks = length / blockSize + (length % blockSize != 0);
	size_t newSize;
	if (__builtin_mul_overflow(blocks, blockSize, &newSize))
		return B_NO_MEMORY;
	// When realloc fails the old block stays valid and *data still points to it, so the contents
	// survive.
	char* grown = (char*)realloc(*data, newSize);
	if (grown == NULL)
		return B_NO_MEMORY;
	memset(grown + *mallocSize, 0, newSize - *mallocSize);
	*data = grown;
	*mallocSize = newSize;
	return B_OK;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if ((buffer == NULL && size > 0) || position < 0)
		return B_BAD_VALUE;
	if ((uint64)position >= fLength)
		return 0;
	size_t count = fLength - (size_t)position;
	if (count > size)
		count = size;
	memcpy(buffer, fData + position, count);
	return (ssize_t)count;
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if ((buffer == NULL && size > 0) || position < 0)
		return B_BAD_VALUE;
	// An empty write past the end neither allocates nor lengthens the data.
	if (size == 0)
		return 0;
	size_t end;
	// The count is returned as ssize_t, so a size that this type cannot hold is refused.
	if ((uint64)position > SIZE_MAX || (uint64)size > (uint64)SSIZE_MAX
		|| __builtin_add_overflow((size_t)position, size, &end))
		return B_BAD_VALUE;
	status_t status = grow(&fData, &fMallocSize, fBlockSize, end);
	if (status != B_OK)
		return status;
	// grow() clears only new memory, and bytes beyond fLength may be left from before a SetSize()
	// that shortened the data. With fLength 4 and position 10, bytes 4 to 9 are cleared.
	if ((size_t)position > fLength)
		memset(fData + fLength, 0, (size_t)position - fLength);
	memcpy(fData + position, buffer, size);
	if (end > fLength)
		fLength = end;
	return (ssize_t)size;
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = seek_target(fPosition, (off_t)fLength, position, seekMode);
	if (target < 0)
		return target;
	fPosition = target;
	return fPosition;
}

off_t BMallocIO::Position() const
{
	return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0 || (uint64)size > SIZE_MAX)
		return B_BAD_VALUE;
	// Only size 0 gives the memory back; other shrinking keeps the allocation for later growth.
	if (size == 0) {
		free(fData);
		fData = NULL;
		fMallocSize = 0;
		fLength = 0;
		return B_OK;
	}
	status_t status = grow(&fData, &fMallocSize, fBlockSize, (size_t)size);
	if (status != B_OK)
		return status;
	if ((size_t)size > fLength)
		memset(fData + fLength, 0, (size_t)size - fLength);
	fLength = (size_t)size;
	return B_OK;
}

void BMallocIO::SetBlockSize(size_t blockSize)
{
	// grow() divides by the block size, so it must not be 0.
	fBlockSize = blockSize > 0 ? blockSize : 1;
}

const void* BMallocIO::Buffer() const
{
	// The pointer holds only until a write or SetSize() reallocates or frees the data; it is NULL
	// while nothing is allocated.
	return fData;
}

size_t BMallocIO::BufferLength() const
{
	return fLength;
}
