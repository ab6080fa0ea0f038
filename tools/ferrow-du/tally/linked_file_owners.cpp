#include "tally/linked_file_owners.h"

#include <algorithm>

#include "tally/usage_tally.h"

namespace ferrow_du {

bool comesFirstInNameOrder(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        if (a[i] == kSeparator) return true;
        if (b[i] == kSeparator) return false;
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

void LinkedFileOwners::meet(const InodeKey& key, std::uint64_t linkCount, std::string_view path,
                            const LinkPlace& place) {
    auto [found, isNew] = candidates_.try_emplace(key);
    Candidate& candidate = found->second;
    if (isNew) {
        candidate.path.assign(path);
        candidate.place = place;
        candidate.linkCount = linkCount;
        candidate.linksLeft = linkCount;
    } else if (comesFirstInNameOrder(path, candidate.path)) {
        candidate.path.assign(path);
        candidate.place = place;
    }
    if (forgets_ && candidate.linksLeft > 0 && --candidate.linksLeft == 0) {
        settle_(key, candidate.linkCount, candidate.place);
        candidates_.erase(found);
    }
}

void LinkedFileOwners::settleAll() {
    for (const auto& [key, candidate] : candidates_) settle_(key, candidate.linkCount, candidate.place);
    candidates_.clear();
}

}  // namespace ferrow_du
