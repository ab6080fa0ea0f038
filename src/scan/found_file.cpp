/*
 * Copies one listing entry into a record that owns its strings, with both times already turned
 * into text.
 */
#include "scan/found_file.h"

#include "scan/timestamp_text.h"

namespace ferrow {

FoundFile makeFoundFile(const std::string& directoryPrefix, const platform::ListingEntry& entry) {
    FoundFile record;
    record.folder = directoryPrefix;
    record.name.assign(entry.name, entry.nameLength);
    record.fullPath.reserve(directoryPrefix.size() + entry.nameLength);
    record.fullPath.append(directoryPrefix).append(entry.name, entry.nameLength);
    record.size = static_cast<std::int64_t>(entry.size);
    // A time that cannot be converted leaves its field empty; the record is still made.
    record.creationTime = formatFileTime(entry.creationTime);
    record.lastWriteTime = formatFileTime(entry.lastWriteTime);
    return record;
}

}  // namespace ferrow
