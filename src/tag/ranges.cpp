/*
 * Decides whether a timestamp text or a byte size falls within a range of the tag; a disabled
 * range admits everything, and a nonzero mode compares with limit alone.
 */
#include "tag/ranges.h"

namespace ferrow {

bool matchesDateRange(const FileTag::DateRange& range, std::string_view timestampText) {
    if (!range.enabled) return true;
    if (range.limit.empty() && range.upperLimit.empty()) return true;
    // Text order is time order only for fixed-width fields, largest unit first: "2024-9" sorts
    // after "2024-10".
    if (range.mode == 0) return range.limit < timestampText && timestampText < range.upperLimit;
    if (range.mode > 0) return timestampText > range.limit;
    return timestampText < range.limit;
}

bool matchesSizeRange(const FileTag::SizeRange& range, std::int64_t size) {
    if (!range.enabled) return true;
    // The 32-bit bounds are widened without sign: no bound reaches 4 GiB.
    const auto limit = static_cast<std::int64_t>(range.limit);
    const auto upperLimit = static_cast<std::int64_t>(range.upperLimit);
    if (range.mode == 0) return limit <= size && size <= upperLimit;
    if (range.mode > 0) return size >= limit;
    return size <= limit;
}

}  // namespace ferrow
