// The rows made on several threads are byte for byte those one walk makes,
// on a tree large enough to be cut into many parts: directories larger than
// a part at several depths, many small ones, files among them, sizes that
// tie (so that names break the ties), under each order and limit.
#include "output/parallel_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace ferrow_du {
namespace {

// A summed tree of about 60,000 entries: the root holds three large
// directories (one of them with a large subdirectory two levels down), 200
// small ones and some files; file sizes repeat every few files.
class LargeTree {
public:
    LargeTree() {
        root.name = "top";
        for (int i = 0; i < 3; ++i) {
            DirectoryUsage& large = directory(root, "large" + std::to_string(i));
            addFiles(large, 9000 + 1000 * i, i);
            DirectoryUsage& middle = directory(large, "middle");
            addFiles(middle, 100, i);
            addFiles(directory(middle, "deep"), 6000, i + 1);
        }
        for (int i = 0; i < 200; ++i) addFiles(directory(root, "small" + std::to_string(i)), 40, i);
        addFiles(root, 3000, 7);
        sum(root);
    }

    DirectoryUsage root;

private:
    DirectoryUsage& directory(DirectoryUsage& parent, const std::string& name) {
        DirectoryUsage& made = directories_.emplace_back();
        made.name = name;
        made.parent = &parent;
        made.depth = parent.depth + 1;
        made.selfDiskBytes = 4096;
        made.directLatestWrite = 1000 + static_cast<std::int64_t>(directories_.size());
        parent.children.push_back(&made);
        return made;
    }
    void addFiles(DirectoryUsage& directory, int count, int seed) {
        for (int i = 0; i < count; ++i) {
            names_.push_back("f" + std::to_string((i * 7919 + seed) % 100000));
            FileUsage file;
            file.name = names_.back();
            file.diskBytes = 4096 * static_cast<std::uint64_t>(1 + (i + seed) % 5);
            file.apparentBytes = static_cast<std::uint64_t>(i + seed);
            file.lastWriteSeconds = (i * 31 + seed) % 977;
            file.counted = i % 97 != 0;  // some counted under another link: no row
            file.notRegular = i % 13 == 0;
            store_.add(directory.files, file);
            if (file.counted) {
                directory.filesDiskBytes += file.diskBytes;
                directory.filesApparentBytes += file.apparentBytes;
                directory.directLatestWrite = std::max(directory.directLatestWrite, file.lastWriteSeconds);
                ++directory.directInodes;
            }
            ++directory.directEntries;
        }
    }
    static void sum(DirectoryUsage& directory) {
        directory.diskBytes = directory.selfDiskBytes + directory.filesDiskBytes;
        directory.apparentBytes = directory.selfApparentBytes + directory.filesApparentBytes;
        directory.entries = directory.directEntries + directory.children.size();
        directory.inodes = directory.directInodes + 1;
        directory.latestWrite = directory.directLatestWrite;
        for (DirectoryUsage* child : directory.children) {
            sum(*child);
            directory.diskBytes += child->diskBytes;
            directory.apparentBytes += child->apparentBytes;
            directory.entries += child->entries;
            directory.inodes += child->inodes;
            directory.latestWrite = std::max(directory.latestWrite, child->latestWrite);
        }
    }

    FileStore store_;
    std::deque<DirectoryUsage> directories_;
    std::deque<std::string> names_;
};

// "" when the texts are the same, else the first row where they differ, as
// each has it (a whole text is too large for a failure's message).
std::string firstDifference(const std::string& got, const std::string& wanted) {
    if (got == wanted) return "";
    std::size_t at = 0;
    while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
    const std::size_t rowStart = got.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = rowStart == std::string::npos ? 0 : rowStart + 1;
    const auto rowAt = [from](const std::string& text) { return text.substr(from, text.find('\n', from) - from); };
    return "row " + std::to_string(std::count(wanted.begin(), wanted.begin() + from, '\n') + 1) + ": got \"" +
           rowAt(got) + "\", one walk wrote \"" + rowAt(wanted) + "\"";
}

std::string rowsOn(unsigned threads, const DirectoryUsage& root, const RowChoice& choice, const RowStyle& style) {
    std::string all;
    writeRowTexts(root, "top", choice, style, threads, [&all](std::string& text) { all += text; });
    return all;
}

TEST(ParallelRows, ManyThreadsWriteWhatOneWalkWrites) {
    const LargeTree tree;
    struct Case {
        const char* what;
        int maxDepth;
        bool files;
        RowOrder order;
        bool reverse;
        bool apparent;
    };
    const Case cases[] = {
        {"every entry by size", 100, true, RowOrder::size, false, false},
        {"every entry smallest first", 100, true, RowOrder::size, true, false},
        {"every entry by apparent size", 100, true, RowOrder::size, false, true},
        {"every entry by name", 100, true, RowOrder::name, false, false},
        {"every entry by name reversed", 100, true, RowOrder::name, true, false},
        {"every entry by time", 100, true, RowOrder::time, false, false},
        {"every entry by entries", 100, true, RowOrder::entries, false, false},
        {"directories alone", 100, false, RowOrder::size, false, false},
        {"two levels of files", 2, true, RowOrder::size, false, false},
        {"one level", 1, true, RowOrder::size, false, false},
        {"the root alone", 0, true, RowOrder::size, false, false},
    };
    RowStyle style;
    style.unit = SizeUnit{SizeUnit::Kind::blocks, 1, ""};
    style.tabSeparated = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowChoice choice;
        choice.maxDepth = c.maxDepth;
        choice.files = c.files;
        choice.order = c.order;
        choice.reverse = c.reverse;
        choice.measure.apparentSize = c.apparent;
        const std::string oneWalk = rowsOn(1, tree.root, choice, style);
        ASSERT_FALSE(oneWalk.empty());
        for (unsigned threads : {2u, 16u})
            EXPECT_EQ(firstDifference(rowsOn(threads, tree.root, choice, style), oneWalk), "") << threads;
    }
    // Files alone, and a threshold: rows left out inside the parts.
    RowChoice filesOnly;
    filesOnly.maxDepth = 100;
    filesOnly.files = true;
    filesOnly.directories = false;
    filesOnly.threshold = 3 * 4096;
    EXPECT_EQ(firstDifference(rowsOn(16, tree.root, filesOnly, style), rowsOn(1, tree.root, filesOnly, style)), "");
    // The bar's share is of each row's parent, in every part.
    style.tabSeparated = false;
    style.showBar = true;
    RowChoice everything;
    everything.maxDepth = 100;
    everything.files = true;
    EXPECT_EQ(firstDifference(rowsOn(16, tree.root, everything, style), rowsOn(1, tree.root, everything, style)), "");
}

// A writer that fails (as a failed allocation would) ends the making: the
// failure comes out of writeRowTexts once the threads have ended, instead of
// ending the process or leaving the makers waiting.
TEST(ParallelRows, AFailedWriteComesOutOnceTheThreadsHaveEnded) {
    const LargeTree tree;
    RowChoice everything;
    everything.maxDepth = 100;
    everything.files = true;
    RowStyle style;
    style.tabSeparated = true;
    int writes = 0;
    const auto failOnThird = [&writes](std::string&) {
        if (++writes == 3) throw std::runtime_error("no room");
    };
    EXPECT_THROW(writeRowTexts(tree.root, "top", everything, style, 16, failOnThird), std::runtime_error);
    EXPECT_EQ(writes, 3);
}

}  // namespace
}  // namespace ferrow_du
