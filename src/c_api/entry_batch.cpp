#include "c_api/entry_batch.h"

namespace ferrow::c_api {

void EntryBatch::append(const ferrow_entry& entry) {
    pathStarts_.push_back(text_.size());
    text_.append(entry.path, static_cast<std::size_t>(entry.path_length));
    entries_.push_back(entry);
}

const ferrow_entry* EntryBatch::entries() {
    // The text may have moved while it grew, so the pointers are made now.
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        ferrow_entry& entry = entries_[index];
        entry.path = text_.data() + pathStarts_[index];
        entry.name = entry.path + (entry.path_length - entry.name_length);
    }
    return entries_.data();
}

void EntryBatch::clear() {
    text_.clear();
    entries_.clear();
    pathStarts_.clear();
}

}  // namespace ferrow::c_api
