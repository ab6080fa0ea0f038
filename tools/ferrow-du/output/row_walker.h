// The walk of a summed tree that makes ferrow-du's rows (usage_rows.h): the
// entries of each directory in the chosen order, depth first, each row made
// with the path at hand in one buffer. A walker can also make the rows of a
// part of the tree alone, so that parts can be made on several threads
// (parallel_rows.h).
//
// Not thread-safe: one walker per thread; the tree is only read.
#ifndef FERROW_DU_OUTPUT_ROW_WALKER_H
#define FERROW_DU_OUTPUT_ROW_WALKER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/usage_rows.h"

namespace ferrow_du {

// A directory or a file among the candidates for rows, with what its row
// and its order need: small, since the entries of every directory that is
// cut into parts are held at once.
struct RowItem {
    const DirectoryUsage* directory = nullptr;  // null for a file
    std::string_view name;                      // a file's stays in the tally's store
    // The name's first eight bytes as a number that orders as they do, so
    // that most comparisons of names need not reach the names' bytes.
    std::uint64_t namePrefix = 0;
    std::uint64_t amount = 0;  // as measured for the rows
    std::int64_t latestWrite = 0;
    bool notRegular = false;

    RowItem() = default;
    RowItem(const DirectoryUsage& of, const Measure& measure)
        : directory(&of),
          name(of.name),
          namePrefix(prefixOf(name)),
          amount(measuredAmount(of, measure)),
          latestWrite(of.latestWrite) {}
    RowItem(const FileUsage& of, const Measure& measure)
        : name(of.name),
          namePrefix(prefixOf(name)),
          amount(measuredAmount(of, measure)),
          latestWrite(of.lastWriteSeconds),
          notRegular(of.notRegular) {}

    bool isFile() const { return directory == nullptr; }
    std::uint64_t entries() const { return isFile() ? 0 : directory->entries; }
    // Negative, zero or positive as the names compare, byte by byte.
    int compareName(const RowItem& other) const {
        if (namePrefix != other.namePrefix) return namePrefix < other.namePrefix ? -1 : 1;
        return name.compare(other.name);
    }

private:
    static std::uint64_t prefixOf(std::string_view name) {
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i)
            prefix = prefix << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
        return prefix;
    }
};

// Appends `name` to the directory path `path`, with a separator between
// unless the path is empty or ends in one.
void appendPathName(std::string& path, std::string_view name);

class RowWalker {
public:
    RowWalker(const DirectoryUsage& root, const RowChoice& choice, std::function<void(const Row&)> emit)
        : root_(root), choice_(choice), emit_(std::move(emit)) {}

    // Every row of the tree from `rootPath` down, in the order shown; with
    // a top count, the largest at the end.
    void run(const std::string& rootPath);

    // The entries inside `directory` that may show rows, in the order shown
    // (unsorted with a top count, which orders them itself).
    std::vector<RowItem> inside(const DirectoryUsage& directory) const;
    // The row of `item` alone (if it shows one), at `path`, an entry of
    // `parent` (null for the root).
    void rowOf(const RowItem& item, const DirectoryUsage* parent, const std::string& path);
    // The rows of `items` of `parent` and everything below them, in order:
    // `parentPath` is the parent's path, `depth` the items' depth.
    void rowsBelow(const std::string& parentPath, const DirectoryUsage& parent, int depth, const RowItem* begin,
                   const RowItem* end);

private:
    // One of the largest entries with a top count, kept with its path, which
    // breaks ties.
    struct Ranked {
        RowItem item;
        std::string path;
        const DirectoryUsage* parent;
    };
    bool shown(const RowItem& item) const;
    // Larger first, then by path: the order that picks the top entries.
    bool ranksBefore(const RowItem& a, const std::string& pathA, const Ranked& b) const;
    void rank(const RowItem& item, const DirectoryUsage* parent);
    void emitRow(const RowItem& item, const DirectoryUsage* parent, const std::string& path);
    void visit(const RowItem& item, const DirectoryUsage* parent, int depth);

    const DirectoryUsage& root_;
    const RowChoice& choice_;
    const std::function<void(const Row&)> emit_;
    std::string path_;            // the path of the entry being visited
    Row row_;                     // reused for every row, so that its path keeps its room
    std::vector<Ranked> ranked_;  // with a top count: a heap, the worst of the largest first
};

}  // namespace ferrow_du

#endif  // FERROW_DU_OUTPUT_ROW_WALKER_H
