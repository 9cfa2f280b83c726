// The host's allocator settings, built only where mimalloc stands in for
// malloc (host/CMakeLists.txt). Memory freed in large runs (a long page's
// bytes and the parse that bounds it) goes back to the system at once,
// not after mimalloc's delay, so that the engine's tree, made right after,
// does not peak on top of it.
#include <mimalloc.h>

namespace {

struct AllocationSettings {
	AllocationSettings() { mi_option_set(mi_option_decommit_delay, 0); }
};

const AllocationSettings sSettings;

} // namespace
