// The host's mailfile::read_message and read_headers: the module is loaded
// at the first message and stays loaded until the host ends.
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "host/mail_reading.h"

namespace mailfile {

namespace {

	std::string module_path()
	{
		char self[4096];
		// readlink writes no closing zero, so the string is built from the length it returns; a
		// failure (-1) leaves the path empty.
		ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
		std::string path = length > 0 ? std::string(self, length) : std::string();
		// The slash stays: /opt/bin/mailhost gives /opt/bin/. Without one, rfind gives npos, npos
		// + 1 wraps to 0 and the folder is empty.
		std::string folder = path.substr(0, path.rfind('/') + 1);
		std::string beside = folder + MAIL_READING_MODULE;
		if (access(beside.c_str(), F_OK) == 0)
			return beside;
		return folder + MAIL_READING_FROM_BIN "/" MAIL_READING_MODULE;
	}

	const ReadingFunctions* functions(const char* program)
	{
		static const ReadingFunctions* loaded = nullptr;
		static bool tried = false;
		if (tried)
			return loaded;
		// Set before the load is tried, so a failure is final: later calls return null at once and
		// the reason is printed a single time.
		tried = true;
		std::string path = module_path();
		void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
		if (handle == nullptr) {
			fprintf(stderr, "%s: cannot load the mail reader: %s\n", program, dlerror());
			return nullptr;
		}
		auto entry = reinterpret_cast<decltype(&mailfile_reading_functions)>(
			dlsym(handle, MAIL_READING_SYMBOL));
		if (entry == nullptr) {
			fprintf(stderr, "%s: the mail reader %s has no entry point %s\n", program, path.c_str(),
				MAIL_READING_SYMBOL);
			dlclose(handle);
			return nullptr;
		}
		// The handle stays open from here on: the table and the functions it points at lie in the
		// module's memory.
		loaded = entry();
		return loaded;
	}

} // namespace

bool read_message(const char* program, const char* name, const std::vector<char>& bytes,
	const std::function<bool(const std::string& type)>& accept, Headers* headers, Part* part,
	bool* found)
{
	*found = false;
	// With no module the result is false and *found is already cleared.
	const ReadingFunctions* reading = functions(program);
	return reading != nullptr
		&& reading->readMessage(program, name, bytes, accept, headers, part, found);
}

bool read_headers(const char* bytes, size_t length, Headers* headers)
{
	const ReadingFunctions* reading = functions("mailhost");
	return reading != nullptr && reading->readHeaders(bytes, length, headers);
}

} // namespace mailfile
