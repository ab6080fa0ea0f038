// The command line of ferrow-find, read into one Options record. Parsing
// never prints and never exits: main decides what to do with the outcome.
#ifndef FERROW_FIND_COMMAND_LINE_H
#define FERROW_FIND_COMMAND_LINE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ferrow_find {

enum class OutputForm { paths, longListing, nulTerminated, jsonLines, count };

struct Options {
    bool rootGiven = false;
    std::string root;  // empty without ROOT: the current directory, relative paths

    // Name tags as the library's list: every --tags list and every tag made by
    // -e, --prefix and --contains, joined by spaces. Empty: no name test.
    std::string nameTags;

    // Full timestamp texts; empty when the option was not given.
    std::string modifiedAfter;
    std::string modifiedBefore;
    std::string createdAfter;
    std::string createdBefore;

    std::optional<std::uint32_t> minSize;
    std::optional<std::uint32_t> maxSize;

    int workers = 0;  // 0: one per processor, at most 16
    OutputForm outputForm = OutputForm::paths;
    bool quiet = false;
};

enum class Request { search, help, version };

struct ParseOutcome {
    Request request = Request::search;
    Options options;
    std::string error;  // set when the command line is refused
};

// `arguments` are the command-line words after the program's name.
ParseOutcome parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace ferrow_find

#endif  // FERROW_FIND_COMMAND_LINE_H
