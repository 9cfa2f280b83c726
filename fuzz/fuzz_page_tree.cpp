// Any bytes as a page: the budget's tree is what the engine's parser reads
// back from the text it is given, never deeper than the bound, and within
// every bound when fitted again. A page within the bounds is read back into
// the tree of the page itself (comments left out).
#include <stddef.h>
#include <stdint.h>
#include <ctype.h>
#include <stdlib.h>

#include <string>

#include "browser/PageBudget.h"
#include "browser/PageText.h"
#include "tests/gumbo_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	// Small bounds too, so that the work cut is reached (the html, head
	// and body elements alone take 12 units).
	uint64_t maxWork = data[0] < 128 ? 64 + data[0] * 4 : kit::PageBudget::kMaxWork;
	std::string text = kit::PageText::ToUTF8((const char*)data + 1, size - 1);
	std::string fitted = text;
	kit::PageBudget::Limit limit = kit::PageBudget::Fit(&fitted, maxWork);
	if (limit == kit::PageBudget::kNoMemory)
		abort();
	if (gumbotree::depth(fitted) > kit::PageBudget::kMaxDepth)
		abort();
	// Elements the parser puts inside a plain text element (formatting
	// it reopens) have no markup that reads back: past <plaintext> all is
	// text.
	std::string lower = text;
	for (char& c : lower)
		c = (char)tolower((unsigned char)c);
	bool plainText = lower.find("<plaintext") != std::string::npos;
	if (limit == kit::PageBudget::kWhole && !plainText
		&& gumbotree::tree(fitted) != gumbotree::tree(text))
		abort();
	std::string again = fitted;
	if (kit::PageBudget::Fit(&again, maxWork) != kit::PageBudget::kWhole
		|| gumbotree::tree(again) != gumbotree::tree(fitted))
		abort();
	return 0;
}
