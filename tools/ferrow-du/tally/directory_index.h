// The directory records of one walk, found by the folder string the
// library gives each entry (the directory's path and a separator). The
// records live in a deque, so they never move; an open-addressed table of
// (hash, record) finds them with one probe mostly and no allocation, where a
// map of strings would allocate a key for every lookup and a node for every
// record. It runs under the library's delivery lock, for every directory and
// every change of folder between deliveries.
//
// Not thread-safe.
#ifndef FERROW_DU_TALLY_DIRECTORY_INDEX_H
#define FERROW_DU_TALLY_DIRECTORY_INDEX_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow_du {

template <class Record>
class DirectoryIndex {
public:
    struct Entry {
        std::string key;
        Record record;
    };

    // The entry of `key`, made with an empty record when it is missing.
    Entry& findOrAdd(std::string_view key) {
        const std::uint64_t hash = std::hash<std::string_view>()(key);
        if ((entries_.size() + 1) * 2 > slots_.size()) grow();
        Slot& slot = slots_[slotOf(key, hash)];
        if (slot.entry != nullptr) return *slot.entry;
        Entry& made = entries_.emplace_back();
        made.key.assign(key);
        slot = Slot{hash, &made};
        return made;
    }
    // The record of `key`, or null.
    Record* find(std::string_view key) {
        if (slots_.empty()) return nullptr;
        Slot& slot = slots_[slotOf(key, std::hash<std::string_view>()(key))];
        return slot.entry != nullptr ? &slot.entry->record : nullptr;
    }
    std::size_t size() const { return entries_.size(); }
    std::deque<Entry>& entries() { return entries_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        Entry* entry = nullptr;  // null: empty
    };

    std::size_t slotOf(std::string_view key, std::uint64_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t index = static_cast<std::size_t>(hash) & mask;
        for (;; index = (index + 1) & mask) {
            const Slot& slot = slots_[index];
            if (slot.entry == nullptr || (slot.hash == hash && slot.entry->key == key)) return index;
        }
    }
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.entry == nullptr) continue;
            std::size_t index = static_cast<std::size_t>(slot.hash) & mask;
            while (slots_[index].entry != nullptr) index = (index + 1) & mask;
            slots_[index] = slot;
        }
    }

    std::deque<Entry> entries_;
    std::vector<Slot> slots_;  // a power of two long, at most half full
};

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_DIRECTORY_INDEX_H
