/*
 * Joins a directory prefix and an entry's name into a host record, with one filling routine behind
 * both ways of making it.
 */
#include "run/found_file.h"

#include "run/timestamp_text.h"

namespace ferrow {

void fillFoundFile(FoundFile& record, const std::string& directoryPrefix, const platform::ListingEntry& entry,
                   std::string_view lastWriteText, std::string_view creationText) {
    record.folder = directoryPrefix;
    record.name.assign(entry.name, entry.nameLength);
    record.fullPath.reserve(directoryPrefix.size() + entry.nameLength);
    // Appends where the other fields are overwritten, so fullPath must start empty; "src/" and
    // "a.txt" fill the 9 characters reserved.
    record.fullPath.append(directoryPrefix).append(entry.name, entry.nameLength);
    record.size = static_cast<std::int64_t>(entry.size);
    record.creationTime = creationText;
    record.lastWriteTime = lastWriteText;
}

FoundFile makeFoundFile(const std::string& directoryPrefix, const platform::ListingEntry& entry) {
    FoundFile record;
    // Last write goes before creation; both are string views, so a swap would still compile.
    fillFoundFile(record, directoryPrefix, entry, formatFileTime(entry.lastWriteTime),
                  formatFileTime(entry.creationTime));
    return record;
}

}  // namespace ferrow
