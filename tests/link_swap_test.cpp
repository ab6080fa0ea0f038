// No escape through a swapped link: while searches run, a/mid, a directory
// of the tree, trades places with a/alias, a link to a directory outside it
// (renameat2 with RENAME_EXCHANGE, so one of the two is always the directory).
// The outside directory has the same shape as the inside one, but its files
// are marked, so a search that ever follows the link delivers a marked name.
// The exchange is made at the worst moment, in the gap between listing a
// directory and opening one found in it, each time a directory is about to
// be opened; for the library's searches, another thread also exchanges the
// two over and over, to land in every other gap. A tiny walker that opens
// full paths, as a naive search would, runs through the same harness and is
// caught in every walk, so the test is known to bite. The same exchanges
// with a FIFO show that a search never opens what it takes for a directory
// without checking.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include "hostile_fixtures.h"
#include "platform/listing.h"
#include "search_runner.h"

namespace ferrow::testing {
namespace {

constexpr char kOutsideMark[] = "OUTSIDE";
constexpr int kSubdirectories = 16;
constexpr long kSwapsWanted = 100'000;

// The exchange of a/mid and a/alias, made by whoever calls swap(): the
// walk itself just before it opens a directory, and the swapping thread.
// Thread-safe.
class Exchange {
public:
    explicit Exchange(const std::string& parentPath)
        : parent_(open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(parent_, 0) << parentPath;
    }
    ~Exchange() {
        if (parent_ >= 0) close(parent_);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Returns false when the system refused the exchange.
    bool swap() {
        if (renameat2(parent_, "mid", parent_, "alias", RENAME_EXCHANGE) != 0) {
            failedWith_ = errno;
            return false;
        }
        return true;
    }
    // The errno of a refused exchange, or 0.
    int failedWith() const { return failedWith_.load(); }

private:
    const int parent_;
    std::atomic<int> failedWith_{0};
};

// The library calls the listing fault hook just before it opens a directory,
// after the listing that found it: the gap a walk by full paths falls into.
// The hook is a plain function, so the exchange it makes lives here while a
// SwapBeforeEachOpen is in scope; the hook installed before (the component
// walk's refusal of the confined open) still answers every call.
std::atomic<Exchange*> exchangeBeforeOpen{nullptr};
std::atomic<long> swapsBeforeOpen{0};
std::atomic<platform::ListingFaultHook> hookUnderneath{nullptr};

int swapBeforeEachOpen(platform::ListingCall call, const std::string& path) {
    if (call == platform::ListingCall::openDirectory && exchangeBeforeOpen.load()->swap()) swapsBeforeOpen.fetch_add(1);
    const platform::ListingFaultHook underneath = hookUnderneath.load();
    return underneath ? underneath(call, path) : 0;
}

class SwapBeforeEachOpen {
public:
    explicit SwapBeforeEachOpen(Exchange& exchange) {
        exchangeBeforeOpen = &exchange;
        hookUnderneath = installedTestSeam().listingFault;
        useListingFault(swapBeforeEachOpen);
    }
    ~SwapBeforeEachOpen() {
        useListingFault(hookUnderneath.exchange(nullptr));
        exchangeBeforeOpen = nullptr;
    }
    SwapBeforeEachOpen(const SwapBeforeEachOpen&) = delete;
    SwapBeforeEachOpen& operator=(const SwapBeforeEachOpen&) = delete;
};

// A search of `root`: the names of every file it delivered. The library's
// searches exchange through the hook above.
using Walker = std::function<std::vector<std::string>(const std::string& root, int workers, Exchange& exchange)>;

std::vector<std::string> librarySearch(const std::string& root, int workers, Exchange&) {
    std::vector<std::string> names;
    for (const FoundFile& file : searchTree(root, workers)) names.push_back(file.name);
    return names;
}

// What the library must not be: a walk that opens every directory by its full
// path and so follows a link in any component. It makes the exchange itself
// before each open, so the directory it listed as a/mid (or a/alias) is the
// link by the time it opens that path: it escapes in every walk, on any
// machine, with no race to win.
std::vector<std::string> naiveFullPathWalk(const std::string& root, int, Exchange& exchange) {
    std::vector<std::string> names;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string directory = pending.back();
        pending.pop_back();
        if (exchange.swap()) swapsBeforeOpen.fetch_add(1);
        DIR* listing = opendir(directory.c_str());
        if (!listing) continue;
        while (const dirent* entry = readdir(listing)) {
            if (entry->d_name[0] == '.') continue;
            if (entry->d_type == DT_DIR)
                pending.push_back(directory + "/" + entry->d_name);
            else
                names.push_back(entry->d_name);
        }
        closedir(listing);
    }
    return names;
}

// What a/mid is swapped with.
enum class Partner { linkOutside, fifo };

// inside/a/mid is a directory with kSubdirectories subdirectories holding a
// file each; inside/a/alias is a link to `outside`, which has the same
// subdirectories with marked files, or a FIFO, which would block a search
// that opened it.
void buildSwapTrees(FixtureTree& inside, FixtureTree& outside, Partner partner) {
    for (int i = 0; i < kSubdirectories; ++i) {
        const std::string sub = "sub" + std::to_string(i);
        inside.addFile("a/mid/" + sub + "/inside" + std::to_string(i));
        inside.addFile("a/mid/" + sub + "/deeper/inside-deeper" + std::to_string(i));
        outside.addFile(sub + "/" + kOutsideMark + std::to_string(i));
        outside.addFile(sub + "/deeper/" + kOutsideMark + "-deeper" + std::to_string(i));
    }
    outside.addFile(std::string(kOutsideMark) + "-top");
    if (partner == Partner::linkOutside)
        inside.addLink("a/alias", outside.root());
    else
        ASSERT_EQ(mkfifo(inside.path("a/alias").c_str(), 0644), 0);
}

struct SwapResult {
    long swaps = 0;            // by the swapping thread, during searches
    long swapsBeforeOpen = 0;  // by the walk, in the gap before an open
    long searches = 0;
    long searchesEscaped = 0;
    long escapes = 0;  // marked names delivered
    long descriptorsLeaked = 0;
};

// Runs `walker` over and over on 1, 2 and 16 workers with an exchange before
// each open. With `threadSwapsWanted` above zero, another thread exchanges
// a/mid and a/alias during the searches too, until it has made that many
// exchanges; otherwise the walker runs `searchesWanted` times.
SwapResult runSwapHarness(const Walker& walker, long threadSwapsWanted, long searchesWanted,
                          Partner partner = Partner::linkOutside) {
    HostileTree inside;
    FixtureTree outside;
    buildSwapTrees(inside, outside, partner);
    Exchange exchange(inside.path("a"));
    swapsBeforeOpen = 0;

    std::atomic<bool> searching{false};
    std::atomic<bool> finished{false};
    std::atomic<long> swaps{0};
    std::thread swapper;
    if (threadSwapsWanted > 0) {
        swapper = std::thread([&] {
            while (!finished.load()) {
                if (!searching.load()) {
                    std::this_thread::yield();
                    continue;
                }
                if (!exchange.swap()) return;
                swaps.fetch_add(1);
            }
        });
    }

    SwapResult result;
    const int descriptorsBefore = openDescriptorCount();
    {
        const SwapBeforeEachOpen hook(exchange);
        const Watchdog watchdog("link swap searches", std::chrono::seconds(100));
        const auto wantMore = [&] {
            return threadSwapsWanted > 0 ? swaps.load() < threadSwapsWanted : result.searches < searchesWanted;
        };
        while (wantMore() && exchange.failedWith() == 0) {
            const int workers = kWorkerCounts[result.searches % std::size(kWorkerCounts)];
            searching = true;
            const std::vector<std::string> names = walker(inside.root(), workers, exchange);
            searching = false;
            ++result.searches;
            long escapes = 0;
            for (const std::string& name : names)
                if (name.rfind(kOutsideMark, 0) == 0) ++escapes;
            result.escapes += escapes;
            if (escapes > 0) ++result.searchesEscaped;
        }
    }
    finished = true;
    if (swapper.joinable()) swapper.join();
    result.descriptorsLeaked = openDescriptorCount() - descriptorsBefore;
    EXPECT_EQ(exchange.failedWith(), 0) << "renameat2 with RENAME_EXCHANGE failed: "
                                        << std::strerror(exchange.failedWith());
    result.swaps = swaps.load();
    result.swapsBeforeOpen = swapsBeforeOpen.load();
    return result;
}

void reportSwapFigures(const std::string& name, const SwapResult& result) {
    reportFigure("link_swap " + name, {{"swaps", result.swaps},
                                       {"swaps_before_open", result.swapsBeforeOpen},
                                       {"searches", result.searches},
                                       {"escapes", result.escapes},
                                       {"descriptors_leaked", result.descriptorsLeaked}});
}

struct LibraryCase {
    const char* name;
    bool componentWalk;
    Partner partner;
    int directoriesInFlight = 0;
} const kLibraryCases[] = {
    {"confined_open", false, Partner::linkOutside},
    {"component_walk", true, Partner::linkOutside},
    {"fifo_confined_open", false, Partner::fifo},
    {"fifo_component_walk", true, Partner::fifo},
    {"confined_open_in_flight", false, Partner::linkOutside, kMaxDirectoriesInFlight},
    {"component_walk_in_flight", true, Partner::linkOutside, kMaxDirectoriesInFlight},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LibraryCase& value, std::ostream* out) { *out << value.name; }

class LinkSwapTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LinkSwapTest, NoFileOutsideTheRootIsEverDelivered) {
    SwapResult result;
    {
        const ComponentWalkScope walk(GetParam().componentWalk);
        const DirectoriesInFlightScope inFlight(GetParam().directoriesInFlight);
        result = runSwapHarness(librarySearch, kSwapsWanted, 0, GetParam().partner);
    }
    EXPECT_GE(result.swaps, kSwapsWanted);
    EXPECT_GE(result.swapsBeforeOpen, result.searches) << "every search opens the root at least";
    EXPECT_EQ(result.escapes, 0);
    EXPECT_EQ(result.descriptorsLeaked, 0);
    reportSwapFigures(GetParam().name, result);
}

INSTANTIATE_TEST_SUITE_P(Resolution, LinkSwapTest, ::testing::ValuesIn(kLibraryCases),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) { return info.param.name; });

TEST(LinkSwapHarness, CatchesAWalkThatOpensFullPathsInEveryWalk) {
    constexpr long kWalks = 3;
    const SwapResult result = runSwapHarness(naiveFullPathWalk, 0, kWalks);
    EXPECT_EQ(result.searches, kWalks);
    EXPECT_EQ(result.searchesEscaped, kWalks) << "the harness let a naive walk through; it would not catch an escape";
    reportSwapFigures("naive_walk", result);
}

}  // namespace
}  // namespace ferrow::testing
