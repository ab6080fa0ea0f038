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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fixture_tree.h"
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

}  // namespace
}  // namespace ferrow::testing
#endif  // _WIN32
