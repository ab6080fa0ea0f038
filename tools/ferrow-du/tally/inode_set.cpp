#include "tally/inode_set.h"

#include <algorithm>
#include <limits>

namespace ferrow_du {
namespace {

constexpr std::size_t kFirstSlots = 1024;

// Inodes are often consecutive: a multiply-and-shift finaliser spreads them
// over the whole table. (Keeping runs of neighbouring inodes together gave
// long probes wherever two runs met.)
std::uint64_t hashOf(std::uint64_t inode, std::uint32_t device) {
    std::uint64_t hash = inode ^ (static_cast<std::uint64_t>(device) * 0x9E3779B97F4A7C15ull);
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

std::size_t InodeSet::homeOf(std::uint64_t inode, std::uint32_t device) const {
    return static_cast<std::size_t>(hashOf(inode, device)) & (slots_.size() - 1);
}

std::size_t InodeSet::slotOf(std::uint64_t inode, std::uint32_t device) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = homeOf(inode, device);
    while (slots_[slot].linksLeft != 0 && (slots_[slot].inode != inode || slots_[slot].device != device))
        slot = (slot + 1) & mask;
    return slot;
}

void InodeSet::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Slot{});
    for (const Slot& slot : old)
        if (slot.linksLeft != 0) slots_[slotOf(slot.inode, slot.device)] = slot;
}

void InodeSet::erase(std::size_t slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask; slots_[next].linksLeft != 0; next = (next + 1) & mask) {
        // The key at `next` may fill the hole if its home does not lie
        // between the hole and it (cyclically).
        const std::size_t home = homeOf(slots_[next].inode, slots_[next].device);
        const bool homeBetween = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (homeBetween) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = Slot{};
    --size_;
}

bool InodeSet::meet(const InodeKey& key, std::uint64_t linkCount) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    const std::uint32_t device = deviceIndex(key.device);
    const std::size_t slot = slotOf(key.inode, device);
    Slot& found = slots_[slot];
    if (found.linksLeft != 0) {
        // A count too large to hold is never counted down.
        if (forgets_ && found.linksLeft != std::numeric_limits<std::uint32_t>::max() && --found.linksLeft == 0)
            erase(slot);
        return false;
    }
    const std::uint64_t linksLeft =
        forgets_ ? std::min<std::uint64_t>(linkCount > 0 ? linkCount - 1 : 0, std::numeric_limits<std::uint32_t>::max())
                 : 1;
    if (linksLeft == 0) return true;  // its only link, or its last
    found.inode = key.inode;
    found.device = device;
    found.linksLeft = static_cast<std::uint32_t>(linksLeft);
    ++size_;
    return true;
}

}  // namespace ferrow_du
