// The date and size ranges of the file tag. Date bounds are timestamp texts
// compared as strings and are exclusive; size bounds are 32-bit byte counts
// and are inclusive. Only the sign of `mode` counts.
#ifndef FERROW_TAG_RANGES_H
#define FERROW_TAG_RANGES_H

#include <ferrow/ferrow.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow {

bool matchesDateRange(const FileTag::DateRange& range, std::string_view timestampText);
bool matchesSizeRange(const FileTag::SizeRange& range, std::int64_t size);

}  // namespace ferrow

#endif  // FERROW_TAG_RANGES_H
