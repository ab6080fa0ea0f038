// No escape through a swapped link, on Windows: while searches run, another
// process swaps a directory of the tree with a directory link to a directory
// outside it (renames through a third name), over and over. The outside directory
// has the same shape as the inside one, but its files are marked, so a
// search that ever follows the link delivers a marked name. A tiny walker
// that opens full paths, as the listing did before it opened directories by
// handle, runs through the same harness and must be caught, so the test is
// known to bite. Under Wine the link is one of the host's symbolic links,
// which Wine reports as a reparse point without a tag. Built everywhere; the
// case exists only in Windows builds.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "platform/listing.h"
#include "search_runner.h"
#include "windows_fixtures.h"

#if defined(_WIN32)
namespace ferrow::testing {
namespace {

constexpr char kOutsideMark[] = "OUTSIDE";
constexpr int kSubdirectories = 32;

// A search of `root`: the names of every file it delivered.
using Walker = std::function<std::vector<std::string>(const std::string& root, int workers)>;

std::vector<std::string> librarySearch(const std::string& root, int workers) {
    std::vector<std::string> names;
    for (const FoundFile& file : searchTree(root, workers)) names.push_back(file.name);
    return names;
}

// What the library must not be: a walk that opens every directory by its full
// path and so follows a link in any component swapped in after its parent
// was listed.
std::vector<std::string> naiveFullPathWalk(const std::string& root, int) {
    std::vector<std::string> names;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string directory = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAA entry;
        const HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            if (entry.cFileName[0] == '.') continue;
            const DWORD attributes = entry.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                pending.push_back(directory + "\\" + entry.cFileName);
            else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(entry.cFileName);
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    return names;
}

// Fills `base` with kSubdirectories directories of one file each, the
// files' names carrying `mark`.
void addShape(FixtureTree& tree, const std::string& base, const std::string& mark) {
    for (int index = 0; index < kSubdirectories; ++index) {
        const std::string number = std::to_string(index);
        tree.addFile(base + "/sub" + number + "/" + mark + number + ".txt");
        tree.addFile(base + "/sub" + number + "/deeper/" + mark + "-deep" + number + ".txt");
    }
}

struct SwapOutcome {
    long searches = 0;
    long escapes = 0;  // searches that delivered a marked name
};

// Swaps `inside` of `tree` with its link `link` again and again, until the
// object goes out of scope. The renames are the host's (mv -T renames a link
// itself, never what it points to; Wine's own rename would move the link's
// target), run by a shell loop that stops when `control`'s stop file
// appears and then says so with a done file.
class Swapper {
public:
    Swapper(const FixtureTree& tree, const FixtureTree& control)
        : stopFile_(control.path("stop")), doneFile_(control.path("done")) {
        const std::string inside = hostPathOf(tree.path("inside")), aside = hostPathOf(tree.path("aside")),
                          link = hostPathOf(tree.path("link"));
        const std::string loop = "while [ ! -e '" + hostPathOf(stopFile_) + "' ]; do mv -T '" + inside + "' '" + aside +
                                 "' && mv -T '" + link + "' '" + inside + "' && mv -T '" + inside + "' '" + link +
                                 "'; mv -T '" + aside + "' '" + inside + "'; done; touch '" + hostPathOf(doneFile_) +
                                 "'";
        started_ = runHostCommand("/bin/sh -c \"" + loop + "\"", [] { return true; });
    }
    ~Swapper() {
        const HANDLE stop = CreateFileA(stopFile_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (stop != INVALID_HANDLE_VALUE) CloseHandle(stop);
        for (int attempt = 0; started_ && attempt < 1000; ++attempt) {
            if (GetFileAttributesA(doneFile_.c_str()) != INVALID_FILE_ATTRIBUTES) return;
            Sleep(10);
        }
        if (!started_) return;
        std::fprintf(stderr, "the swapping loop did not stop; stopping before the fixtures are removed\n");
        std::abort();
    }
    bool started() const { return started_; }

private:
    std::string stopFile_, doneFile_;
    bool started_ = false;
};

// Runs `walker` on the tree's root again and again for `duration` while the
// tree's "inside" is swapped with its link.
SwapOutcome runWithSwaps(const Walker& walker, const FixtureTree& tree, std::chrono::milliseconds duration) {
    FixtureTree control;
    const Swapper swapper(tree, control);
    EXPECT_TRUE(swapper.started());
    SwapOutcome outcome;
    const auto end = std::chrono::steady_clock::now() + duration;
    int round = 0;
    while (swapper.started() && std::chrono::steady_clock::now() < end) {
        const int workers = kWorkerCounts[round++ % 3];
        for (const std::string& name : walker(tree.root(), workers)) {
            if (name.find(kOutsideMark) != std::string::npos) {
                ++outcome.escapes;
                break;
            }
        }
        ++outcome.searches;
    }
    return outcome;
}

TEST(WindowsSwap, ADirectorySwappedForALinkIsNeverFollowed) {
    FixtureTree tree, outside;
    addShape(tree, "inside", "in");
    addShape(outside, "shape", kOutsideMark);
    const std::string link = tree.path("link");
    LinkRemover remover{{link, tree.path("inside")}};
    ASSERT_NO_FATAL_FAILURE(makeDirectoryLink(link, outside.path("shape")));

    // The harness bites: the naive walk escapes within its time.
    const SwapOutcome naive = runWithSwaps(naiveFullPathWalk, tree, std::chrono::seconds(4));
    EXPECT_GT(naive.escapes, 0) << "the naive walk never escaped in " << naive.searches
                                << " walks: the harness does not bite";

    const SwapOutcome library = runWithSwaps(librarySearch, tree, std::chrono::seconds(4));
    EXPECT_EQ(library.escapes, 0) << "in " << library.searches << " searches";
    std::printf("[figure] windows_swap naive_escapes=%ld naive_walks=%ld library_escapes=%ld library_searches=%ld\n",
                naive.escapes, naive.searches, library.escapes, library.searches);
}

// A swap above the listed directory. The tree holds A/B/mid0 and A/B/mid1;
// outside it, A2 holds only B, a link to outside/A/B. At the worst moment,
// after B was listed and just before a mid is opened (the listing's fault
// hook, which the layer calls just before it opens a directory), A is moved out of the tree to
// outside/A, A2 put in its place, and a marked file made in each mid, now
// outside: the path of mid leads through the link to the very directory that
// B's listing reported, with its identity, but outside the tree. After the
// search, everything goes back. Each of kAboveSwapScans searches is so
// attacked, at least as many as the Linux swap test runs. Directories are
// moved by Wine's own calls (the link moves inside A2, never by itself);
// runs under Wine, where links are the host's.
constexpr int kAboveSwapScans = 2000;
constexpr int kMids = 2;

struct AboveSwap {
    std::string treeA, outsideA, outsideA2, belowB;  // belowB: the host's path of A/B in the tree, and a separator
    std::atomic<bool> armed{false};
    std::mutex lock;  // held by the hook while it swaps
    bool failed = false;
} aboveSwap;

void moveDirectory(const std::string& from, const std::string& to) {
    if (!MoveFileExA(from.c_str(), to.c_str(), 0)) aboveSwap.failed = true;
}

// The tree's A for the one outside, and a marked file in each mid.
void swapAOut() {
    moveDirectory(aboveSwap.treeA, aboveSwap.outsideA);
    moveDirectory(aboveSwap.outsideA2, aboveSwap.treeA);
    for (int index = 0; index < kMids; ++index) {
        const std::string marked =
            aboveSwap.outsideA + "\\B\\mid" + std::to_string(index) + "\\" + kOutsideMark + ".txt";
        const HANDLE file = CreateFileA(marked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) aboveSwap.failed = true;
        CloseHandle(file);
    }
}

void swapABack() {
    for (int index = 0; index < kMids; ++index) {
        const std::string marked =
            aboveSwap.outsideA + "\\B\\mid" + std::to_string(index) + "\\" + kOutsideMark + ".txt";
        if (!DeleteFileA(marked.c_str())) aboveSwap.failed = true;
    }
    moveDirectory(aboveSwap.treeA, aboveSwap.outsideA2);
    moveDirectory(aboveSwap.outsideA, aboveSwap.treeA);
}

// Swaps once per search, before the first directory below B is opened;
// every other open below B waits until the swap is made, so none is opened
// before it and read after it.
int swapBeforeOpeningBelowB(platform::ListingCall call, const std::string& path) {
    if (call != platform::ListingCall::openDirectory || path.compare(0, aboveSwap.belowB.size(), aboveSwap.belowB) != 0)
        return 0;
    const std::lock_guard<std::mutex> guard(aboveSwap.lock);
    if (aboveSwap.armed.exchange(false)) swapAOut();
    return 0;
}

TEST(WindowsSwap, ADirectoryMovedOutThroughALinkAboveItIsNeverListedWineOnly) {
    FixtureTree tree, outside;
    for (int index = 0; index < kMids; ++index) {
        const std::string mid = "A/B/mid" + std::to_string(index);
        tree.addFile(mid + "/in" + std::to_string(index) + ".txt");
        tree.addFile(mid + "/deeper/in-deeper" + std::to_string(index) + ".txt");
    }
    aboveSwap.treeA = tree.path("A");
    aboveSwap.outsideA = outside.path("A");
    aboveSwap.outsideA2 = outside.path("A2");
    aboveSwap.belowB = tree.path("A") + "\\B\\";
    aboveSwap.failed = false;
    // The link is made while its target exists: A moved out once.
    moveDirectory(aboveSwap.treeA, aboveSwap.outsideA);
    ASSERT_TRUE(CreateDirectoryA(aboveSwap.outsideA2.c_str(), nullptr));
    const std::string link = aboveSwap.outsideA2 + "\\B";
    LinkRemover remover{{link, aboveSwap.treeA + "\\B"}};
    ASSERT_NO_FATAL_FAILURE(makeDirectoryLink(link, aboveSwap.outsideA + "\\B"));
    moveDirectory(aboveSwap.outsideA, aboveSwap.treeA);
    ASSERT_FALSE(aboveSwap.failed);

    long escapes = 0, swaps = 0;
    platform::setListingFaultHook(swapBeforeOpeningBelowB);
    for (int scan = 0; scan < kAboveSwapScans && !aboveSwap.failed; ++scan) {
        aboveSwap.armed = true;
        const std::vector<std::string> names = librarySearch(tree.root(), kWorkerCounts[scan % 3]);
        if (aboveSwap.armed.exchange(false)) {
            ADD_FAILURE() << "search " << scan << " opened nothing below B";
            break;
        }
        ++swaps;
        swapABack();
        for (const std::string& name : names)
            if (name.find(kOutsideMark) != std::string::npos) {
                ++escapes;
                break;
            }
    }
    platform::setListingFaultHook(nullptr);
    EXPECT_FALSE(aboveSwap.failed) << "a move of the swap failed";
    EXPECT_EQ(swaps, kAboveSwapScans);
    EXPECT_EQ(escapes, 0) << "in " << swaps << " searches";
    std::printf("[figure] windows_swap above_swaps=%ld above_escapes=%ld\n", swaps, escapes);
    // Out again, so that the link leads somewhere and is removed as one.
    moveDirectory(aboveSwap.treeA, aboveSwap.outsideA);
    moveDirectory(aboveSwap.outsideA2, aboveSwap.treeA);
}

}  // namespace
}  // namespace ferrow::testing
#endif  // _WIN32
