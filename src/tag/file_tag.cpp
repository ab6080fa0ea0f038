/*
 * Joins the name test and the range tests into one answer, with each half callable alone because a
 * search knows a file's name before its times and size.
 */
#include "tag/file_tag.h"

#include "tag/name_tags.h"
#include "tag/ranges.h"

namespace ferrow {

bool fileTagAdmitsName(const FileTag& tag, std::string_view name) {
    return tag.active && (!tag.nameTagsEnabled || nameMatchesTagList(tag.nameTags, name));
}

bool matchesFileTagDetails(const FileTag& tag, std::int64_t size, std::string_view lastWriteTime,
                           std::string_view creationTime) {
    // The active switch is not read here, so for an inactive tag this half alone can still answer
    // true.
    return matchesDateRange(tag.lastWriteRange, lastWriteTime) && matchesDateRange(tag.creationRange, creationTime) &&
           matchesSizeRange(tag.sizeRange, size);
}

bool matchesFileTag(const FileTag& tag, const std::string& name, std::int64_t size, const std::string& lastWriteTime,
                    const std::string& creationTime) {
    return fileTagAdmitsName(tag, name) && matchesFileTagDetails(tag, size, lastWriteTime, creationTime);
}

}  // namespace ferrow
