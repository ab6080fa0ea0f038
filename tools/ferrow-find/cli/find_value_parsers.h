// Parsers for the values of ferrow-find's own options, beside the shared
// ones of common/cli/value_parsers.h. Each returns false and fills `reason`
// (a phrase that completes "--option VALUE: ...") when the value is refused.
#ifndef FERROW_FIND_CLI_FIND_VALUE_PARSERS_H
#define FERROW_FIND_CLI_FIND_VALUE_PARSERS_H

#include <string>

#include "config/options.h"

namespace ferrow_find {

// --perm: MODE, -MODE or /MODE, each MODE in octal or chmod's symbols.
bool parsePermission(const std::string& value, PermissionTest& test, std::string& reason);

// --sort: name, path, size or time.
bool parseSortKey(const std::string& value, SortKey& key, std::string& reason);

// The text of one name tag made by -e/--prefix/--contains: not empty and free
// of spaces, which separate tags in the library's tag list. An extension
// (`isExtension`) holds no comma either: "-e txt,c" means two extensions,
// which the tag would never match.
bool checkTagText(const std::string& value, bool isExtension, std::string& reason);

// A --tags list: every space-separated piece must be a tag that can match
// (".x", "#x" or "@x", no comma in a ".x"), and there must be at least one.
bool checkTagList(const std::string& value, std::string& reason);

}  // namespace ferrow_find

#endif  // FERROW_FIND_CLI_FIND_VALUE_PARSERS_H
