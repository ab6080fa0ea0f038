// The (device, inode) pairs of the multiply linked files met so far. It runs
// under the library's delivery lock once per linked file, so its cost is
// paid on one thread for the whole walk, and a miss in the cache is most of
// it. The files of one directory mostly have neighbouring inodes and are
// delivered together, so the table holds blocks of 64 consecutive inodes, a
// count per inode in each: the files of a directory then share one slot and
// one or two cache lines, where a slot per file would miss the cache for
// nearly every one. The blocks are found through an open-addressed table.
//
// Forgetting (one root, links not followed, no mount point below the root,
// which could show a file system twice): a file whose links have all been
// met cannot be met again, so it leaves the table, and a block whose
// files have all left leaves it too. A walk that reads the links of one
// file at about the same time (copies of a tree read breadth-first) then
// keeps a table that stays in the cache.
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

// For the unordered containers that hold a few keys each.
struct InodeKeyHash {
    std::size_t operator()(const InodeKey& key) const {
        return static_cast<std::size_t>(key.inode * 0x9E3779B97F4A7C15ull ^ key.device);
    }
};

class InodeSet {
public:
    explicit InodeSet(bool forgetsFilesMetWhole = false) : forgets_(forgetsFilesMetWhole) {}

    // True the first time `key` is met. `linkCount` is the file's number of
    // links, which forgetting counts down.
    bool meet(const InodeKey& key, std::uint64_t linkCount);
    // Whether `key` is held, without meeting it.
    bool holds(const InodeKey& key) const;
    // The files held now.
    std::size_t size() const { return files_; }
    bool forgetsFilesMetWhole() const { return forgets_; }
    // Held for good: what one root's walk settles, later roots must not
    // count again.
    bool keepsRootsApart() const { return !forgets_; }

private:
    static constexpr unsigned kBlockBits = 6;
    static constexpr unsigned kBlockInodes = 1u << kBlockBits;
    // A count of kHeldForGood is never counted down.
    static constexpr std::uint8_t kHeldForGood = 255;

    struct Block {
        std::uint64_t firstInode = 0;               // a multiple of kBlockInodes
        std::uint32_t device = 0;                   // an index into devices_, since a walk meets few
        std::uint32_t held = 0;                     // files with a count; 0: an empty slot
        std::uint8_t linksLeft[kBlockInodes] = {};  // 0: not held
    };
    std::uint32_t deviceIndex(std::uint64_t device);
    void grow();
    std::size_t homeOf(std::uint64_t firstInode, std::uint32_t device) const;
    // The slot of the block, or the empty slot where it would go.
    std::size_t slotOf(std::uint64_t firstInode, std::uint32_t device) const;
    // Empties `slot`, moving back the blocks its own may have pushed on.
    void erase(std::size_t slot);

    const bool forgets_;
    std::vector<std::uint64_t> devices_;
    std::vector<Block> slots_;  // a power of two long, at most half full
    std::size_t blocks_ = 0;
    std::size_t files_ = 0;
};

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_INODE_SET_H
