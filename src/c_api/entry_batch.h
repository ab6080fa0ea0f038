// Entries copied out of the views a search delivers, for a host that takes
// them many at a time (the batch callback, ferrow_search_next): the views
// are valid only during their delivery, the batch until the host is done.
// Owned by one thread at a time; not thread-safe.
#ifndef FERROW_C_API_ENTRY_BATCH_H
#define FERROW_C_API_ENTRY_BATCH_H

#include <ferrow/ferrow_c.h>

#include <cstddef>
#include <string>
#include <vector>

namespace ferrow::c_api {

class EntryBatch {
public:
    // Copies `entry` and the text it points to.
    void append(const ferrow_entry& entry);
    // The entries, their texts pointing into this batch until it changes.
    const ferrow_entry* entries();
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Empties the batch, keeping its room.
    void clear();

private:
    std::string text_;
    std::vector<ferrow_entry> entries_;  // path and name hold offsets into text_ until entries()
    std::vector<std::size_t> pathStarts_;
};

}  // namespace ferrow::c_api

#endif  // FERROW_C_API_ENTRY_BATCH_H
