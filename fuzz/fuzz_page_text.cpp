// Any bytes as a page's file: the encoding found (declared, or UTF-8 and
// else Windows-1252 for a page that declares none) gives text the engine
// can read, whole UTF-8 without a NUL, and the file read a window at a time
// (read again from its start when a late byte shows it is not UTF-8) gives
// what the page read whole gives.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "browser/PageFile.h"
#include "browser/PageText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The first byte moves the rest past the reader's first window, so that
	// what decides the encoding can come late.
	if (size == 0)
		return 0;
	std::string bytes((const char*)data + 1, size - 1);
	if (data[0] & 1)
		bytes.insert(bytes.size() / 2, std::string(300 << 10, 'a'));
	std::string encoding;
	std::string text = kit::PageText::ToUTF8(bytes.data(), bytes.size(), &encoding);
	if (encoding.empty() || kit::PageText::ValidLength(text.data(), text.size()) != text.size())
		abort();

	int fd = memfd_create("page", 0);
	if (fd < 0)
		abort();
	if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()
		|| lseek(fd, 0, SEEK_SET) != 0)
		abort();
	std::string read;
	size_t count = 0;
	if (kit::PageFile::Read(fd, bytes.size(), &read, &count) != B_OK || count != bytes.size())
		abort();
	close(fd);
	if (read != text)
		abort();
	return 0;
}
