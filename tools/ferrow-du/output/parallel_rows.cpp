#include "output/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "output/row_walker.h"

namespace ferrow_du {
namespace {

// A part's rows are about this many entries: enough that handing a part to
// a thread costs little beside making it, few enough that the parts ahead
// of the writer hold little text.
constexpr std::uint64_t kPartEntries = 1024;

// Below this many entries one thread makes the rows sooner than threads can
// be started.
constexpr std::uint64_t kEntriesForThreads = 4 * kPartEntries;

// The parts each maker may be ahead of the writer. Parts take unequal
// times, and the writer waits on a slow one while the makers that are
// done wait for room: with two a maker, the writer waited for most of the
// making. Four hold about 4 MiB more text on the largest trees.
constexpr std::size_t kPartsAheadPerMaker = 4;

// One part of the rows in the order shown: the row of one large directory
// alone, or consecutive entries of one directory with all their rows below.
struct Part {
    const DirectoryUsage* parent = nullptr;  // null for the root's own row
    std::string parentPath;
    int depth = 0;  // of the entries
    // The row alone of the one directory in [begin, end).
    bool rowAlone = false;
    const RowItem* begin = nullptr;  // the entries, or the directory of the row alone
    const RowItem* end = nullptr;
};

// The texts of the parts, made by the makers while the writer is not far
// behind, and taken by the writer in order. A failure of a maker or of the
// writer (a failed allocation) ends the making and the writing, and is
// thrown once every thread has ended.
class PartTexts {
public:
    PartTexts(std::size_t parts, std::size_t ahead) : texts_(parts), made_(parts, false), ahead_(ahead) {}

    // The next part a maker is to make, once the writer is not far behind;
    // false when every part is taken.
    bool take(std::size_t& part) {
        std::unique_lock<std::mutex> hold(lock_);
        roomAhead_.wait(hold, [this] { return next_ >= texts_.size() || next_ < written_ + ahead_ || failure_; });
        if (next_ >= texts_.size() || failure_) return false;
        part = next_++;
        return true;
    }
    // `text` comes back empty, with the room of a text written before when
    // there is one.
    void made(std::size_t part, std::string& text) {
        std::lock_guard<std::mutex> hold(lock_);
        texts_[part].swap(text);
        made_[part] = true;
        if (part == written_) textMade_.notify_one();
        if (!spare_.empty()) {
            text.swap(spare_.back());
            spare_.pop_back();
        }
    }
    // The text of the next part in order, once made, in place of `text`,
    // whose room goes back to the makers; false after the last.
    bool takeNextText(std::string& text) {
        std::unique_lock<std::mutex> hold(lock_);
        if (text.capacity() > 0) {
            text.clear();
            spare_.push_back(std::move(text));
        }
        text.clear();
        if (written_ >= texts_.size()) return false;
        textMade_.wait(hold, [this] { return made_[written_] || failure_; });
        if (failure_) return false;
        text.swap(texts_[written_]);
        ++written_;
        roomAhead_.notify_one();
        return true;
    }

    void fail(std::exception_ptr failure) {
        std::lock_guard<std::mutex> hold(lock_);
        if (!failure_) failure_ = std::move(failure);
        roomAhead_.notify_all();
        textMade_.notify_all();
    }
    // Once every thread has ended.
    void throwFailure() {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::mutex lock_;
    std::condition_variable roomAhead_;  // the makers wait on it
    std::condition_variable textMade_;   // the writer waits on it
    std::vector<std::string> texts_;     // guarded by lock_
    std::vector<bool> made_;             // guarded by lock_
    std::vector<std::string> spare_;     // the room of texts written; guarded by lock_
    std::size_t next_ = 0;               // the next part to make; guarded by lock_
    std::size_t written_ = 0;            // the parts handed to the writer; guarded by lock_
    std::exception_ptr failure_;         // guarded by lock_
    const std::size_t ahead_;
};

// Runs `work` on the calling thread and up to `threads` - 1 more, and
// returns when all have ended; a failure on any of them is thrown here.
void runOnThreads(unsigned threads, const std::function<void()>& work) {
    std::mutex failureLock;
    std::exception_ptr failure;  // guarded by failureLock
    const auto guarded = [&] {
        try {
            work();
        } catch (...) {
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> started;
    try {
        while (started.size() + 1 < threads) started.emplace_back(guarded);
    } catch (const std::system_error&) {
        // Fewer threads do the same work.
    }
    guarded();
    for (std::thread& thread : started) thread.join();
    if (failure) std::rethrow_exception(failure);
}

// Cuts the tree into parts in the order shown. The directories it cuts are
// those with more rows than a part, whose entries it sorts first, on
// several threads (they are the sorting that no part does); the parts point
// into those sorted entries, which the cutter keeps.
class PartCutter {
public:
    PartCutter(const DirectoryUsage& root, const RowChoice& choice)
        : choice_(choice), walker_(root, choice, [](const Row&) {}), root_(root, choice.measure) {}

    void sortLargeDirectories(unsigned threads) {
        if (large(root_, 0)) findLarge(root_, 0);
        sorted_.resize(large_.size());
        std::atomic<std::size_t> next{0};
        runOnThreads(threads, [&] {
            for (std::size_t index; (index = next.fetch_add(1)) < large_.size();)
                sorted_[index] = walker_.inside(*large_[index]);
        });
        for (std::size_t index = 0; index < large_.size(); ++index) sortedOf_[large_[index]] = &sorted_[index];
    }

    void cut(const std::string& rootPath, std::vector<Part>& parts) {
        if (!large(root_, 0))
            parts.push_back(Part{nullptr, rootPath, 0, false, &root_, &root_ + 1});
        else
            cutDirectory(root_, nullptr, 0, rootPath, parts);
    }

private:
    // The rows an entry at `depth` may show, its own and those below it.
    std::uint64_t rowsOf(const RowItem& item, int depth) const {
        return item.isFile() || depth >= choice_.maxDepth ? 1 : 1 + item.directory->entries;
    }
    bool large(const RowItem& item, int depth) const { return rowsOf(item, depth) > kPartEntries; }

    void findLarge(const RowItem& item, int depth) {
        large_.push_back(item.directory);
        for (const DirectoryUsage* child : item.directory->children) {
            const RowItem entry(*child, choice_.measure);
            if (large(entry, depth + 1)) findLarge(entry, depth + 1);
        }
    }

    // A large directory: its own row, then its entries, consecutive small
    // ones together in parts, each large one cut in turn.
    void cutDirectory(const RowItem& item, const DirectoryUsage* parent, int depth, const std::string& path,
                      std::vector<Part>& parts) {
        parts.push_back(Part{parent, path, depth, true, &item, &item + 1});
        const DirectoryUsage& directory = *item.directory;
        const std::vector<RowItem>& items = *sortedOf_.at(&directory);
        const RowItem* groupStart = items.data();
        std::uint64_t groupRows = 0;
        const auto endGroup = [&](const RowItem* end) {
            if (end != groupStart) parts.push_back(Part{&directory, path, depth + 1, false, groupStart, end});
            groupStart = end;
            groupRows = 0;
        };
        for (const RowItem& entry : items) {
            if (large(entry, depth + 1)) {
                endGroup(&entry);
                std::string entryPath = path;
                appendPathName(entryPath, entry.name);
                cutDirectory(entry, &directory, depth + 1, entryPath, parts);
                groupStart = &entry + 1;
                continue;
            }
            groupRows += rowsOf(entry, depth + 1);
            if (groupRows >= kPartEntries) endGroup(&entry + 1);
        }
        endGroup(items.data() + items.size());
    }

    const RowChoice& choice_;
    const RowWalker walker_;  // sorts the entries of the directories cut
    const RowItem root_;
    std::vector<const DirectoryUsage*> large_;  // the directories cut, parents first
    std::vector<std::vector<RowItem>> sorted_;  // their entries in the order shown, in large_'s order
    std::unordered_map<const DirectoryUsage*, const std::vector<RowItem>*> sortedOf_;
};

void makePart(const Part& part, RowWalker& walker) {
    if (part.rowAlone)
        walker.rowOf(*part.begin, part.parent, part.parentPath);
    else if (part.parent == nullptr)
        walker.run(part.parentPath);  // the whole tree, small enough for one part
    else
        walker.rowsBelow(part.parentPath, *part.parent, part.depth, part.begin, part.end);
}

}  // namespace

void writeRowTexts(const DirectoryUsage& root, const std::string& rootPath, const RowChoice& choice,
                   const RowStyle& style, unsigned threads, const std::function<void(std::string& text)>& write) {
    std::string text;
    const auto writeInOneWalk = [&] {
        constexpr std::size_t kBatch = 1 << 16;
        const auto appendInBatches = [&](const Row& row) {
            appendRowText(text, row, style);
            if (text.size() >= kBatch) {
                write(text);
                text.clear();
            }
        };
        RowWalker(root, choice, appendInBatches).run(rootPath);
        if (!text.empty()) write(text);
    };
    if (choice.top || threads <= 1 || root.entries < kEntriesForThreads) return writeInOneWalk();

    const unsigned makers = std::min(threads, 16u);
    PartCutter cutter(root, choice);
    cutter.sortLargeDirectories(makers);
    std::vector<Part> parts;
    cutter.cut(rootPath, parts);
    PartTexts texts(parts.size(), kPartsAheadPerMaker * makers);
    const auto makeParts = [&parts, &texts, &root, &choice, &style] {
        try {
            std::string made;
            RowWalker partWalker(root, choice, [&made, &style](const Row& row) { appendRowText(made, row, style); });
            for (std::size_t part; texts.take(part);) {
                makePart(parts[part], partWalker);
                texts.made(part, made);
            }
        } catch (...) {
            texts.fail(std::current_exception());
        }
    };
    std::vector<std::thread> makerThreads;
    try {
        for (unsigned i = 0; i < makers; ++i) makerThreads.emplace_back(makeParts);
    } catch (const std::system_error&) {
        // The makers that did start make every part; with none, one walk.
        if (makerThreads.empty()) return writeInOneWalk();
    }
    try {
        while (texts.takeNextText(text))
            if (!text.empty()) write(text);
    } catch (...) {
        texts.fail(std::current_exception());
    }
    for (std::thread& thread : makerThreads) thread.join();
    texts.throwFailure();
}

}  // namespace ferrow_du
