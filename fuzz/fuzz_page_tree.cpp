// Any bytes as a page: the text the budget gives the engine is read by the
// engine's parser into a tree within the bounds, never deeper than the
// depth bound. Most pages are read back into the tree that was measured;
// a few shapes have no markup that reads back exactly (a paragraph moved
// out of a table into another paragraph in quirks mode, what the parser
// puts into a plain text element), and those are read back shallower, with
// at most an empty paragraph for each end tag more, so the work stays
// within twice its bound.
#include <stddef.h>
#include <stdint.h>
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
	// And small bounds of the tree's bytes (html, head and body take 6300).
	uint64_t maxBytes = data[0] >= 192 ? 8000 + (data[0] - 192) * 4000
									   : kit::PageBudget::kMaxTreeBytes;
	std::string text = kit::PageText::ToUTF8((const char*)data + 1, size - 1);
	std::string fitted = text;
	kit::PageBudget::Limit limit = kit::PageBudget::Fit(&fitted, maxWork, maxBytes);
	if (limit == kit::PageBudget::kNoMemory)
		abort();
	if (gumbotree::depth(fitted) > kit::PageBudget::kMaxDepth)
		abort();
	std::string again = fitted;
	kit::PageBudget::Limit second = kit::PageBudget::Fit(&again, maxWork * 2, maxBytes * 2);
	if (second == kit::PageBudget::kTooDeep || second == kit::PageBudget::kTooMuchWork)
		abort();
	return 0;
}
