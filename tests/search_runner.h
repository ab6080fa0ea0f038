// Runs a whole search through the exported functions, as a host would, and
// collects what it delivered.
#ifndef FERROW_TESTS_SEARCH_RUNNER_H
#define FERROW_TESTS_SEARCH_RUNNER_H

#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run/test_seam.h"

namespace ferrow::testing {

// A tag that lets every listed file through.
FileTag everyFileTag();

// Searches `root` on `workers` threads with `tag` (and `preFilter`, if any)
// and returns the delivered records in the order they arrived.
std::vector<FoundFile> searchTree(const std::string& root, int workers, const FileTag& tag = everyFileTag(),
                                  boost::function<int(FoundFile&)> preFilter = {});

// The same search without a call to FileSearch_SetFileTag: whatever tag is in
// force (none at all, or the one an earlier search set) decides.
std::vector<FoundFile> searchTreeWithCurrentTag(const std::string& root, int workers,
                                                boost::function<int(FoundFile&)> preFilter = {});

// The fullPath of every record, as a sorted set; a path delivered twice is
// reported by duplicatePaths.
std::multiset<std::string> fullPaths(const std::vector<FoundFile>& found);
std::vector<std::string> duplicatePaths(const std::vector<FoundFile>& found);

// What a search with options delivered through the entry callback, with the
// failures its error callback heard.
struct Delivery {
    FoundFile record;
    EntryInfo info;
};

struct OptionsSearch {
    std::vector<Delivery> deliveries;  // in the order they arrived
    std::vector<SearchError> errors;

    std::set<std::string> paths() const;
    std::map<std::string, EntryKind> kinds() const;
};

// Searches `root` with the options `configure` sets, through the entry and
// error callbacks; every option is back to its default afterwards, however
// the search ends.
OptionsSearch searchWithOptions(const std::string& root, int workers, const std::function<void()>& configure,
                                const FileTag& tag = everyFileTag());

// The worker counts every multi-threaded behaviour is tested at.
inline constexpr int kWorkerCounts[] = {1, 2, 16};

// Change one part of the test seam, keeping the rest as installed.
inline void useThreadCreator(ThreadCreator creator) {
    TestSeam seam = installedTestSeam();
    seam.createThread = creator;
    installTestSeam(seam);
}
inline void useSlowOpenThreshold(std::int64_t nanoseconds) {
    TestSeam seam = installedTestSeam();
    seam.slowOpenNanoseconds = nanoseconds;
    installTestSeam(seam);
}
inline void useListingFault(platform::ListingFaultHook hook) {
    TestSeam seam = installedTestSeam();
    seam.listingFault = hook;
    installTestSeam(seam);
}
inline void useDeviceReads(std::int64_t (*counter)()) {
    TestSeam seam = installedTestSeam();
    seam.deviceBytesRead = counter;
    installTestSeam(seam);
}

// Asks every search in its lifetime for `directories` directories in flight
// (FileSearch_SetDirectoriesInFlight), and for none beyond the workers after.
// The in-flight workers never rest, as on a cold cache, so that every one of
// them takes directories even from a tree the page cache holds.
class DirectoriesInFlightScope {
public:
    explicit DirectoriesInFlightScope(int directories) {
        FileSearch_SetDirectoriesInFlight(directories);
        useSlowOpenThreshold(0);
    }
    ~DirectoriesInFlightScope() {
        FileSearch_SetDirectoriesInFlight(0);
        useSlowOpenThreshold(-1);
    }
    DirectoriesInFlightScope(const DirectoriesInFlightScope&) = delete;
    DirectoriesInFlightScope& operator=(const DirectoriesInFlightScope&) = delete;
};

}  // namespace ferrow::testing

#endif  // FERROW_TESTS_SEARCH_RUNNER_H
