// No escape through a swapped link, on Windows: a directory of the tree is
// swapped for a directory link to a directory outside it at the worst
// moment, after its parent was listed and just before it is opened (the
// listing's fault hook, which the layer calls just before it opens a
// directory). The outside directory has the same shape as the inside one,
// but its files are marked, so a search that follows the link delivers a
// marked name. A tiny walker that opens full paths, as the listing did
// before it opened directories by handle, is attacked the same way and must
// escape every time, so the test is known to bite. Under Wine the link is
// one of the host's symbolic links, which Wine reports as a reparse point
// without a tag. Built everywhere; the cases exist only in Windows builds.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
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
std::vector<std::string> librarySearch(const std::string& root, int workers) {
    std::vector<std::string> names;
    for (const FoundFile& file : searchTree(root, workers)) names.push_back(file.name);
    return names;
}

// What the library must not be: a walk that opens every directory by its full
// path and so follows a link in any component swapped in after its parent
// was listed. `beforeOpening` is called with each directory's path just
// before the walk opens it.
std::vector<std::string> naiveFullPathWalk(const std::string& root,
                                           const std::function<void(const std::string&)>& beforeOpening) {
    std::vector<std::string> names;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string directory = pending.back();
        pending.pop_back();
        beforeOpening(directory);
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

bool anyMarked(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (name.find(kOutsideMark) != std::string::npos) return true;
    return false;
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

// The tree's "inside" and its link "link" trade places and back. The renames
// are the host's (mv -T renames a link itself, never what it points to;
// Wine's own rename would move the link's target); each returns once the
// host's change shows here, or false after ten seconds.
struct LinkSwap {
    std::string inside, aside, link;  // this side's paths
    std::string hostInside, hostAside, hostLink;

    explicit LinkSwap(const FixtureTree& tree)
        : inside(tree.path("inside")),
          aside(tree.path("aside")),
          link(tree.path("link")),
          hostInside(hostPathOf(inside)),
          hostAside(hostPathOf(aside)),
          hostLink(hostPathOf(link)) {}

    bool linkIn() const {
        return runHostCommand(
            "/bin/sh -c \"mv -T '" + hostInside + "' '" + hostAside + "' && mv -T '" + hostLink + "' '" + hostInside +
                "'\"",
            [this] { return isDirectoryLink(inside) && GetFileAttributesA(aside.c_str()) != INVALID_FILE_ATTRIBUTES; });
    }
    bool linkOut() const {
        return runHostCommand("/bin/sh -c \"mv -T '" + hostInside + "' '" + hostLink + "' && mv -T '" + hostAside +
                                  "' '" + hostInside + "'\"",
                              [this] {
                                  return isDirectoryLink(link) && !isDirectoryLink(inside) &&
                                         GetFileAttributesA(inside.c_str()) != INVALID_FILE_ATTRIBUTES;
                              });
    }
};

// The swap the library's hook makes: once per search, just before the
// search opens "inside".
struct InsideSwap {
    const LinkSwap* swap = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<bool> failed{false};
} insideSwap;

int swapBeforeOpeningInside(platform::ListingCall call, const std::string& path) {
    if (call == platform::ListingCall::openDirectory && path == insideSwap.swap->inside &&
        insideSwap.armed.exchange(false) && !insideSwap.swap->linkIn())
        insideSwap.failed = true;
    return 0;
}

// Searches of each worker count, each attacked once.
constexpr int kSwappedSearches = 30;
constexpr int kSwappedNaiveWalks = 3;

TEST(WindowsSwap, ADirectorySwappedForALinkIsNeverFollowedWineOnly) {
    FixtureTree tree, outside;
    addShape(tree, "inside", "in");
    addShape(outside, "shape", kOutsideMark);
    const std::string link = tree.path("link");
    LinkRemover remover{{link, tree.path("inside")}};
    ASSERT_NO_FATAL_FAILURE(makeDirectoryLink(link, outside.path("shape")));
    const LinkSwap swap(tree);
    ASSERT_FALSE(swap.hostInside.empty()) << "the host's renames need Wine";

    // The harness bites: the naive walk, attacked the same way, escapes every
    // time.
    for (int walk = 0; walk < kSwappedNaiveWalks; ++walk) {
        bool swapped = false;
        const std::vector<std::string> names = naiveFullPathWalk(tree.root(), [&](const std::string& directory) {
            if (directory == swap.inside && !swapped) swapped = swap.linkIn();
        });
        ASSERT_TRUE(swapped) << "walk " << walk << ": the swap was not made";
        ASSERT_TRUE(swap.linkOut()) << "walk " << walk << ": the swap was not undone";
        EXPECT_TRUE(anyMarked(names)) << "walk " << walk
                                      << ": the naive walk did not escape; the harness does not bite";
    }

    long escapes = 0, swaps = 0;
    insideSwap.swap = &swap;
    insideSwap.failed = false;
    platform::setListingFaultHook(swapBeforeOpeningInside);
    for (int search = 0; search < kSwappedSearches && !insideSwap.failed; ++search) {
        insideSwap.armed = true;
        const std::vector<std::string> names = librarySearch(tree.root(), kWorkerCounts[search % 3]);
        if (insideSwap.armed.exchange(false)) {
            ADD_FAILURE() << "search " << search << " never opened inside";
            break;
        }
        if (insideSwap.failed || !swap.linkOut()) {
            insideSwap.failed = true;
            break;
        }
        ++swaps;
        if (anyMarked(names)) ++escapes;
    }
    platform::setListingFaultHook(nullptr);
    EXPECT_FALSE(insideSwap.failed) << "a swap of the host's renames was not made or not undone";
    EXPECT_EQ(swaps, kSwappedSearches);
    EXPECT_EQ(escapes, 0) << "in " << swaps << " searches";
    std::printf("[figure] windows_swap inside_swaps=%ld inside_escapes=%ld\n", swaps, escapes);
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
