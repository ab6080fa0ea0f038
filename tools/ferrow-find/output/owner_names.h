// User and group names by ID, each looked up in the system's user database
// once and then remembered, since a tree holds few owners and many entries.
// Thread-safe.
#ifndef FERROW_FIND_OUTPUT_OWNER_NAMES_H
#define FERROW_FIND_OUTPUT_OWNER_NAMES_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "common/system/file_queries.h"

namespace ferrow_find {

class OwnerNames {
public:
    std::string user(std::uint32_t id) { return lookUp(users_, id, ferrow_tools::userName); }
    std::string group(std::uint32_t id) { return lookUp(groups_, id, ferrow_tools::groupName); }

private:
    std::string lookUp(std::map<std::uint32_t, std::string>& known, std::uint32_t id,
                       std::string (*query)(std::uint32_t)) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = known.find(id);
        if (found == known.end()) found = known.emplace(id, query(id)).first;
        return found->second;
    }

    std::mutex mutex_;
    std::map<std::uint32_t, std::string> users_;   // guarded by mutex_
    std::map<std::uint32_t, std::string> groups_;  // guarded by mutex_
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_OWNER_NAMES_H
