// The (device, inode) pairs of the multiply linked files met so far, in one
// open-addressed table: a lookup is one hash and, mostly, one cache line,
// where a node-based set allocates a node and follows two pointers. It runs
// under the library's delivery lock once per linked file, so its cost is
// paid on one thread for the whole walk, and a miss in the cache is most of
// it.
//
// Forgetting (one root, links not followed): a file whose links have all
// been met cannot be met again, so it leaves the table. A walk that reads
// the links of one file at about the same time (copies of a tree read
// breadth-first) then keeps a table that stays in the cache.
//
// Not thread-safe.
#ifndef FERROW_DU_TALLY_INODE_SET_H
#define FERROW_DU_TALLY_INODE_SET_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ferrow_du {

struct InodeKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const InodeKey& other) const { return device == other.device && inode == other.inode; }
};

class InodeSet {
public:
    explicit InodeSet(bool forgetsFilesMetWhole = false) : forgets_(forgetsFilesMetWhole) {}

    // True the first time `key` is met. `linkCount` is the file's number of
    // links, which forgetting counts down.
    bool meet(const InodeKey& key, std::uint64_t linkCount);
    // The files held now.
    std::size_t size() const { return size_; }

private:
    // 16 bytes, so that four share a cache line: the device is an index
    // into devices_, since a walk meets few.
    struct Slot {
        std::uint64_t inode = 0;
        std::uint32_t device = 0;
        std::uint32_t linksLeft = 0;  // 0: an empty slot
    };
    std::uint32_t deviceIndex(std::uint64_t device);
    void grow();
    std::size_t homeOf(std::uint64_t inode, std::uint32_t device) const;
    // The slot of the key, or the empty slot where it would go.
    std::size_t slotOf(std::uint64_t inode, std::uint32_t device) const;
    // Empties `slot`, moving back the ones its key may have pushed on.
    void erase(std::size_t slot);

    const bool forgets_;
    std::vector<std::uint64_t> devices_;
    std::vector<Slot> slots_;  // a power of two long, at most three quarters full
    std::size_t size_ = 0;
};

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_INODE_SET_H
