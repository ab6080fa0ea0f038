/*
 * Tries each pattern on the whole path, then on its tails, and stops at the first match.
 */
#include "tally/path_patterns.h"

#include "common/filter/glob_pattern.h"
#include "tally/usage_tally.h"

namespace ferrow_du {

bool pathExcluded(const std::vector<std::string>& patterns, std::string_view path,
                  const ferrow_tools::NameEncoding& encoding) {
    for (const std::string& pattern : patterns) {
        if (ferrow_tools::globMatches(pattern, path, false, encoding)) return true;
        // In "a//b" only "b" is tried as a tail; a separator at the end starts none.
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            if (path[i] == kSeparator && path[i + 1] != kSeparator &&
                ferrow_tools::globMatches(pattern, path.substr(i + 1), false, encoding))
                return true;
    }
    return false;
}

}  // namespace ferrow_du
