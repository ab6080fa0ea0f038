// One result as the output forms see it: the library's record and a copy of
// what the entry callback told beside it (kind, depth, and the details asked
// for), since the callback's EntryInfo lives only for the call.
#ifndef FERROW_FIND_OUTPUT_RESULT_RECORD_H
#define FERROW_FIND_OUTPUT_RESULT_RECORD_H

#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <utility>

namespace ferrow_find {

struct ResultRecord {
    FoundFile file;
    EntryInfo info;

    bool knowsMode() const { return (info.details & kEntryMode) != 0; }
    bool knowsOwner() const { return (info.details & kEntryOwner) != 0; }
};

inline ResultRecord makeResultRecord(FoundFile&& file, const EntryInfo& info) { return {std::move(file), info}; }

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_RESULT_RECORD_H
