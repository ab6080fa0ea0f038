// GNU find as the oracle of what a search selects: runs find on a fixture
// tree and reads what it printed and what it complained about. POSIX only.
#ifndef FERROW_TESTS_FIND_ORACLE_H
#define FERROW_TESTS_FIND_ORACLE_H

#include <ferrow/search_options.h>

#include <string>
#include <vector>

namespace ferrow::testing {

struct FindOutput {
    std::vector<std::string> lines;   // what find printed, one line each
    std::vector<std::string> errors;  // what it wrote to stderr, one line each
    int status = -1;
};

// The letter of find's %y for `kind` ('f', 'd', 'l', 'p', 's', 'b', 'c').
char findTypeLetter(EntryKind kind);

// Runs `find` with `arguments`, each passed as one word (no shell). Fails the
// calling test when find cannot be run.
FindOutput runFind(const std::vector<std::string>& arguments);

}  // namespace ferrow::testing

#endif  // FERROW_TESTS_FIND_ORACLE_H
