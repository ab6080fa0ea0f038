#include "tally/linked_file_owners.h"

#include <algorithm>

#include "tally/usage_tally.h"

namespace ferrow_du {

bool comesFirstInNameOrder(std::string_view folderA, std::string_view nameA, std::string_view folderB,
                           std::string_view nameB) {
    const std::size_t sizeA = folderA.size() + nameA.size(), sizeB = folderB.size() + nameB.size();
    const std::size_t common = std::min(sizeA, sizeB);
    for (std::size_t i = 0; i < common; ++i) {
        const char a = i < folderA.size() ? folderA[i] : nameA[i - folderA.size()];
        const char b = i < folderB.size() ? folderB[i] : nameB[i - folderB.size()];
        if (a == b) continue;
        if (a == kSeparator) return true;
        if (b == kSeparator) return false;
        return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    }
    return sizeA < sizeB;
}

bool comesFirstInNameOrder(std::string_view a, std::string_view b) { return comesFirstInNameOrder(a, {}, b, {}); }

void LinkedFileOwners::meet(const InodeKey& key, std::uint64_t linkCount, std::string_view folder,
                            std::string_view name, const LinkPlace& place) {
    const BlockKey blockKey{key.device, key.inode >> kBlockBits};
    const unsigned index = static_cast<unsigned>(key.inode & ((1u << kBlockBits) - 1));
    Block& block = blocks_[blockKey];
    std::uint32_t& slot = block.candidates[index];
    if (slot == 0) {
        std::uint32_t made;
        if (!freeCandidates_.empty()) {
            made = freeCandidates_.back();
            freeCandidates_.pop_back();
        } else {
            made = static_cast<std::uint32_t>(candidates_.size());
            candidates_.emplace_back();
        }
        Candidate& candidate = candidates_[made];
        candidate.key = key;
        candidate.folder = folder;
        candidate.name.assign(name);
        candidate.place = place;
        candidate.linkCount = linkCount;
        candidate.linksLeft = linkCount;
        slot = made + 1;
        ++block.held;
    } else {
        Candidate& candidate = candidates_[slot - 1];
        if (comesFirstInNameOrder(folder, name, candidate.folder, candidate.name)) {
            candidate.folder = folder;
            candidate.name.assign(name);
            candidate.place = place;
        }
    }
    Candidate& candidate = candidates_[slot - 1];
    if (forgets_ && candidate.linksLeft > 0 && --candidate.linksLeft == 0) {
        settle(block, index, slot - 1);
        if (block.held == 0) blocks_.erase(blockKey);
    }
}

void LinkedFileOwners::settle(Block& block, unsigned index, std::uint32_t candidate) {
    const Candidate& settled = candidates_[candidate];
    settle_(settled.key, settled.linkCount, settled.place);
    block.candidates[index] = 0;
    --block.held;
    freeCandidates_.push_back(candidate);
}

void LinkedFileOwners::settleAll() {
    for (auto& [blockKey, block] : blocks_)
        for (unsigned index = 0; index < (1u << kBlockBits) && block.held > 0; ++index)
            if (block.candidates[index] != 0) settle(block, index, block.candidates[index] - 1);
    blocks_.clear();
    candidates_.clear();
    freeCandidates_.clear();
}

}  // namespace ferrow_du
