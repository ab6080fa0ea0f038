// Helpers for the tests of the C interface: a fixture tree of its own for
// each search, what find lists in it, and a handle that frees itself.
#ifndef FERROW_TESTS_C_API_HOSTING_H
#define FERROW_TESTS_C_API_HOSTING_H

#include <ferrow/ferrow_c.h>

#include <set>
#include <string>
#include <vector>

#include "fixture_tree.h"

namespace ferrow::testing {

// Fills `tree` with a few levels of directories and files whose shape
// depends on `seed`, with one directory named "skip" holding files.
void fillCApiTree(FixtureTree& tree, int seed);

// The non-directory entries find lists below `root`; with `prunedName`, not
// below a directory of that name.
std::set<std::string> findFiles(const std::string& root, const std::string& prunedName = std::string());

// The paths of `entries` as strings.
std::string pathOf(const ferrow_entry& entry);

// Options with `workers` workers and `inFlight` directories in flight.
ferrow_options optionsWith(unsigned workers, unsigned inFlight = 0);

// Sets `options` and the one root `root` on `search`; false when either
// is refused.
bool setUpSearch(ferrow_search* search, const ferrow_options& options, const std::string& root);

// A search freed at the end of its scope.
class CSearch {
public:
    CSearch();
    ~CSearch();
    CSearch(const CSearch&) = delete;
    CSearch& operator=(const CSearch&) = delete;
    ferrow_search* get() const { return search_; }
    // Gives up the handle, for a test that frees it itself.
    ferrow_search* release();

private:
    ferrow_search* search_ = nullptr;
};

}  // namespace ferrow::testing

#endif  // FERROW_TESTS_C_API_HOSTING_H
