// du's --exclude patterns: a pattern leaves out an entry when it matches the
// entry's whole path, as the walk spells it, or any tail of the path that
// begins after a separator; '*' and '?' match a separator too, as du
// matches them (fnmatch without its flags for paths). So "*.o" leaves out
// every object file, "build/tmp" a tmp directory inside any build
// directory, and "/srv/cache" that one path.
#ifndef FERROW_DU_TALLY_PATH_PATTERNS_H
#define FERROW_DU_TALLY_PATH_PATTERNS_H

#include <string>
#include <string_view>
#include <vector>

#include "common/system/name_encoding.h"

namespace ferrow_du {

// Whether any of `patterns` leaves out `path`.
bool pathExcluded(const std::vector<std::string>& patterns, std::string_view path,
                  const ferrow_tools::NameEncoding& encoding);

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_PATH_PATTERNS_H
