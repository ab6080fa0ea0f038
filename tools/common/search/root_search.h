// One search of one ROOT through the library's exported functions, as both
// tools run it: the library's state set afresh, directories read
// breadth-first, and what the callbacks throw turned into a failure text.
// A tool fills a RootSearch with what its user asked and its callbacks; the
// order of the calls lives here once.
#ifndef FERROW_TOOLS_SEARCH_ROOT_SEARCH_H
#define FERROW_TOOLS_SEARCH_ROOT_SEARCH_H

#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <functional>
#include <string>

namespace ferrow_tools {

struct RootSearch {
    // As the user asked (-j); 0: one per processor, and, left to choose,
    // many directories read at once.
    int workers = 0;
    EntryKindMask kinds = 0;  // 0: the library's default
    bool hidden = false;
    bool oneFileSystem = false;
    bool followLinks = false;
    EntryDetailMask details = 0;

    DirectoryFilter descend;  // empty: every directory is entered
    // One of the two receives the entries: records, or views of them (with
    // the time texts only where `viewTimeTexts`).
    FoundEntryCallback deliver;
    EntryViewCallback view;
    bool viewTimeTexts = false;
    SearchErrorCallback tellError;
    FileTag tag;

    // The tool's own settings of the root (its ignore rules), made after the
    // shared ones; false, with `failure` set, ends before the search starts.
    std::function<bool(const std::string& root, std::string& failure)> configure;
};

// Searches `root` as `search` says, on the calling thread until the workers
// end. False when the search failed as a whole; `failure` then says why.
bool searchRoot(const std::string& root, const RootSearch& search, std::string& failure);

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_SEARCH_ROOT_SEARCH_H
