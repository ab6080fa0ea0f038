// The results of --sort: held as they are delivered, sorted once every
// search has ended, then handed on in that order. Not thread-safe: hold is
// called under the library's delivery lock, sort after the last search.
#ifndef FERROW_FIND_DELIVERY_SORTED_RESULTS_H
#define FERROW_FIND_DELIVERY_SORTED_RESULTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "config/options.h"
#include "output/result_record.h"

namespace ferrow_find {

class SortedResults {
public:
    void hold(ResultRecord&& record) { held_.push_back(std::move(record)); }

    // Sorts by `key` (ties by path, so the order never depends on the
    // threads), turned around with `reverse`, and keeps the first `limit`
    // (0: all). Names, paths and times compare byte by byte; the time texts
    // sort as the times do.
    std::vector<ResultRecord>& sort(SortKey key, bool reverse, std::uint64_t limit) {
        auto before = [key](const ResultRecord& a, const ResultRecord& b) {
            const FoundFile &x = a.file, &y = b.file;
            switch (key) {
                case SortKey::name:
                    if (x.name != y.name) return x.name < y.name;
                    break;
                case SortKey::size:
                    if (x.size != y.size) return x.size < y.size;
                    break;
                case SortKey::time:
                    if (x.lastWriteTime != y.lastWriteTime) return x.lastWriteTime < y.lastWriteTime;
                    break;
                case SortKey::path:
                case SortKey::none:
                    break;
            }
            return x.fullPath < y.fullPath;
        };
        std::sort(held_.begin(), held_.end(), before);
        if (reverse) std::reverse(held_.begin(), held_.end());
        if (limit > 0 && held_.size() > limit) held_.resize(static_cast<std::size_t>(limit));
        return held_;
    }

private:
    std::vector<ResultRecord> held_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_DELIVERY_SORTED_RESULTS_H
