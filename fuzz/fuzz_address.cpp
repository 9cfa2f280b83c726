// Address splitting and building on any line, into buffers of exactly the
// sizes each form promises to respect.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "utils/address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	// The first two bytes pick the sizes of the bounded form.
	size_t nameSize = data[0] % 40;
	size_t addressSize = data[1] % 40;
	std::string line(reinterpret_cast<const char*>(data + 2), size - 2);
	line = line.c_str(); // up to the first NUL, as a header line would be
	size_t length = line.size();

	// The caller's duty of the plain form, and not a byte more.
	size_t nameNeed = (length < 1023 ? length : 1023) + 1;
	char* name = static_cast<char*>(malloc(nameNeed));
	char* address = static_cast<char*>(malloc(length + 1));
	utils_splitaddr(name, address, line.c_str());
	size_t nameLength = strlen(name);
	size_t addressLength = strlen(address);
	if (nameLength >= nameNeed || addressLength > length)
		abort();
	// The address loses its trailing spaces (a name keeps those that stood
	// inside its quotes).
	if (addressLength > 0 && address[addressLength - 1] == ' ')
		abort();

	// The bounded form is a cut of the plain one.
	char* smallName = static_cast<char*>(malloc(nameSize > 0 ? nameSize : 1));
	char* smallAddress = static_cast<char*>(malloc(addressSize > 0 ? addressSize : 1));
	utils_splitaddr(nameSize > 0 ? smallName : NULL, nameSize,
		addressSize > 0 ? smallAddress : NULL, addressSize, line.c_str());
	if (nameSize > 0 && strncmp(smallName, name, nameSize - 1) != 0)
		abort();
	if (addressSize > 0 && strncmp(smallAddress, address, addressSize - 1) != 0)
		abort();

	// Building from the parts: no line break survives.
	char* built = static_cast<char*>(malloc(nameLength + addressLength + 6));
	utils_makeaddr(built, name, address);
	size_t builtLength = strlen(built);
	if ((builtLength != nameLength + addressLength + 3
			&& builtLength != nameLength + addressLength + 5)
		|| strpbrk(built, "\r\n") != NULL)
		abort();
	// And from the raw line as both name and address.
	char* raw = static_cast<char*>(malloc(2 * length + 6));
	utils_makeaddr(raw, line.c_str(), line.c_str());
	if (strpbrk(raw, "\r\n") != NULL)
		abort();

	free(name);
	free(address);
	free(smallName);
	free(smallAddress);
	free(built);
	free(raw);
	return 0;
}
