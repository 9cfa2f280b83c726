// Any bytes as a link: up to the first NUL its target, after it the text
// the link shows. The pieces the bar shows are the target's own bytes
// around its host, and the decision is the same asked twice.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "browser/PageLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string input((const char*)data, size);
	size_t nul = input.find('\0');
	std::string href = input.substr(0, nul);
	std::string text = nul != std::string::npos ? input.substr(nul + 1) : std::string();
	kit::PageLink link = kit::PageLink::Describe(href, text);
	if (link.host.empty() && !link.after.empty())
		abort();
	kit::PageLink again = kit::PageLink::Describe(href, text);
	if (again.claimed != link.claimed || again.Whole() != link.Whole())
		abort();
	kit::PageLink::NamedHost(href);
	kit::PageLink::AsciiHost(text);
	return 0;
}
