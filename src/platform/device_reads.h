// What the reading pace asks of the system to tell a cold tree from a warm
// one: how much the process has read from storage devices. Opens that take
// long may be a worker preempted on a busy machine; a tree in memory is
// listed without a single device read however long its opens take. One
// implementation per platform (linux/, win32/).
#ifndef FERROW_PLATFORM_DEVICE_READS_H
#define FERROW_PLATFORM_DEVICE_READS_H

#include <cstdint>

#include "platform/listing.h"

namespace ferrow::platform {

// Bytes the process has read from storage devices so far; -1 where the
// system does not say. Thread-safe.
std::int64_t deviceBytesRead();

// Whether deviceBytesRead counts what listing the search's root reads: a
// root on a storage device, not on a network or memory file system, whose
// reads it does not count.
bool rootReadsAreCounted(const SearchAnchor& anchor);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_DEVICE_READS_H
