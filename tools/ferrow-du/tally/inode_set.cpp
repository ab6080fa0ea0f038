/*
 * Finds a key's block of 64 neighbouring inodes by probing onward from the block's home slot until
 * it or an empty slot turns up. Both meet and holds search this way, but only meet adds: it grows
 * the table beforehand and, when the set forgets, counts links down until an emptied block is
 * erased.
 */
#include "tally/inode_set.h"

#include <algorithm>

namespace ferrow_du {
namespace {

constexpr std::size_t kFirstSlots = 256;

// A multiply-and-shift finaliser spreads the blocks over the whole table.
std::uint64_t hashOf(std::uint64_t firstInode, std::uint32_t device) {
    // First inodes are multiples of 64, so their low six bits are zero; the shifts bring higher
    // bits down to where homeOf masks.
    std::uint64_t hash = firstInode ^ (static_cast<std::uint64_t>(device) * 0x9E3779B97F4A7C15ull);
    hash ^= hash >> 31;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 29;
    return hash;
}

}  // namespace

std::uint32_t InodeSet::deviceIndex(std::uint64_t device) {
    const auto known = std::find(devices_.begin(), devices_.end(), device);
    if (known != devices_.end()) return static_cast<std::uint32_t>(known - devices_.begin());
    devices_.push_back(device);
    return static_cast<std::uint32_t>(devices_.size() - 1);
}

std::size_t InodeSet::homeOf(std::uint64_t firstInode, std::uint32_t device) const {
    return static_cast<std::size_t>(hashOf(firstInode, device)) & (slots_.size() - 1);
}

std::size_t InodeSet::slotOf(std::uint64_t firstInode, std::uint32_t device) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = homeOf(firstInode, device);
    while (slots_[slot].held != 0 && (slots_[slot].firstInode != firstInode || slots_[slot].device != device))
        slot = (slot + 1) & mask;
    return slot;
}

void InodeSet::grow() {
    std::vector<Block> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Block{});
    for (const Block& block : old)
        if (block.held != 0) slots_[slotOf(block.firstInode, block.device)] = block;
}

// A probe stops at the first empty slot, so a hole left as it is would hide the blocks pushed past
// it.
void InodeSet::erase(std::size_t slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask; slots_[next].held != 0; next = (next + 1) & mask) {
        // The block at `next` may fill the hole if its home does not lie
        // between the hole and it (cyclically).
        const std::size_t home = homeOf(slots_[next].firstInode, slots_[next].device);
        // With the hole at 3 and next at 5, a block at home in 4 stays and one at home in 3 moves
        // back. Across the table's end, with the hole at 254 and next at 1, home 255 stays and
        // home 254 moves.
        const bool homeBetween = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (homeBetween) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = Block{};
    --blocks_;
}

bool InodeSet::holds(const InodeKey& key) const {
    if (slots_.empty()) return false;
    const auto known = std::find(devices_.begin(), devices_.end(), key.device);
    if (known == devices_.end()) return false;
    const auto device = static_cast<std::uint32_t>(known - devices_.begin());
    const std::uint64_t firstInode = key.inode & ~static_cast<std::uint64_t>(kBlockInodes - 1);
    const Block& block = slots_[slotOf(firstInode, device)];
    return block.held != 0 && block.linksLeft[key.inode & (kBlockInodes - 1)] != 0;
}

bool InodeSet::meet(const InodeKey& key, std::uint64_t linkCount) {
    // Growing comes first because it replaces the slots that the references below point into; it
    // also makes the first 256.
    if ((blocks_ + 1) * 2 > slots_.size()) grow();
    const std::uint32_t device = deviceIndex(key.device);
    const std::uint64_t firstInode = key.inode & ~static_cast<std::uint64_t>(kBlockInodes - 1);
    const unsigned index = static_cast<unsigned>(key.inode & (kBlockInodes - 1));
    const std::size_t slot = slotOf(firstInode, device);
    Block& block = slots_[slot];
    std::uint8_t& count = block.linksLeft[index];
    if (block.held != 0 && count != 0) {
        // A file with 3 links is stored with 2 left, then 1, and leaves at its third meeting.
        if (forgets_ && count != kHeldForGood && --count == 0) {
            --files_;
            // Must be the last use of the block, since erase may move another one into its slot.
            if (--block.held == 0) erase(slot);
        }
        return false;
    }
    // Met for the first time: what is left to meet, if anything.
    const std::uint64_t linksLeft =
        forgets_ ? std::min<std::uint64_t>(linkCount > 0 ? linkCount - 1 : 0, kHeldForGood) : kHeldForGood;
    if (linksLeft == 0) return true;  // its only link, or its last
    if (block.held == 0) {
        block.firstInode = firstInode;
        block.device = device;
        ++blocks_;
    }
    count = static_cast<std::uint8_t>(linksLeft);
    ++block.held;
    ++files_;
    return true;
}

}  // namespace ferrow_du
