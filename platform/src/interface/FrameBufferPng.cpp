// A window's pixels written out as PNG. What deflate costs is most of the
// picture's time, so it is cut three ways: a row equal to the one above it,
// in a run long enough to pay (the page's margins, a flat background), is
// not compressed at all but written as copies of that row; the other rows
// go through zlib at its quickest level; and a picture with many of those is
// compressed in bands on several threads, the bands' streams joined into the
// one stream PNG has.
#include "interface/FrameBuffer.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <kit/WriteFile.h>

namespace kit {

namespace {

	void put_be32(unsigned char* at, uint32 value)
	{
		at[0] = (unsigned char)(value >> 24);
		at[1] = (unsigned char)(value >> 16);
		at[2] = (unsigned char)(value >> 8);
		at[3] = (unsigned char)value;
	}

	// A chunk: its length, type, data and checksum.
	void append_chunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data,
		size_t length)
	{
		size_t at = out.size();
		out.resize(at + 12 + length);
		put_be32(&out[at], (uint32)length);
		memcpy(&out[at + 4], type, 4);
		if (length > 0)
			memcpy(&out[at + 8], data, length);
		uLong crc = crc32_z(crc32_z(0, Z_NULL, 0), &out[at + 4], length + 4);
		put_be32(&out[at + 8 + length], (uint32)crc);
	}

	// Bytes that grow as deflate writes them; the room ahead is left as it
	// is (a vector would clear it, and the room is mostly never used).
	class Bytes {
	public:
		Bytes() = default;
		Bytes(Bytes&& other) noexcept
			: fData(other.fData), fSize(other.fSize), fCapacity(other.fCapacity)
		{
			other.fData = NULL;
			other.fSize = other.fCapacity = 0;
		}
		Bytes(const Bytes&) = delete;
		Bytes& operator=(const Bytes&) = delete;
		~Bytes() { free(fData); }

		// At least `more` bytes of room after the end.
		bool Reserve(size_t more)
		{
			if (fCapacity - fSize >= more)
				return true;
			size_t capacity = std::max(fCapacity * 2, fSize + more);
			unsigned char* data = (unsigned char*)realloc(fData, capacity);
			if (data == NULL)
				return false;
			fData = data;
			fCapacity = capacity;
			return true;
		}
		unsigned char* End() { return fData + fSize; }
		size_t Room() const { return fCapacity - fSize; }
		void Grow(size_t count) { fSize += count; }
		const unsigned char* Data() const { return fData; }
		size_t Size() const { return fSize; }

	private:
		unsigned char* fData = NULL;
		size_t fSize = 0;
		size_t fCapacity = 0;
	};

	// Deflate's bits, first bit in the lowest place of each byte, into room
	// the caller has reserved.
	class Bits {
	public:
		explicit Bits(Bytes& out) : fOut(out) {}

		// At most 32 bits at once.
		void Put(uint32 value, int count)
		{
			fBits |= (uint64)value << fCount;
			fCount += count;
			while (fCount >= 8) {
				*fOut.End() = (unsigned char)fBits;
				fOut.Grow(1);
				fBits >>= 8;
				fCount -= 8;
			}
		}
		void Align()
		{
			if (fCount > 0)
				Put(0, 8 - fCount);
		}

	private:
		Bytes& fOut;
		uint64 fBits = 0;
		int fCount = 0;
	};

	// A Huffman code goes out from its highest bit.
	uint32 reversed(uint32 code, int count)
	{
		uint32 value = 0;
		for (int i = 0; i < count; i++)
			value |= ((code >> i) & 1) << (count - 1 - i);
		return value;
	}

	const int kLengthBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43,
		51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
	const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4,
		4, 4, 5, 5, 5, 5, 0};
	const int kDistanceBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257,
		385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
	const int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9,
		9, 10, 10, 11, 11, 12, 12, 13, 13};

	// The farthest back a copy reaches, and the most one copies.
	const size_t kWindow = 32768;
	const size_t kLongestCopy = 258;

	// `total` bytes that repeat what lies `distance` bytes before them, as a
	// block of copies with the fixed codes; the last block of the stream
	// when `final`, else followed by an empty stored block, so that what
	// comes next starts on a byte as a flushed zlib stream's output does.
	bool put_copies(Bytes& out, size_t total, uint32 distance, bool final)
	{
		// Each copy takes 31 bits at most; the block's head and end, and the
		// empty block after it, 7 bytes.
		if (!out.Reserve((total / kLongestCopy + 2) * 4 + 8))
			return false;
		Bits bits(out);
		int code = 29;
		while (kDistanceBase[code] > (int)distance)
			code--;
		// The distance's code and extra bits, the same for every copy.
		uint32 far = reversed((uint32)code, 5) | (distance - (uint32)kDistanceBase[code]) << 5;
		int farBits = 5 + kDistanceExtra[code];
		// The longest copy: its length's code (285) with no extra bits.
		uint32 longest = reversed(0xC5, 8) | far << 8;
		int longestBits = 8 + farBits;
		bits.Put(final ? 1 : 0, 1);
		bits.Put(1, 2); // the fixed codes
		while (total > 0) {
			size_t length = std::min(total, kLongestCopy);
			// A copy is at least 3 bytes long: the last two share what is left.
			if (total > kLongestCopy && total - kLongestCopy < 3)
				length = total - 3;
			total -= length;
			if (length == kLongestCopy) {
				bits.Put(longest, longestBits);
				continue;
			}
			int symbol = 28;
			while (kLengthBase[symbol] > (int)length)
				symbol--;
			if (symbol + 257 < 280)
				bits.Put(reversed((uint32)(symbol + 257 - 256), 7), 7);
			else
				bits.Put(reversed((uint32)(0xC0 + symbol + 257 - 280), 8), 8);
			bits.Put((uint32)(length - kLengthBase[symbol]), kLengthExtra[symbol]);
			bits.Put(far, farBits);
		}
		bits.Put(0, 7); // the block's end
		if (!final) {
			bits.Put(0, 3);
			bits.Align();
			static const unsigned char kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
			memcpy(out.End(), kEmptyStored, 4);
			out.Grow(4);
		}
		bits.Align();
		return true;
	}

	// A band of rows, each behind its filter byte (none), as raw deflate:
	// ended by a flush to a byte boundary, so that the bands' streams join
	// into one, the last one closing it. What it takes is summed too. A row
	// marked as a copy repeats the row above it, which may lie in the band
	// before: the joined stream holds it.
	struct Batch;

	struct Band {
		Batch* batch = NULL;
		const uint8* pixels = NULL;
		const uint8* copies = NULL;
		size_t rowBytes = 0;
		int32 rows = 0;
		bool last = false;
		Bytes out;
		uLong adler = 0;
		bool done = false;

		// Gives zlib the bytes, with room for all it writes.
		bool Deflate(z_stream& z, const unsigned char* bytes, size_t count, int flush)
		{
			z.next_in = (Bytef*)bytes;
			z.avail_in = (uInt)count;
			while (true) {
				if (!out.Reserve(4096 + count / 8))
					return false;
				size_t room = out.Room();
				z.next_out = out.End();
				z.avail_out = (uInt)std::min<size_t>(room, 1u << 30);
				uInt offered = z.avail_out;
				int status = deflate(&z, flush);
				out.Grow(offered - z.avail_out);
				if (status == Z_STREAM_END)
					return true;
				if (status != Z_OK)
					return false;
				if (z.avail_in == 0 && z.avail_out > 0 && flush != Z_FINISH)
					return true;
			}
		}

		void Compress()
		{
			static const unsigned char kFilter = 0;
			z_stream z = {};
			bool started = false;
			// Whether zlib was given bytes since its last flush.
			bool open = false;
			bool fine = true;
			adler = adler32_z(0, Z_NULL, 0);
			for (int32 y = 0; y < rows && fine;) {
				const uint8* row = pixels + (size_t)y * rowBytes;
				if (copies[y]) {
					int32 end = y + 1;
					while (end < rows && copies[end])
						end++;
					// zlib's history is dropped where copies come between:
					// its own back references would miss them.
					if (open)
						fine = Deflate(z, NULL, 0, Z_FULL_FLUSH);
					open = false;
					bool final = last && end == rows;
					fine = fine
						&& put_copies(out, (size_t)(end - y) * (rowBytes + 1),
							(uint32)(rowBytes + 1), final);
					uLong once = adler32_z(adler32_z(adler32_z(0, Z_NULL, 0), &kFilter, 1),
						row - rowBytes, rowBytes);
					for (int32 i = y; i < end; i++)
						adler = adler32_combine(adler, once, (z_off_t)(rowBytes + 1));
					y = end;
					continue;
				}
				if (!started) {
					// zlib's quickest level: flat areas and text still go to
					// about 1 % of the pixels (bench_png).
					if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
						return;
					started = true;
				}
				bool closing = y + 1 == rows;
				int flush = !closing ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
				fine = Deflate(z, &kFilter, 1, Z_NO_FLUSH) && Deflate(z, row, rowBytes, flush);
				open = !closing;
				adler = adler32_z(adler, &kFilter, 1);
				adler = adler32_z(adler, row, rowBytes);
				y++;
			}
			done = fine;
			if (started)
				deflateEnd(&z);
		}
	};

	// The bands of one picture given to the workers: the picture waits
	// until none is left.
	struct Batch {
		std::mutex lock;
		std::condition_variable done;
		unsigned left = 0;

		void Finished()
		{
			std::lock_guard<std::mutex> guard(lock);
			if (--left == 0)
				done.notify_all();
		}
		void Wait()
		{
			std::unique_lock<std::mutex> guard(lock);
			done.wait(guard, [this] { return left == 0; });
		}
	};

	// Threads that compress bands, started as pictures need them and kept
	// while the process runs: a thread's end costs the allocator the
	// cleanup of its heap, and a picture waited for that in the join. Never
	// destroyed, as its threads outlive the statics. A process made by fork
	// has none of the threads: it starts its own.
	class BandWorkers {
	public:
		static BandWorkers& Shared()
		{
			static BandWorkers* workers = new BandWorkers;
			return *workers;
		}

		// Has a worker compress the band, then tell its batch; false when
		// no thread can be started (the caller compresses it).
		bool Give(Band* band)
		{
			std::lock_guard<std::mutex> guard(fLock);
			if (fProcess != getpid()) {
				fProcess = getpid();
				fWaiting = 0;
				fQueue.clear();
			}
			try {
				fQueue.push_back(band);
			} catch (const std::bad_alloc&) {
				return false;
			}
			if (fWaiting >= fQueue.size()) {
				fWake.notify_one();
				return true;
			}
			try {
				std::thread(&BandWorkers::Work, this).detach();
			} catch (const std::system_error&) {
				fQueue.pop_back();
				return false;
			}
			return true;
		}

	private:
		void Work()
		{
			std::unique_lock<std::mutex> guard(fLock);
			while (true) {
				fWaiting++;
				fWake.wait(guard, [this] { return !fQueue.empty(); });
				fWaiting--;
				Band* band = fQueue.front();
				fQueue.pop_front();
				guard.unlock();
				band->Compress();
				band->batch->Finished();
				guard.lock();
			}
		}

		std::mutex fLock;
		std::condition_variable fWake;
		std::deque<Band*> fQueue;
		size_t fWaiting = 0;
		pid_t fProcess = getpid();
	};

	// A run of rows equal to the one above is written as copies once it is
	// this long: a shorter one costs zlib less than the flush around it.
	const size_t kLeastCopied = 8 << 10;
	// Each band holds at least this many bytes of rows for zlib, and there
	// are at most this many bands: a thread costs more than a small band.
	const size_t kBandBytes = 192 << 10;
	const unsigned kMaxBands = 8;

	// Per row: 1 when it is written as a copy of the row above.
	std::vector<uint8> find_copies(const uint8* pixels, int32 height, size_t rowBytes)
	{
		std::vector<uint8> copies((size_t)height, 0);
		if (rowBytes + 1 > kWindow)
			return copies;
		size_t least = std::max<size_t>(2, (kLeastCopied + rowBytes) / (rowBytes + 1));
		int32 y = 1;
		while (y < height) {
			int32 end = y;
			while (end < height
				&& memcmp(pixels + (size_t)end * rowBytes, pixels + (size_t)(end - 1) * rowBytes,
					   rowBytes)
					== 0)
				end++;
			if ((size_t)(end - y) >= least)
				std::fill(copies.begin() + y, copies.begin() + end, 1);
			y = end + 1;
		}
		return copies;
	}

} // namespace

// The picture is made in memory and written whole by kit_write_file: a
// regular file is replaced only once it is complete, a device or standard
// output ("-") is written directly.
status_t FrameBuffer::WritePNG(const char* path) const
{
	if (path == NULL || path[0] == '\0')
		return B_BAD_VALUE;
	if (fWidth <= 0 || fHeight <= 0)
		return B_NO_INIT;
	size_t rowBytes = (size_t)fWidth * 4;
	std::vector<uint8> copies;
	std::vector<Band> bands;
	try {
		copies = find_copies(fPixels.Data(), fHeight, rowBytes);
		size_t compressed = 0;
		for (uint8 copy : copies)
			compressed += copy ? 0 : rowBytes + 1;
		unsigned cores = std::max(1u, std::thread::hardware_concurrency());
		unsigned count = (unsigned)std::max<size_t>(1,
			std::min<size_t>(std::min(cores, kMaxBands), compressed / kBandBytes));
		bands.resize(count);
		// Cut where each band has its share of the rows zlib is given.
		int32 first = 0;
		size_t taken = 0;
		for (unsigned i = 0; i < count; i++) {
			int32 end = first;
			size_t share = compressed / count * (i + 1);
			if (i + 1 == count)
				end = fHeight;
			else {
				// Every band after this one keeps a row at least.
				int32 most = fHeight - (int32)(count - 1 - i);
				while (end < most && (end == first || taken < share)) {
					taken += copies[end] ? 0 : rowBytes + 1;
					end++;
				}
			}
			bands[i].pixels = fPixels.Data() + (size_t)first * rowBytes;
			bands[i].copies = copies.data() + first;
			bands[i].rowBytes = rowBytes;
			bands[i].rows = end - first;
			bands[i].last = i + 1 == count;
			first = end;
		}
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	unsigned count = (unsigned)bands.size();
	Batch batch;
	Band* here[kMaxBands];
	unsigned hereCount = 0;
	for (unsigned i = 1; i < count; i++) {
		bands[i].batch = &batch;
		{
			std::lock_guard<std::mutex> guard(batch.lock);
			batch.left++;
		}
		if (!BandWorkers::Shared().Give(&bands[i])) {
			// No thread to be had: the band is compressed here.
			std::lock_guard<std::mutex> guard(batch.lock);
			batch.left--;
			here[hereCount++] = &bands[i];
		}
	}
	bands[0].Compress();
	for (unsigned i = 0; i < hereCount; i++)
		here[i]->Compress();
	batch.Wait();

	std::vector<unsigned char> out;
	try {
		size_t packed = 0;
		for (const Band& band : bands) {
			if (!band.done)
				return B_NO_MEMORY;
			packed += band.out.Size();
		}
		static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
		out.reserve(8 + 25 + 12 + 2 + packed + 4 + 12);
		out.assign(kSignature, kSignature + 8);
		unsigned char header[13];
		put_be32(header, (uint32)fWidth);
		put_be32(header + 4, (uint32)fHeight);
		// 8 bits a sample, RGBA, deflate, filtered by row, not interlaced.
		const unsigned char kHeaderTail[5] = {8, 6, 0, 0, 0};
		memcpy(header + 8, kHeaderTail, 5);
		append_chunk(out, "IHDR", header, sizeof(header));
		// One IDAT: zlib's header (deflate, 32 KiB window, quickest), the
		// bands, the sum of what they took.
		size_t at = out.size();
		out.resize(at + 8 + 2);
		out[at + 8] = 0x78;
		out[at + 9] = 0x01;
		uLong adler = bands[0].adler;
		for (unsigned i = 0; i < count; i++) {
			out.insert(out.end(), bands[i].out.Data(), bands[i].out.Data() + bands[i].out.Size());
			if (i > 0)
				adler = adler32_combine(adler, bands[i].adler,
					(z_off_t)((rowBytes + 1) * (size_t)bands[i].rows));
		}
		unsigned char sum[4];
		put_be32(sum, (uint32)adler);
		out.insert(out.end(), sum, sum + 4);
		size_t length = out.size() - at - 8;
		put_be32(&out[at], (uint32)length);
		memcpy(&out[at + 4], "IDAT", 4);
		uLong crc = crc32_z(crc32_z(0, Z_NULL, 0), &out[at + 4], length + 4);
		unsigned char check[4];
		put_be32(check, (uint32)crc);
		out.insert(out.end(), check, check + 4);
		append_chunk(out, "IEND", NULL, 0);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return kit_write_file(path, out.data(), out.size());
}

} // namespace kit
