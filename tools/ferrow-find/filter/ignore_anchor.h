// Moves a list of ignore rules (as a .gitignore holds them) from the
// directory its anchored patterns are written for to the directory that
// reads them. A pattern is anchored when it holds a '/' before its last
// character ("/build", "doc/*.txt"); the other patterns match a name at any
// depth and stay as they are. Comments, blank lines and the order of the
// rules are kept, so a later rule still takes precedence.
#ifndef FERROW_FIND_FILTER_IGNORE_ANCHOR_H
#define FERROW_FIND_FILTER_IGNORE_ANCHOR_H

#include <string>
#include <string_view>
#include <vector>

namespace ferrow_find {

// Read from the directory `namesBelowAnchor` leads down to ({"sub", "one"}
// for "sub/one"): each anchored pattern loses the components that match
// those names, and the alternatives a "**" among them allows become rules
// of their own. A pattern that cannot reach below that directory, or that
// ends at it or above it, is left out: the directory that reads the rules is
// searched, never tested.
std::string ignoreRulesReadBelowAnchor(std::string_view rules, const std::vector<std::string>& namesBelowAnchor);

// Read from a directory above the anchor, `namesDownToAnchor` leading from
// it down to the anchor: each anchored pattern gains those names in front,
// with the wildcards in them made literal.
std::string ignoreRulesReadAboveAnchor(std::string_view rules, const std::vector<std::string>& namesDownToAnchor);

// Read from a directory that is neither below nor above the anchor: no
// anchored pattern can match there, so only the unanchored ones are kept.
std::string ignoreRulesReadApartFromAnchor(std::string_view rules);

}  // namespace ferrow_find

#endif  // FERROW_FIND_FILTER_IGNORE_ANCHOR_H
