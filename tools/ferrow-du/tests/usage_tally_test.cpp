// The tally's sums over a made-up tree fed in the orders several workers
// can deliver: a directory's own entry before or after its entries, deep
// directories before shallow ones, and one whose own entry never comes.
// Every order must give each directory the same totals and the same
// children, each child once.
#include "tally/usage_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace ferrow_du {
namespace {

const std::string kRoot = "/top";

struct Fed {
    std::string relative;  // below kRoot
    bool directory = false;
    std::uint64_t bytes = 0;
};

// A directory's subtree as the oracle sums it.
struct Expected {
    std::uint64_t bytes = 0, entries = 0, inodes = 0;
    std::vector<std::string> children;  // the relative paths, sorted
};

std::string parentOf(const std::string& relative) {
    const std::size_t cut = relative.rfind('/');
    return cut == std::string::npos ? std::string() : relative.substr(0, cut);
}

int depthOf(const std::string& relative) {
    return static_cast<int>(std::count(relative.begin(), relative.end(), '/')) + 1;
}

// The root's own inode: on the tally's device, taking 4096 bytes.
constexpr std::uint64_t kDevice = 1;
constexpr std::uint64_t kRootBytes = 4096;

// The oracle: every entry adds to each directory above it, "" the root,
// which starts from its own inode and size.
std::map<std::string, Expected> expectedOf(const std::vector<Fed>& tree) {
    std::map<std::string, Expected> expected;
    expected[""].inodes = 1;
    expected[""].bytes = kRootBytes;
    for (const Fed& fed : tree)
        if (fed.directory) expected[fed.relative];
    for (const Fed& fed : tree) {
        if (fed.directory) expected[parentOf(fed.relative)].children.push_back(fed.relative);
        for (std::string above = fed.relative;;) {
            if (above != fed.relative || fed.directory) {
                Expected& total = expected[above];
                total.bytes += fed.bytes;
                total.inodes += 1;
                if (above != fed.relative) total.entries += 1;
            }
            if (above.empty()) break;
            above = parentOf(above);
        }
    }
    for (auto& [path, total] : expected) std::sort(total.children.begin(), total.children.end());
    return expected;
}

void collect(const DirectoryUsage& directory, const std::string& relative, std::map<std::string, Expected>& found) {
    Expected& total = found[relative];
    total.bytes = directory.diskBytes;
    total.entries = directory.entries;
    total.inodes = directory.inodes;
    for (const DirectoryUsage* child : directory.children) {
        const std::string path = relative.empty() ? child->name : relative + "/" + child->name;
        total.children.push_back(path);
        collect(*child, path, found);
    }
    std::sort(total.children.begin(), total.children.end());
}

TallySettings settingsOf(bool live) {
    TallySettings settings;
    settings.live = live;
    return settings;
}

RootStatus directoryRoot() {
    RootStatus root;
    root.found = root.isDirectory = root.hasIdentity = true;
    root.device = kDevice;
    root.inode = 2;
    root.diskBytes = root.apparentBytes = kRootBytes;
    return root;
}

// A tally of kRoot; the tally reads the root and keeps the settings from
// its construction on, so both are made first.
struct TallyOfRoot {
    explicit TallyOfRoot(bool live) : settings(settingsOf(live)) {}
    const TallySettings settings;
    const RootStatus rootStatus = directoryRoot();
    LinkedInodes linkedInodes{true};
    UsageTally tally{kRoot, rootStatus, settings, linkedInodes};
};

void feed(UsageTally& tally, const std::vector<Fed>& order) {
    std::uint64_t inode = 100;
    for (const Fed& fed : order) {
        const std::string fullPath = kRoot + "/" + fed.relative;
        const std::size_t cut = fullPath.rfind('/') + 1;
        EntryView view;
        view.fullPath = fullPath;
        view.folder = std::string_view(fullPath).substr(0, cut);
        view.name = std::string_view(fullPath).substr(cut);
        view.size = static_cast<std::int64_t>(fed.bytes);
        view.info.kind = fed.directory ? EntryKind::directory : EntryKind::regularFile;
        view.info.depth = depthOf(fed.relative);
        view.info.details = kEntryIdentity | kEntryAllocated | kEntryLinkCount;
        view.info.device = kDevice;
        view.info.inode = ++inode;
        view.info.linkCount = 1;
        view.info.allocatedSize = fed.bytes;
        tally.add(view);
    }
}

std::map<std::string, Expected> tallied(const std::vector<Fed>& order, bool live) {
    TallyOfRoot made(live);
    feed(made.tally, order);
    std::map<std::string, Expected> found;
    collect(made.tally.sumTotals(), "", found);
    return found;
}

TEST(UsageTally, EveryDeliveryOrderSumsTheSameTree) {
    std::vector<Fed> tree;
    // Directories at depths 1 to 5, three files in five of them and one at
    // the top.
    for (const char* directory : {"a", "a/b", "a/b/c", "a/b/c/d", "a/b/c/d/e", "a/f", "g", "g/h"})
        tree.push_back({directory, true, 4096});
    std::uint64_t bytes = 1000;
    for (const char* folder : {"a", "a/b/c", "a/b/c/d/e", "a/f", "g/h"})
        for (int file = 0; file < 3; ++file)
            tree.push_back({std::string(folder) + "/file" + std::to_string(file), false, bytes += 512});
    tree.push_back({"top-file", false, 77});

    const std::map<std::string, Expected> expected = expectedOf(tree);

    std::mt19937 random(31);
    struct Order {
        const char* name;
        std::vector<Fed> entries;
    };
    std::vector<Fed> deepestFirst = tree;
    std::stable_sort(deepestFirst.begin(), deepestFirst.end(),
                     [](const Fed& x, const Fed& y) { return depthOf(x.relative) > depthOf(y.relative); });
    std::vector<Fed> reversed(tree.rbegin(), tree.rend());
    std::vector<Order> orders = {{"as listed", tree}, {"reversed", reversed}, {"deepest first", deepestFirst}};
    for (int shuffle = 0; shuffle < 4; ++shuffle) {
        std::vector<Fed> shuffled = tree;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        orders.push_back({"shuffled", shuffled});
    }
    for (const bool live : {false, true})
        for (const Order& order : orders) {
            SCOPED_TRACE(std::string(order.name) + (live ? ", live" : ""));
            const std::map<std::string, Expected> found = tallied(order.entries, live);
            ASSERT_EQ(found.size(), expected.size());
            for (const auto& [path, total] : expected) {
                SCOPED_TRACE("directory \"" + path + "\"");
                const auto at = found.find(path);
                ASSERT_NE(at, found.end());
                EXPECT_EQ(at->second.bytes, total.bytes);
                EXPECT_EQ(at->second.entries, total.entries);
                EXPECT_EQ(at->second.inodes, total.inodes);
                EXPECT_EQ(at->second.children, total.children);
            }
        }
}

TEST(UsageTally, ADirectoryWhoseOwnEntryNeverCameIsSummedUnderTheRoot) {
    // Only the entries inside "x/y" arrive, never "x" or "x/y" themselves.
    const std::vector<Fed> order = {{"x/y/one", false, 1000}, {"x/y/two", false, 3000}, {"z", false, 500}};
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "summed after the walk");
        TallyOfRoot made(live);
        feed(made.tally, order);
        const DirectoryUsage& root = made.tally.sumTotals();
        EXPECT_EQ(root.diskBytes, kRootBytes + 1000 + 3000 + 500);
        EXPECT_EQ(root.entries, 3u);
        ASSERT_EQ(root.children.size(), 1u);
        EXPECT_EQ(root.children[0]->diskBytes, 4000u);
        EXPECT_EQ(root.children[0]->parent, &root);
    }
}

}  // namespace
}  // namespace ferrow_du
