// Any bytes as a page: with its comments dropped, in pieces of any size,
// the engine's parser must build the document it builds from the whole
// text, less its comment nodes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "browser/PageComments.h"
#include "browser/PageText.h"
#include "tests/gumbo_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	size_t piece = 1 + data[0] % 64;
	std::string text = kit::PageText::ToUTF8((const char*)data + 1, size - 1);
	std::string kept = kit::PageComments::Drop(text);
	if (gumbotree::tree(kept) != gumbotree::tree(text))
		abort();
	std::string pieces;
	kit::PageComments comments;
	for (size_t at = 0; at < text.size(); at += piece)
		comments.Feed(text.data() + at, std::min(piece, text.size() - at), &pieces);
	comments.Finish(&pieces);
	if (pieces != kept)
		abort();
	return 0;
}
