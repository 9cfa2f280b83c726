#include "browser/PageFile.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include <Errors.h>

#include "browser/PageText.h"

namespace kit {

namespace {

	const size_t kWindowBytes = 256 * 1024;

	// Reads until buffer holds capacity bytes, the file gives size bytes in
	// all, or it ends.
	status_t fill(int fd, char* buffer, size_t capacity, size_t* filled, size_t* done, size_t size,
		bool* ended)
	{
		while (*filled < capacity && *done < size) {
			size_t want = capacity - *filled;
			if (want > size - *done)
				want = size - *done;
			ssize_t got = read(fd, buffer + *filled, want);
			if (got < 0 && errno == EINTR)
				continue;
			if (got < 0)
				return kit_status_from_errno(errno);
			if (got == 0) {
				*ended = true; // cut short while being read
				break;
			}
			*filled += (size_t)got;
			*done += (size_t)got;
		}
		if (*done == size)
			*ended = true;
		return B_OK;
	}

	// Where the bytes stop being whole UTF-8 sequences: a sequence cut by the
	// window's end waits for the next window, so that each window is
	// checked as the whole page would be.
	size_t whole_sequences(const char* bytes, size_t length)
	{
		for (size_t back = 1; back <= 3 && back <= length; back++) {
			unsigned char c = (unsigned char)bytes[length - back];
			if (c >= 0x80 && c <= 0xbf)
				continue; // a continuation: look further back
			size_t need = (c >= 0xc2 && c <= 0xdf) ? 1
				: (c >= 0xe0 && c <= 0xef)         ? 2
				: (c >= 0xf0 && c <= 0xf4)         ? 3
												   : 0;
			return need >= back ? length - back : length;
		}
		return length;
	}

	// The page read whole from offset start (pread, so that a page found not
	// to be UTF-8 halfway through is read again from its start), converted.
	status_t read_whole(int fd, off_t start, size_t size, std::string* text, size_t* bytesRead)
	{
		std::string whole;
		whole.resize(size);
		size_t done = 0;
		while (done < size) {
			ssize_t got = pread(fd, &whole[done], size - done, start + (off_t)done);
			if (got < 0 && errno == EINTR)
				continue;
			if (got < 0)
				return kit_status_from_errno(errno);
			if (got == 0)
				break;
			done += (size_t)got;
		}
		whole.resize(done);
		*bytesRead = done;
		text->assign(PageText::ToUTF8(whole.data(), whole.size()));
		return B_OK;
	}

} // namespace

status_t PageFile::Read(int fd, size_t size, std::string* text, size_t* bytesRead)
{
	text->clear();
	*bytesRead = 0;
	off_t origin = lseek(fd, 0, SEEK_CUR);
	std::vector<char> window(size < kWindowBytes ? size : kWindowBytes);
	size_t filled = 0;
	bool ended = false;
	status_t status = fill(fd, window.data(), window.size(), &filled, bytesRead, size, &ended);
	if (status != B_OK)
		return status;
	size_t bom;
	std::string declared = PageText::Sniff(window.data(), filled, &bom);
	// A page that declares nothing is read as UTF-8 until a byte says it is
	// not; then it is read again, whole. A pipe cannot be: it is read whole.
	bool undeclared = declared.empty();
	if (declared != "UTF-8" && !(undeclared && origin >= 0)) {
		std::string whole(window.data(), filled);
		window = std::vector<char>();
		whole.resize(size);
		status = fill(fd, &whole[0], size, &filled, bytesRead, size, &ended);
		if (status != B_OK)
			return status;
		whole.resize(filled);
		text->assign(PageText::ToUTF8(whole.data(), whole.size()));
		return B_OK;
	}

	// Capacity alone costs no memory until it is written.
	text->reserve(size);
	std::string checked;
	size_t start = bom;
	for (;;) {
		size_t cut = ended ? filled : whole_sequences(window.data(), filled);
		const char* bytes = window.data() + start;
		size_t length = cut - start;
		if (PageText::ValidLength(bytes, length) != length) {
			if (undeclared && !PageText::IsUTF8(bytes, length)) {
				text->clear();
				return read_whole(fd, origin, size, text, bytesRead);
			}
			checked.clear();
			PageText::AppendValidUTF8(bytes, length, &checked);
			bytes = checked.data();
			length = checked.size();
		}
		text->append(bytes, length);
		if (ended)
			break;
		memmove(window.data(), window.data() + cut, filled - cut);
		filled -= cut;
		start = 0;
		status = fill(fd, window.data(), window.size(), &filled, bytesRead, size, &ended);
		if (status != B_OK) {
			text->clear();
			return status;
		}
	}
	return B_OK;
}

} // namespace kit
