/*
 * Gives tests of the C interface a tree to search, an independent listing of it, and a handle that
 * frees itself. A test fills a fixture tree, sets options and the root on a handle, runs it, and
 * compares the paths it gathered through pathOf with what find prints for the same root.
 */
#include "c_api_hosting.h"

#include <gtest/gtest.h>

#include "find_oracle.h"

namespace ferrow::testing {

// With seed 3 there are 2 + 3 % 3 = 2 branches of 8 + 3 * 5 = 23 files each, and with the last
// three files 49 in all.
void fillCApiTree(FixtureTree& tree, int seed) {
    const int branches = 2 + seed % 3;
    for (int top = 0; top < branches; ++top) {
        const std::string level = "d" + std::to_string(top);
        for (int file = 0; file < 5 + seed; ++file) tree.addFile(level + "/f" + std::to_string(file) + ".txt", "x");
        for (int inner = 0; inner < 3; ++inner) {
            const std::string below = level + "/e" + std::to_string(inner);
            for (int file = 0; file < 4; ++file) tree.addFile(below + "/g" + std::to_string(file) + ".dat");
            tree.addFile(below + "/deep/h.bin", "hh");
        }
    }
    tree.addFile("top.txt");
    tree.addFile("skip/inside.txt");
    tree.addFile("d0/skip/inside.dat");
}

std::set<std::string> findFiles(const std::string& root, const std::string& prunedName) {
    std::vector<std::string> arguments{root, "-mindepth", "1"};
    // The -print stands to the right of -o, so whatever bears the pruned name is neither printed
    // nor entered.
    if (!prunedName.empty()) arguments.insert(arguments.end(), {"-name", prunedName, "-prune", "-o"});
    arguments.insert(arguments.end(), {"!", "-type", "d", "-print"});
    const FindOutput found = runFind(arguments);
    EXPECT_EQ(found.status, 0);
    return std::set<std::string>(found.lines.begin(), found.lines.end());
}

std::string pathOf(const ferrow_entry& entry) {
    return std::string(entry.path, static_cast<std::size_t>(entry.path_length));
}

ferrow_options optionsWith(unsigned workers, unsigned inFlight) {
    ferrow_options options;
    ferrow_options_init(&options, FERROW_OPTIONS_VERSION);
    options.workers = workers;
    options.directories_in_flight = inFlight;
    return options;
}

bool setUpSearch(ferrow_search* search, const ferrow_options& options, const std::string& root) {
    return ferrow_search_set_options(search, &options) == FERROW_OK &&
           ferrow_search_add_root(search, root.data(), static_cast<std::int64_t>(root.size())) == FERROW_OK;
}

CSearch::CSearch() { EXPECT_EQ(ferrow_search_new(&search_), FERROW_OK); }

// Freeing null gives FERROW_OK, so a handle already released passes here too.
CSearch::~CSearch() { EXPECT_EQ(ferrow_search_free(search_), FERROW_OK); }

ferrow_search* CSearch::release() {
    ferrow_search* search = search_;
    search_ = nullptr;
    return search;
}

}  // namespace ferrow::testing
