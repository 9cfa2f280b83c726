#include "browser/PageCell.h"

#include <atomic>

namespace kit {

namespace {

	std::atomic<bool> sRemembering{true};
	std::atomic<uint64> sLayouts{0};
	// Passes are numbered over the process, so that a page laid out in
	// another thread never finds its number still current.
	std::atomic<uint64> sPasses{0};
	thread_local uint64 tPass = 0;

} // namespace

void page_cells_new_pass()
{
	tPass = ++sPasses;
}

uint64 page_cells_pass()
{
	return tPass;
}

void page_cells_set_remembering(bool remember)
{
	sRemembering = remember;
}

bool page_cells_remembering()
{
	return sRemembering;
}

uint64 page_cells_layouts()
{
	return sLayouts;
}

void page_cells_count_layout()
{
	sLayouts.fetch_add(1, std::memory_order_relaxed);
}

} // namespace kit
