/*
 * Picks one owning path per file and reports it through settle_. Links that come with a count go
 * to meet, which keeps the best candidate so far and, when the set forgets, settles it once the
 * count runs out. Paths without a count are only queued; settleAll sorts and groups them by
 * identity, then settles the candidates still waiting.
 */
#include "tally/linked_file_owners.h"

#include <algorithm>

#include "tally/usage_tally.h"

namespace ferrow_du {

bool comesFirstInNameOrder(std::string_view folderA, std::string_view nameA, std::string_view folderB,
                           std::string_view nameB) {
    // The two parts of each path are indexed as one string, so nothing is joined or allocated.
    // Equal paths give false both ways, which keeps this a strict order.
    const std::size_t sizeA = folderA.size() + nameA.size(), sizeB = folderB.size() + nameB.size();
    const std::size_t common = std::min(sizeA, sizeB);
    for (std::size_t i = 0; i < common; ++i) {
        const char a = i < folderA.size() ? folderA[i] : nameA[i - folderA.size()];
        const char b = i < folderB.size() ? folderB[i] : nameB[i - folderB.size()];
        if (a == b) continue;
        if (a == kSeparator) return true;
        if (b == kSeparator) return false;
        // Compared unsigned, so that bytes above 127 sort after ASCII even where char is signed.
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
            // This may move the candidates, so references into them are taken only afterwards,
            // through the index.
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
    // The first link counts too: with a count of 2, the first meeting leaves 1 and the second
    // settles the file. A count of 0 is never counted down, and the file waits for settleAll.
    if (forgets_ && candidate.linksLeft > 0 && --candidate.linksLeft == 0) {
        settle(block, index, slot - 1);
        // Erased here and not in settle, because settleAll calls settle while iterating over the
        // map.
        if (block.held == 0) blocks_.erase(blockKey);
    }
}

// The callback gets references into candidates_, so the index is freed only after it returns, and
// it must not meet further links here.
void LinkedFileOwners::settle(Block& block, unsigned index, std::uint32_t candidate) {
    const Candidate& settled = candidates_[candidate];
    settle_(settled.key, settled.linkCount, settled.place);
    block.candidates[index] = 0;
    --block.held;
    freeCandidates_.push_back(candidate);
}

void LinkedFileOwners::meetUncounted(const InodeKey& key, std::string_view folder, std::string_view name,
                                     const LinkPlace& place) {
    uncountedPaths_.push_back({key, folder, name, place});
}

void LinkedFileOwners::settleLinks(std::size_t first, std::size_t end, std::uint64_t linkCount) {
    std::size_t owner = first;
    for (std::size_t path = first + 1; path < end; ++path)
        if (comesFirstInNameOrder(uncountedPaths_[path].folder, uncountedPaths_[path].name,
                                  uncountedPaths_[owner].folder, uncountedPaths_[owner].name))
            owner = path;
    // Each path of the group is reported, the owner's included, before the owner is settled.
    if (uncounted_.shared && linkCount > 1)
        for (std::size_t path = first; path < end; ++path) uncounted_.shared(uncountedPaths_[path].place, linkCount);
    settle_(uncountedPaths_[first].key, linkCount, uncountedPaths_[owner].place);
}

void LinkedFileOwners::settleUncounted() {
    auto& paths = uncountedPaths_;
    // The order within one identity does not matter, since settleLinks picks the owner by name.
    std::sort(paths.begin(), paths.end(), [](const UncountedPath& a, const UncountedPath& b) {
        return a.key.device != b.key.device ? a.key.device < b.key.device : a.key.inode < b.key.inode;
    });
    std::vector<std::uint64_t> linkCounts;
    for (std::size_t first = 0, end; first < paths.size(); first = end) {
        end = first + 1;
        while (end < paths.size() && paths[end].key == paths[first].key) ++end;
        // A path alone in its group is settled with a count of 1, without a read.
        if (end - first == 1 || !uncounted_.read) {
            settleLinks(first, end, end - first);
            continue;
        }
        // The paths with other links first, each path with one link (or an
        // unread count) after them, counted on its own.
        linkCounts.clear();
        for (std::size_t path = first; path < end; ++path)
            linkCounts.push_back(uncounted_.read(paths[path].folder, paths[path].name));
        std::size_t linked = first;
        // Both lists are swapped together so that each count stays with its path: counts 1, 3, 0,
        // 3 become 3, 3, 0, 1, with linked two past first.
        for (std::size_t path = first; path < end; ++path)
            if (linkCounts[path - first] > 1) {
                std::swap(paths[linked], paths[path]);
                std::swap(linkCounts[linked - first], linkCounts[path - first]);
                ++linked;
            }
        if (linked > first)
            settleLinks(first, linked, *std::max_element(linkCounts.begin(), linkCounts.begin() + (linked - first)));
        // Each of these is settled by itself, so settle_ can hear the same key several times.
        for (std::size_t path = linked; path < end; ++path) settleLinks(path, path + 1, 1);
    }
    // Swapping with an empty deque releases the storage, which clear need not do.
    std::deque<UncountedPath>().swap(paths);
}

void LinkedFileOwners::settleAll() {
    settleUncounted();
    // Blocks come in the map's order, so the files are settled in no particular order.
    for (auto& [blockKey, block] : blocks_)
        for (unsigned index = 0; index < (1u << kBlockBits) && block.held > 0; ++index)
            if (block.candidates[index] != 0) settle(block, index, block.candidates[index] - 1);
    blocks_.clear();
    candidates_.clear();
    freeCandidates_.clear();
}

}  // namespace ferrow_du
