/*
 * Builds the library's filter tag from the options and supplies the checks that finish its work on
 * each file. Size bounds are narrowed to 32 bits on the way into the tag, so the result can let
 * through more than was asked. A caller asks sizeBeyondTag once per set of options and, if it is
 * true, runs matchesLargeSizeBounds on each file.
 */
#include "filter/file_tag_builder.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace ferrow_find {
namespace {

constexpr std::uint64_t kLargestBound = 4294967295u;

FileTag::DateRange dateRange(const std::string& after, const std::string& before) {
    FileTag::DateRange range;
    if (after.empty() && before.empty()) return range;
    range.enabled = true;
    if (!after.empty() && !before.empty()) {
        range.mode = 0;
        range.limit = after;
        range.upperLimit = before;
    } else if (!after.empty()) {
        range.mode = 1;
        range.limit = after;
    } else {
        range.mode = -1;
        range.limit = before;
    }
    return range;
}

}  // namespace

FileTag buildFileTag(const Options& options, const std::string& nameTagHints) {
    FileTag tag;
    tag.active = true;
    // The hints replace missing tags and are never merged with given ones.
    const std::string& nameTags = options.nameTags.empty() ? nameTagHints : options.nameTags;
    if (!nameTags.empty()) {
        tag.nameTags = nameTags;
        tag.nameTagsEnabled = true;
    }
    tag.lastWriteRange = dateRange(options.modifiedAfter, options.modifiedBefore);
    tag.creationRange = dateRange(options.createdAfter, options.createdBefore);
    std::optional<std::uint32_t> minimum, maximum;
    // The smaller value is taken in 64 bits before the cast, so 5000000000 becomes 4294967295
    // instead of wrapping to 705032704.
    if (options.minSize) minimum = static_cast<std::uint32_t>(std::min<std::uint64_t>(*options.minSize, kLargestBound));
    // Lowering a maximum of 5000000000 to the largest bound would lose files between the two, so
    // it is left unset; with a minimum of 1000 the tag then gets mode 1 and limit 1000.
    if (options.maxSize && *options.maxSize <= kLargestBound) maximum = static_cast<std::uint32_t>(*options.maxSize);
    if (minimum || maximum) {
        tag.sizeRange.enabled = true;
        if (minimum && maximum) {
            tag.sizeRange.mode = 0;
            tag.sizeRange.limit = *minimum;
            tag.sizeRange.upperLimit = *maximum;
        } else if (minimum) {
            tag.sizeRange.mode = 1;
            tag.sizeRange.limit = *minimum;
        } else {
            tag.sizeRange.mode = -1;
            tag.sizeRange.limit = *maximum;
        }
    }
    return tag;
}

bool sizeBeyondTag(const Options& options) {
    return (options.minSize && *options.minSize > kLargestBound) ||
           (options.maxSize && *options.maxSize > kLargestBound);
}

bool matchesLargeSizeBounds(const Options& options, const FoundFile& file) {
    // A negative size counts as 0, since the bare cast would make it huge and pass any minimum.
    const std::uint64_t size = file.size < 0 ? 0 : static_cast<std::uint64_t>(file.size);
    return (!options.minSize || size >= *options.minSize) && (!options.maxSize || size <= *options.maxSize);
}

bool lacksTestedTime(const Options& options, const FoundFile& file) {
    const bool testsLastWrite = !options.modifiedAfter.empty() || !options.modifiedBefore.empty();
    const bool testsCreation = !options.createdAfter.empty() || !options.createdBefore.empty();
    return (testsLastWrite && file.lastWriteTime.empty()) || (testsCreation && file.creationTime.empty());
}

}  // namespace ferrow_find
