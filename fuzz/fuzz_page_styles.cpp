// Any bytes as a style sheet, a declaration list and a page: the rewriting
// reads nothing out of bounds, its output is at most a small factor longer
// than its input, and rewriting the output again changes nothing.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "browser/PageStyles.h"

namespace {

void check(const std::string& in, std::string (*rewrite)(const std::string&))
{
	std::string once = rewrite(in);
	if (once.size() > kit::PageStyles::kMaxGrowth * in.size() + 16)
		abort();
	if (rewrite(once) != once)
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text((const char*)data, size);
	check(text, kit::PageStyles::Sheet);
	check(text, kit::PageStyles::Declarations);
	check(text, kit::PageStyles::Page);
	return 0;
}
