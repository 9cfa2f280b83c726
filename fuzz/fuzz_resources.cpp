// Arbitrary bytes as a resource file: opened, every resource listed and read.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <File.h>
#include <Resources.h>

namespace {

// One scratch file per process, rewritten for each input.
const char* ScratchPath()
{
	static std::string path;
	if (path.empty()) {
		const char* folder = getenv("TMPDIR");
		std::string pattern = std::string(folder != NULL && folder[0] == '/' ? folder : "/tmp")
			+ "/fuzz-resources.XXXXXX";
		std::vector<char> name(pattern.begin(), pattern.end());
		name.push_back('\0');
		int fd = mkstemp(name.data());
		if (fd < 0)
			abort();
		close(fd);
		path = name.data();
		static struct Cleanup {
			~Cleanup() { unlink(path.c_str()); }
		} cleanup;
	}
	return path.c_str();
}

// The format's CRC-32 (bytes 32 to 35 counted as zero), so that inputs can be
// resealed and the parser behind the checksum gets explored too.
uint32_t Checksum(const uint8_t* data, size_t size)
{
	uint32_t crc = 0xFFFFFFFFu;
	for (size_t i = 0; i < size; i++) {
		crc ^= (i >= 32 && i < 36) ? 0 : data[i];
		for (int k = 0; k < 8; k++)
			crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
	}
	return crc ^ 0xFFFFFFFFu;
}

void OpenAndRead(const uint8_t* data, size_t size)
{
	const char* path = ScratchPath();
	FILE* out = fopen(path, "wb");
	if (out == NULL)
		abort();
	if (size > 0 && fwrite(data, 1, size, out) != size)
		abort();
	fclose(out);

	// Read-only, so that nothing is ever written back.
	BFile file(path, B_READ_ONLY);
	BResources resources;
	if (resources.SetTo(&file, false) != B_OK)
		return;
	type_code type;
	int32 id;
	const char* name;
	size_t length;
	std::vector<char> buffer;
	for (int32 i = 0; resources.GetResourceInfo(i, &type, &id, &name, &length); i++) {
		if (name == NULL || strlen(name) >= B_FILE_NAME_LENGTH)
			abort();
		buffer.resize(length + 1);
		if (resources.ReadResource(type, id, buffer.data(), 0, length) != B_OK)
			abort();
		size_t loadedSize = 0;
		const void* loaded = resources.LoadResource(type, id, &loadedSize);
		if (loaded == NULL || loadedSize != length || memcmp(loaded, buffer.data(), length) != 0)
			abort();
		if (name[0] != '\0' && !resources.HasResource(type, name))
			abort();
		// Past the end is refused, never read.
		if (resources.ReadResource(type, id, buffer.data(), 1, length) == B_OK)
			abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	OpenAndRead(data, size);
	if (size >= 40) {
		std::vector<uint8_t> sealed(data, data + size);
		uint32_t crc = Checksum(sealed.data(), size);
		for (int i = 0; i < 4; i++)
			sealed[32 + i] = (uint8_t)(crc >> (8 * i));
		OpenAndRead(sealed.data(), size);
	}
	return 0;
}
