#include "search/found_file.h"

#include <utility>

#include "scan/search_worker.h"
#include "scan/timestamp_text.h"
#include "search/search_state.h"

namespace ferrow {

FoundFile makeFoundFile(const std::string& directoryPrefix, const platform::ListingEntry& entry) {
    FoundFile record;
    record.folder = directoryPrefix;
    record.name.assign(entry.name, entry.nameLength);
    record.fullPath.reserve(directoryPrefix.size() + entry.nameLength);
    record.fullPath.append(directoryPrefix).append(entry.name, entry.nameLength);
    record.size = static_cast<std::int64_t>((std::uint64_t{entry.sizeHigh} << 32) | entry.sizeLow);
    record.creationTime = formatFileTime(entry.creationTime);
    record.lastWriteTime = formatFileTime(entry.lastWriteTime);
    return record;
}

void deliverFoundFile(FoundFile& record) {
    SearchState& state = searchState();
    MutexGuard delivering(state.deliveryLock);
    try {
        if (state.preFilter) {
            const int result = state.preFilter(record);
            record.preFilterResult = result;
            if (result == 0) return;
        }
        // The worker never reads its record again, so the callback's own copy
        // is made by moving.
        state.foundFileCallback(std::move(record));
    } catch (...) {
        if (!state.callbackFailure) state.callbackFailure = std::current_exception();
        requestAbort();
    }
}

}  // namespace ferrow
