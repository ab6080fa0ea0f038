/*
 * Walks a summed directory tree depth first and turns its entries into rows for the callback. Each
 * visited entry is tested against the choice, then emitted at once or, with a top count, kept in a
 * bounded heap that is sorted and emitted after the walk. The walk extends one shared path buffer
 * by a name on the way down and cuts it back afterwards, so the buffer must hold an entry's own
 * path when that entry is visited. The rows of a part of the tree come from the same steps,
 * started from a given parent path.
 */
#include "output/row_walker.h"

#include <algorithm>

#include "tally/linked_file_owners.h"

namespace ferrow_du {
namespace {

// Negative when `a` comes first by the chosen key in its own direction
// (largest, most or latest first; names in byte order), reversed on asking.
int compareByKey(const RowItem& a, const RowItem& b, const RowChoice& choice) {
    const auto descending = [](auto x, auto y) { return x > y ? -1 : x < y ? 1 : 0; };
    int byKey = 0;
    switch (choice.order) {
        case RowOrder::size:
            byKey = descending(a.amount, b.amount);
            break;
        case RowOrder::entries:
            byKey = descending(a.entries(), b.entries());
            break;
        case RowOrder::time:
            byKey = descending(a.latestWrite, b.latestWrite);
            break;
        case RowOrder::name:
            byKey = a.compareName(b);
            break;
    }
    // Only the key is reversed: callers break ties by name or path afterwards, and those stay
    // ascending.
    return choice.reverse ? -byKey : byKey;
}

// A negative threshold is an upper bound: -4096 passes amounts up to 4096, while 4096 passes those
// from 4096 up.
bool passesThreshold(std::uint64_t amount, const std::optional<std::int64_t>& threshold) {
    if (!threshold) return true;
    if (*threshold >= 0) return amount >= static_cast<std::uint64_t>(*threshold);
    return amount <= static_cast<std::uint64_t>(-*threshold);
}

}  // namespace

void appendPathName(std::string& path, std::string_view name) {
    if (!path.empty() && path.back() != kSeparator) path += kSeparator;
    path += name;
}

void RowWalker::run(const std::string& rootPath) {
    path_ = rootPath;
    visit(RowItem(root_, choice_.measure), nullptr, 0);
    if (!choice_.top) return;
    std::vector<Ranked> largest;
    largest.reserve(ranked_.size());
    for (; !ranked_.empty(); ranked_.pop_back()) largest.push_back(std::move(ranked_.back()));
    // The heap chose the entries by amount; here they take the order asked for, so a name order
    // still lists the largest ones. Equal keys fall back to the path, as entries of different
    // directories can share a name.
    std::sort(largest.begin(), largest.end(), [this](const Ranked& a, const Ranked& b) {
        const int byKey = compareByKey(a.item, b.item, choice_);
        return byKey != 0 ? byKey < 0 : comesFirstInNameOrder(a.path, b.path);
    });
    for (const Ranked& entry : largest) emitRow(entry.item, entry.parent, entry.path);
}

std::vector<RowItem> RowWalker::inside(const DirectoryUsage& directory) const {
    std::vector<RowItem> items;
    items.reserve(directory.children.size() + (choice_.files ? directory.files.size() : 0));
    // Directories are listed even when they show no rows themselves, since the walk reaches the
    // files below through them.
    for (const DirectoryUsage* child : directory.children) items.emplace_back(*child, choice_.measure);
    // A file counted elsewhere (another link of it) or left out shows no
    // row, as du -a shows none.
    if (choice_.files)
        for (const FileUsage& file : directory.files)
            if (file.counted) items.emplace_back(file, choice_.measure);
    if (!choice_.top)
        std::sort(items.begin(), items.end(), [this](const RowItem& a, const RowItem& b) {
            const int byKey = compareByKey(a, b, choice_);
            return byKey != 0 ? byKey < 0 : a.compareName(b) < 0;
        });
    return items;
}

// Bypasses the ranking, so it suits walks without a top count.
void RowWalker::rowOf(const RowItem& item, const DirectoryUsage* parent, const std::string& path) {
    if (shown(item)) emitRow(item, parent, path);
}

void RowWalker::rowsBelow(const std::string& parentPath, const DirectoryUsage& parent, int depth, const RowItem* begin,
                          const RowItem* end) {
    path_ = parentPath;
    for (const RowItem* item = begin; item != end; ++item) {
        appendPathName(path_, item->name);
        visit(*item, &parent, depth);
        path_.resize(parentPath.size());
    }
}

bool RowWalker::shown(const RowItem& item) const {
    if (item.isFile() ? !choice_.files : !choice_.directories) return false;
    return passesThreshold(item.amount, choice_.threshold);
}

bool RowWalker::ranksBefore(const RowItem& a, const std::string& pathA, const Ranked& b) const {
    if (a.amount != b.item.amount) return a.amount > b.item.amount;
    return comesFirstInNameOrder(pathA, b.path);
}

// With "ranks before" as the heap's less-than, the front is the worst entry kept. For a top of 2
// and amounts 10, 30, 20, the 20 beats the front 10 and replaces it, leaving 30 and 20. A top of 0
// keeps nothing.
void RowWalker::rank(const RowItem& item, const DirectoryUsage* parent) {
    const auto worstLast = [this](const Ranked& a, const Ranked& b) { return ranksBefore(a.item, a.path, b); };
    if (ranked_.size() < *choice_.top) {
        ranked_.push_back({item, path_, parent});
        std::push_heap(ranked_.begin(), ranked_.end(), worstLast);
    } else if (!ranked_.empty() && ranksBefore(item, path_, ranked_.front())) {
        std::pop_heap(ranked_.begin(), ranked_.end(), worstLast);
        ranked_.back() = {item, path_, parent};
        std::push_heap(ranked_.begin(), ranked_.end(), worstLast);
    }
}

void RowWalker::emitRow(const RowItem& item, const DirectoryUsage* parent, const std::string& path) {
    row_.path.assign(path);
    // The path ends in the entry's name: "/srv/data" with "data" gives 9 - 4 = 5. The root's row
    // counts its whole path as the name.
    row_.nameStart = parent != nullptr ? path.size() - item.name.size() : 0;
    row_.amount = item.amount;
    // Ranked rows come from all over the tree, so their shares are of the root; otherwise of the
    // parent, and the root is measured against itself.
    const DirectoryUsage* base = choice_.top ? &root_ : parent;
    row_.shareBase = base != nullptr ? measuredAmount(*base, choice_.measure) : row_.amount;
    row_.isFile = item.isFile();
    row_.entries = item.entries();
    row_.kind = !item.isFile() ? EntryKind::directory : item.notRegular ? EntryKind::other : EntryKind::regularFile;
    emit_(row_);
}

void RowWalker::visit(const RowItem& item, const DirectoryUsage* parent, int depth) {
    if (shown(item)) {
        if (choice_.top)
            rank(item, parent);
        else
            emitRow(item, parent, path_);
    }
    // An entry that shows no row is still descended into, as something below it may pass. The root
    // has depth 0, so a maximum of 0 stops at its own row.
    if (item.isFile() || depth >= choice_.maxDepth) return;
    const DirectoryUsage& directory = *item.directory;
    const std::vector<RowItem> items = inside(directory);
    const std::size_t pathLength = path_.size();
    for (const RowItem& entry : items) {
        appendPathName(path_, entry.name);
        visit(entry, &directory, depth + 1);
        path_.resize(pathLength);
    }
}

}  // namespace ferrow_du
