#include "platform/device_reads.h"

namespace ferrow::platform {

// Windows counts a process's reads with those served from its cache, which
// cannot tell a cold tree from a warm one: the pace goes by the opens alone.
std::int64_t deviceBytesRead() { return -1; }

bool rootReadsAreCounted(const SearchAnchor&) { return false; }

}  // namespace ferrow::platform
