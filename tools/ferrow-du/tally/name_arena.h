// Names a tally holds without keeping their files (those waiting for the
// owner of their links), packed one after another in large blocks: a name costs its bytes and the view that finds it,
// where a string of its own would cost a record of 32 bytes and, past 15 bytes, a block of the heap. Names never move
// once kept, so their views stay valid as long as the arena lives.
//
// Not thread-safe.
#ifndef FERROW_DU_TALLY_NAME_ARENA_H
#define FERROW_DU_TALLY_NAME_ARENA_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace ferrow_du {

class NameArena {
public:
    // A copy of `name` that lives as long as the arena.
    std::string_view keep(std::string_view name) {
        if (name.size() > room_) {
            const std::size_t size = std::max(kBlockSize, name.size());
            blocks_.push_back(std::make_unique<char[]>(size));
            next_ = blocks_.back().get();
            room_ = size;
        }
        if (!name.empty()) std::memcpy(next_, name.data(), name.size());
        const std::string_view kept(next_, name.size());
        next_ += name.size();
        room_ -= name.size();
        return kept;
    }

private:
    static constexpr std::size_t kBlockSize = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t room_ = 0;
};

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_NAME_ARENA_H
