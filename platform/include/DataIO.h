// Byte streams.
#ifndef _DATA_IO_H
#define _DATA_IO_H

#include <SupportDefs.h>

// Lets code read and write bytes without knowing where they are kept. Reading and writing in
// sequence is the base contract; the positioned layer adds access at an offset and a current
// position. A concrete stream there must supply ReadAt, WriteAt, Seek and Position, while
// sequential Read and Write are inherited by both memory streams.
class BDataIO {
public:
	BDataIO();
	virtual ~BDataIO();
	virtual ssize_t Read(void* buffer, size_t size) = 0;
	virtual ssize_t Write(const void* buffer, size_t size) = 0;

private:
	// Copying is private, which also rules out implicit copies of derived streams, where two
	// objects would share one raw buffer pointer. Pass streams by pointer or reference.
	BDataIO(const BDataIO&);
	BDataIO& operator=(const BDataIO&);
};

class BPositionIO : public BDataIO {
public:
	BPositionIO();
	virtual ~BPositionIO();
	// Read and Write work at Position() and advance it.
	virtual ssize_t Read(void* buffer, size_t size);
	virtual ssize_t Write(const void* buffer, size_t size);
	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
	virtual off_t Seek(off_t position, uint32 seekMode) = 0;
	virtual off_t Position() const = 0;
	// Not pure, so a subclass may leave both size calls to this class; the memory streams override
	// SetSize but not GetSize.
	virtual status_t SetSize(off_t size);
	virtual status_t GetSize(off_t* size) const;
};

class BMemoryIO : public BPositionIO {
public:
	BMemoryIO(void* data, size_t length);
	// Overload resolution picks this one for a pointer to const, such as a string literal.
	BMemoryIO(const void* data, size_t length); // read-only
	virtual ~BMemoryIO();
	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size);
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size);
	virtual off_t Seek(off_t position, uint32 seekMode);
	virtual off_t Position() const;
	virtual status_t SetSize(off_t size);

private:
	char* fBuffer;
	size_t fLength;
	size_t fBufferSize;
	off_t fPosition;
	bool fReadOnly;
};

class BMallocIO : public BPositionIO {
public:
	BMallocIO();
	virtual ~BMallocIO();
	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size);
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size);
	virtual off_t Seek(off_t position, uint32 seekMode);
	virtual off_t Position() const;
	virtual status_t SetSize(off_t size);
	void SetBlockSize(size_t blockSize);
	const void* Buffer() const;
	size_t BufferLength() const;

private:
	size_t fBlockSize;
	size_t fMallocSize;
	size_t fLength;
	char* fData;
	off_t fPosition;
};

#endif
