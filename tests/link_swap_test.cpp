// No escape through a swapped link: while searches run, another thread swaps
// a directory of the tree with a link to a directory outside it
// (renameat2 with RENAME_EXCHANGE), over and over. The outside directory has
// the same shape as the inside one, but its files are marked, so a search
// that ever follows the link delivers a marked name. A tiny walker that opens
// full paths, as a naive search would, runs through the same harness and must
// be caught, so the test is known to bite. The same swaps with a FIFO show
// that a search never opens what it takes for a directory without checking.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "hostile_fixtures.h"
#include "search_runner.h"

namespace ferrow::testing {
namespace {

constexpr char kOutsideMark[] = "OUTSIDE";
constexpr int kSubdirectories = 16;
constexpr long kSwapsWanted = 100'000;

// A search of `root`: the names of every file it delivered.
using Walker = std::function<std::vector<std::string>(const std::string& root, int workers)>;

std::vector<std::string> librarySearch(const std::string& root, int workers) {
    std::vector<std::string> names;
    for (const FoundFile& file : searchTree(root, workers)) names.push_back(file.name);
    return names;
}

// What the library must not be: a walk that opens every directory by its full
// path and so follows a link in any component.
std::vector<std::string> naiveFullPathWalk(const std::string& root, int) {
    std::vector<std::string> names;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string directory = pending.back();
        pending.pop_back();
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
    long swaps = 0;
    long searches = 0;
    long escapes = 0;  // marked names delivered
    long descriptorsLeaked = 0;
};

// Runs `walker` over and over on 1, 2 and 16 workers while another thread
// exchanges a/mid and a/alias, until `swapsWanted` exchanges have been made
// during searches, or (with stopAtEscape) until the first escape.
SwapResult runSwapHarness(const Walker& walker, long swapsWanted, bool stopAtEscape,
                          Partner partner = Partner::linkOutside) {
    HostileTree inside;
    FixtureTree outside;
    buildSwapTrees(inside, outside, partner);
    const int parent = open(inside.path("a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(parent, 0);

    std::atomic<bool> searching{false};
    std::atomic<bool> finished{false};
    std::atomic<long> swaps{0};
    std::atomic<bool> swapFailed{false};
    std::thread swapper([&] {
        while (!finished.load()) {
            if (!searching.load()) {
                std::this_thread::yield();
                continue;
            }
            if (renameat2(parent, "mid", parent, "alias", RENAME_EXCHANGE) != 0) {
                swapFailed = true;
                return;
            }
            swaps.fetch_add(1);
        }
    });

    SwapResult result;
    const int descriptorsBefore = openDescriptorCount();
    const Watchdog watchdog("link swap searches", std::chrono::seconds(100));
    while (swaps.load() < swapsWanted && !swapFailed.load()) {
        const int workers = kWorkerCounts[result.searches % std::size(kWorkerCounts)];
        searching = true;
        const std::vector<std::string> names = walker(inside.root(), workers);
        searching = false;
        ++result.searches;
        for (const std::string& name : names)
            if (name.rfind(kOutsideMark, 0) == 0) ++result.escapes;
        if (stopAtEscape && result.escapes > 0) break;
    }
    finished = true;
    swapper.join();
    result.descriptorsLeaked = openDescriptorCount() - descriptorsBefore;
    close(parent);
    EXPECT_FALSE(swapFailed.load()) << "renameat2 with RENAME_EXCHANGE failed";
    result.swaps = swaps.load();
    return result;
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
        result = runSwapHarness(librarySearch, kSwapsWanted, false, GetParam().partner);
    }
    EXPECT_GE(result.swaps, kSwapsWanted);
    EXPECT_EQ(result.escapes, 0);
    EXPECT_EQ(result.descriptorsLeaked, 0);
    reportFigure(std::string("link_swap ") + GetParam().name, {{"swaps", result.swaps},
                                                               {"searches", result.searches},
                                                               {"escapes", result.escapes},
                                                               {"descriptors_leaked", result.descriptorsLeaked}});
}

INSTANTIATE_TEST_SUITE_P(Resolution, LinkSwapTest, ::testing::ValuesIn(kLibraryCases),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) { return info.param.name; });

TEST(LinkSwapHarness, CatchesAWalkThatOpensFullPaths) {
    const SwapResult result = runSwapHarness(naiveFullPathWalk, kSwapsWanted, true);
    EXPECT_GT(result.escapes, 0) << "the harness let a naive walk through; it would not catch an escape";
    reportFigure("link_swap naive_walk", {{"swaps", result.swaps},
                                          {"searches", result.searches},
                                          {"escapes", result.escapes},
                                          {"descriptors_leaked", result.descriptorsLeaked}});
}

}  // namespace
}  // namespace ferrow::testing
