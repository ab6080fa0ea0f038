// Delivery order when workers contend for the delivery lock. A worker that
// finds the lock taken queues its files and goes on listing; it must still
// hand a directory's files to the host before any file below a subdirectory
// that the listing reports after them, as if it had waited for the lock.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixture_tree.h"
#include "platform/listing.h"
#include "search_runner.h"
#include "shared/search_state.h"

namespace ferrow::testing {
namespace {

struct ListedEntry {
    std::string path;
    bool isDirectory;
};

// Every directory below `directory` (itself included) with its entries in the
// order the system lists them, as the search sees them.
void readListings(const std::string& directory, std::map<std::string, std::vector<ListedEntry>>& listings) {
    std::vector<ListedEntry>& entries = listings[directory];
    DIR* stream = opendir(directory.c_str());
    ASSERT_NE(stream, nullptr) << directory;
    while (const dirent* entry = readdir(stream)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = directory + kSeparator + entry->d_name;
        struct stat details;
        ASSERT_EQ(stat(path.c_str(), &details), 0) << path;
        entries.push_back({path, S_ISDIR(details.st_mode)});
    }
    closedir(stream);
    for (const ListedEntry& entry : std::vector<ListedEntry>(entries))
        if (entry.isDirectory) readListings(entry.path, listings);
}

TEST(DeliveryOrder, FilesListedBeforeASubdirectoryArriveBeforeAnyFileBelowIt) {
    FixtureTree tree;
    for (int top = 0; top < 8; ++top) {
        const std::string directory = "d" + std::to_string(top);
        for (int i = 0; i < 24; ++i) {
            tree.addFile(directory + "/f" + std::to_string(i));
            if (i % 8 == 0) {
                const std::string sub = directory + "/s" + std::to_string(i);
                for (int j = 0; j < 6; ++j) tree.addFile(sub + "/g" + std::to_string(j));
                tree.addFile(sub + "/deeper/h");
            }
        }
    }
    std::map<std::string, std::vector<ListedEntry>> listings;
    readListings(tree.root(), listings);

    // A pre-filter that holds the delivery lock a while makes the other
    // workers find it taken, so their files go through their queues.
    const auto slowPreFilter = [](FoundFile&) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        return 1;
    };
    // The most directories in flight run kMaxDirectoriesInFlight workers.
    // Breadth-first, the oldest pending directory is taken first.
    const struct {
        int workers;
        int directoriesInFlight;
        bool breadthFirst;
    } passes[] = {{2, 0, false}, {16, 0, false}, {16, kMaxDirectoriesInFlight, false},
                  {2, 0, true},  {16, 0, true},  {16, kMaxDirectoriesInFlight, true}};
    for (const auto& [workers, directoriesInFlight, breadthFirst] : passes) {
        const DirectoriesInFlightScope inFlight(directoriesInFlight);
        FileSearch_SetBreadthFirst(breadthFirst);
        for (int round = 0; round < 5; ++round) {
            const std::vector<FoundFile> found = searchTree(tree.root(), workers, everyFileTag(), slowPreFilter);
            std::map<std::string, std::size_t> arrival;
            for (std::size_t i = 0; i < found.size(); ++i) arrival[found[i].fullPath] = i;
            ASSERT_EQ(arrival.size(), found.size());

            for (const auto& [directory, entries] : listings) {
                std::size_t lastFileBefore = 0;
                bool anyFileBefore = false;
                for (const ListedEntry& entry : entries) {
                    if (!entry.isDirectory) {
                        ASSERT_EQ(arrival.count(entry.path), 1u) << entry.path;
                        lastFileBefore = std::max(lastFileBefore, arrival[entry.path]);
                        anyFileBefore = true;
                        continue;
                    }
                    if (!anyFileBefore) continue;
                    // Every file below the subdirectory comes later.
                    const std::string below = entry.path + kSeparator;
                    for (auto it = arrival.lower_bound(below); it != arrival.end() && it->first.rfind(below, 0) == 0;
                         ++it)
                        EXPECT_GT(it->second, lastFileBefore)
                            << it->first << " arrived before a file listed ahead of " << entry.path << ", " << workers
                            << " workers, " << directoriesInFlight << " in flight"
                            << (breadthFirst ? ", breadth-first" : "");
                }
            }
        }
    }
    FileSearch_SetBreadthFirst(false);
}

// Breadth-first, a worker keeps the subdirectories it finds; the interleaving
// where it would hand bfs/sub to a waiting worker in the middle of bfs/'s
// listing is forced: the directory filter holds the lister until the other
// worker waits for work, and each further file of bfs/ waits while bfs/sub
// is pending or being listed until bfs/sub/x has been delivered.
struct EarlyPushProbe {
    std::string listed;
    std::string subdirectory;
    std::string fileBelow;
    std::atomic<bool> fileBelowDelivered{false};
} probe;

bool keepOnceAWorkerWaits(const std::string& path, const std::string&, int) {
    if (path == probe.subdirectory)
        while (!searchState().traversal.workersWaiting()) std::this_thread::yield();
    return true;
}

int holdWhileTheSubdirectoryIsOut(platform::ListingCall call, const std::string& path) {
    if (call != platform::ListingCall::readDetails || path != probe.listed) return 0;
    const Traversal& stack = searchState().traversal;
    while (!probe.fileBelowDelivered && (stack.pendingCount() > 0 || stack.currentSearchPath() == probe.subdirectory))
        std::this_thread::yield();
    return 0;
}

TEST(DeliveryOrder, BreadthFirstDeliversADirectorysFilesBeforeAnyFileBelowIt) {
    FixtureTree tree;
    for (int i = 0; i < 2000; ++i) tree.addFile("bfs/f" + std::to_string(i));
    tree.addFile("bfs/sub/x");
    probe.listed = tree.path("bfs");
    probe.subdirectory = tree.path("bfs/sub");
    probe.fileBelow = tree.path("bfs/sub/x");
    const auto recordFileBelow = [](FoundFile& file) {
        if (file.fullPath == probe.fileBelow) probe.fileBelowDelivered = true;
        return 1;
    };
    // The forced interleaving at two workers, then unforced runs.
    const struct {
        int workers;
        bool forced;
        int rounds;
    } passes[] = {{2, true, 1}, {2, false, 20}, {16, false, 20}};
    FileSearch_SetBreadthFirst(true);
    for (const auto& pass : passes) {
        if (pass.forced) {
            FileSearch_SetDirectoryFilter(keepOnceAWorkerWaits);
            useListingFault(holdWhileTheSubdirectoryIsOut);
        }
        for (int round = 0; round < pass.rounds; ++round) {
            SCOPED_TRACE(std::to_string(pass.workers) + " workers" + (pass.forced ? ", forced" : "") + ", round " +
                         std::to_string(round));
            probe.fileBelowDelivered = false;
            const std::vector<FoundFile> found = searchTree(tree.root(), pass.workers, everyFileTag(), recordFileBelow);
            ASSERT_EQ(found.size(), 2001u);
            const std::string listedPrefix = probe.listed + kSeparator + "f";
            std::size_t lastFileOfBfs = 0, fileBelow = 0;
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (found[i].fullPath.rfind(listedPrefix, 0) == 0) lastFileOfBfs = i;
                if (found[i].fullPath == probe.fileBelow) fileBelow = i;
            }
            EXPECT_GT(fileBelow, lastFileOfBfs) << found[lastFileOfBfs].fullPath << " arrived after bfs/sub/x";
        }
        useListingFault(nullptr);
        FileSearch_SetDirectoryFilter({});
    }
    FileSearch_SetBreadthFirst(false);
}

}  // namespace
}  // namespace ferrow::testing
