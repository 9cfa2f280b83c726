/*
 * Allocates blocks for free() to release: below 8 MiB from malloc(), larger ones aligned and
 * rounded up to 2 MiB huge pages.
 */
#include <kit/FileBlock.h>

#include <stdlib.h>
#include <sys/mman.h>

void* kit_file_block(size_t size)
{
	const size_t kHugePage = 2u << 20;
	if (size < 4 * kHugePage)
		return malloc(size > 0 ? size : 1);
	// Beyond this the rounding would overflow to a tiny size.
	if (size > (size_t)-1 - kHugePage)
		return NULL;
	size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
	void* block = aligned_alloc(kHugePage, rounded);
	if (block != NULL)
		madvise(block, rounded, MADV_HUGEPAGE); // only advice: small pages do too
	return block;
}
