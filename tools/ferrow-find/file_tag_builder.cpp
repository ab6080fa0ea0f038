/*
 * Turns the date, size and name-tag options into the filter tag handed to the library. A criterion
 * that was not given leaves its part of the tag as FileTag constructs it. The date options are
 * also read by lacksTestedTime, which picks out files that have no time to compare, so a new date
 * criterion has to be added in both places.
 */
#include "file_tag_builder.h"

namespace ferrow_find {
namespace {

FileTag::DateRange dateRange(const std::string& after, const std::string& before) {
    FileTag::DateRange range;
    if (after.empty() && before.empty()) return range;
    range.enabled = true;
    if (!after.empty() && !before.empty()) {
        // With both ends given, limit is the lower one and upperLimit the upper; the texts are
        // copied without being parsed or compared.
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

FileTag buildFileTag(const Options& options) {
    FileTag tag;
    tag.active = true;
    if (!options.nameTags.empty()) {
        tag.nameTags = options.nameTags;
        tag.nameTagsEnabled = true;
    }
    tag.lastWriteRange = dateRange(options.modifiedAfter, options.modifiedBefore);
    tag.creationRange = dateRange(options.createdAfter, options.createdBefore);
    // Tests whether a bound was given, not its value, so a minimum of 0 still enables the range.
    if (options.minSize || options.maxSize) {
        tag.sizeRange.enabled = true;
        if (options.minSize && options.maxSize) {
            tag.sizeRange.mode = 0;
            tag.sizeRange.limit = *options.minSize;
            tag.sizeRange.upperLimit = *options.maxSize;
        } else if (options.minSize) {
            tag.sizeRange.mode = 1;
            tag.sizeRange.limit = *options.minSize;
        } else {
            tag.sizeRange.mode = -1;
            tag.sizeRange.limit = *options.maxSize;
        }
    }
    return tag;
}

bool lacksTestedTime(const Options& options, const FoundFile& file) {
    const bool testsLastWrite = !options.modifiedAfter.empty() || !options.modifiedBefore.empty();
    const bool testsCreation = !options.createdAfter.empty() || !options.createdBefore.empty();
    // With only modifiedBefore set, an empty lastWriteTime gives true, while an empty creationTime
    // does not matter.
    return (testsLastWrite && file.lastWriteTime.empty()) || (testsCreation && file.creationTime.empty());
}

}  // namespace ferrow_find
