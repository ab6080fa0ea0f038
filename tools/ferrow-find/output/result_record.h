// One result as the output forms see it: the library's record and what the
// entry callback told beside it (kind, depth, and the details asked for),
// copied out of EntryInfo, which lives only for the callback.
#ifndef FERROW_FIND_OUTPUT_RESULT_RECORD_H
#define FERROW_FIND_OUTPUT_RESULT_RECORD_H

#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <cstdint>
#include <utility>

namespace ferrow_find {

struct ResultRecord {
    FoundFile file;
    EntryKind kind = EntryKind::regularFile;
    int depth = 1;
    EntryDetailMask details = 0;  // which of mode, ownerId and groupId are known
    std::uint32_t mode = 0;
    std::uint32_t ownerId = 0;
    std::uint32_t groupId = 0;

    bool knowsMode() const { return (details & kEntryMode) != 0; }
    bool knowsOwner() const { return (details & kEntryOwner) != 0; }
};

inline ResultRecord makeResultRecord(FoundFile&& file, const EntryInfo& info) {
    ResultRecord record;
    record.file = std::move(file);
    record.kind = info.kind;
    record.depth = info.depth;
    record.details = info.details;
    record.mode = info.mode;
    record.ownerId = info.ownerId;
    record.groupId = info.groupId;
    return record;
}

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_RESULT_RECORD_H
