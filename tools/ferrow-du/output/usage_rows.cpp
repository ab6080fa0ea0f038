#include "output/usage_rows.h"

#include <algorithm>
#include <cstdio>

#include "output/display_width.h"
#include "output/path_colors.h"
#include "output/size_format.h"

namespace ferrow_du {
namespace {

// A directory or a file among the candidates for rows.
struct Item {
    const DirectoryUsage* directory = nullptr;
    const FileUsage* file = nullptr;
    const DirectoryUsage* parent = nullptr;  // the file's folder, the directory's parent
    std::string path;
    int depth = 0;

    const std::string& name() const { return file != nullptr ? file->name : directory->name; }
    std::int64_t latestWrite() const { return file != nullptr ? file->lastWriteSeconds : directory->latestWrite; }
    std::uint64_t entries() const { return file != nullptr ? 0 : directory->entries; }
    std::uint64_t amount(const Measure& measure) const {
        return file != nullptr ? measuredAmount(*file, measure) : measuredAmount(*directory, measure);
    }
};

std::string joinPath(const std::string& parent, const std::string& name) {
    if (parent.empty() || parent.back() == kSeparator) return parent + name;
    return parent + kSeparator + name;
}

// The chosen key first, then the name (or with a top count the path), so
// that the order is the same on every run.
class ItemOrder {
public:
    ItemOrder(const RowChoice& choice, bool byPath) : choice_(choice), byPath_(byPath) {}

    bool operator()(const Item& a, const Item& b) const {
        const int byKey = compareKey(a, b);
        if (byKey != 0) return choice_.reverse ? byKey > 0 : byKey < 0;
        return byPath_ ? comesFirstInNameOrder(a.path, b.path) : a.name() < b.name();
    }

private:
    // Negative when `a` comes first in the key's own direction.
    int compareKey(const Item& a, const Item& b) const {
        const auto descending = [](auto x, auto y) { return x > y ? -1 : x < y ? 1 : 0; };
        switch (choice_.order) {
            case RowOrder::size:
                return descending(a.amount(choice_.measure), b.amount(choice_.measure));
            case RowOrder::entries:
                return descending(a.entries(), b.entries());
            case RowOrder::time:
                return descending(a.latestWrite(), b.latestWrite());
            case RowOrder::name:
                return a.name() < b.name() ? -1 : b.name() < a.name() ? 1 : 0;
        }
        return 0;
    }

    const RowChoice& choice_;
    const bool byPath_;
};

bool passesThreshold(std::uint64_t amount, const std::optional<std::int64_t>& threshold) {
    if (!threshold) return true;
    if (*threshold >= 0) return amount >= static_cast<std::uint64_t>(*threshold);
    return amount <= static_cast<std::uint64_t>(-*threshold);
}

// The directories and the shown files directly in `directory`.
std::vector<Item> itemsIn(const DirectoryUsage& directory, const std::string& path, bool withFiles) {
    std::vector<Item> items;
    for (const DirectoryUsage* child : directory.children)
        items.push_back({child, nullptr, &directory, joinPath(path, child->name), child->depth});
    // A file counted elsewhere (another link of it) or left out shows no
    // row, as du -a shows none.
    if (withFiles)
        for (const FileUsage& file : directory.files)
            if (file.counted)
                items.push_back({nullptr, &file, &directory, joinPath(path, file.name), directory.depth + 1});
    return items;
}

class RowMaker {
public:
    RowMaker(const RowChoice& choice, const DirectoryUsage& root) : choice_(choice), root_(root) {}

    void addRow(std::vector<Row>& rows, const Item& item) const {
        const std::uint64_t amount = item.amount(choice_.measure);
        if (!passesThreshold(amount, choice_.threshold)) return;
        if (item.file != nullptr ? !choice_.files : !choice_.directories) return;
        Row row;
        row.path = item.path;
        row.nameStart = item.parent != nullptr ? item.path.size() - item.name().size() : 0;
        row.amount = amount;
        const DirectoryUsage* base = choice_.top ? &root_ : item.parent;
        row.shareBase = base != nullptr ? measuredAmount(*base, choice_.measure) : amount;
        row.isFile = item.file != nullptr;
        row.entries = item.entries();
        row.kind = item.file == nullptr    ? EntryKind::directory
                   : item.file->notRegular ? EntryKind::other
                                           : EntryKind::regularFile;
        rows.push_back(std::move(row));
    }

    void addTree(std::vector<Row>& rows, const Item& item) const {
        addRow(rows, item);
        if (item.directory == nullptr || item.depth >= choice_.maxDepth) return;
        std::vector<Item> items = itemsIn(*item.directory, item.path, choice_.files);
        std::sort(items.begin(), items.end(), ItemOrder(choice_, false));
        for (const Item& child : items) addTree(rows, child);
    }

private:
    const RowChoice& choice_;
    const DirectoryUsage& root_;
};

}  // namespace

std::uint64_t measuredAmount(const DirectoryUsage& directory, const Measure& measure) {
    if (measure.countInodes) return directory.inodes;
    return measure.apparentSize ? directory.apparentBytes : directory.diskBytes;
}

std::uint64_t measuredAmount(const FileUsage& file, const Measure& measure) {
    if (measure.countInodes) return 1;
    return measure.apparentSize ? file.apparentBytes : file.diskBytes;
}

std::string barText(std::uint64_t part, std::uint64_t whole, std::size_t width) {
    static const char* const kEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    const double share = whole == 0 ? 0.0 : std::min(1.0, static_cast<double>(part) / static_cast<double>(whole));
    const std::size_t eighths = static_cast<std::size_t>(share * static_cast<double>(width * 8) + 0.5);
    std::string bar;
    for (std::size_t i = 0; i < eighths / 8; ++i) bar += "█";
    bar += kEighths[eighths % 8];
    const std::size_t used = eighths / 8 + (eighths % 8 != 0 ? 1 : 0);
    bar.append(width - std::min(width, used), ' ');
    return bar;
}

std::string percentText(std::uint64_t part, std::uint64_t whole) {
    const double share = whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", share);
    return text;
}

std::size_t barWidthFor(std::size_t columns) { return std::clamp<std::size_t>(columns / 6, 5, 30); }

std::vector<Row> selectRows(const DirectoryUsage& root, const std::string& rootPath, const RowChoice& choice) {
    std::vector<Row> rows;
    const RowMaker maker(choice, root);
    const Item rootItem{&root, nullptr, nullptr, rootPath, 0};
    if (!choice.top) {
        maker.addTree(rows, rootItem);
        return rows;
    }
    // Every entry within the depth, then the largest `top` of them.
    std::vector<Item> all;
    std::vector<Item> pending{rootItem};
    while (!pending.empty()) {
        Item item = std::move(pending.back());
        pending.pop_back();
        if (item.directory != nullptr && item.depth < choice.maxDepth)
            for (Item& inside : itemsIn(*item.directory, item.path, choice.files)) pending.push_back(std::move(inside));
        const bool shown = item.file != nullptr ? choice.files : choice.directories;
        if (shown && passesThreshold(item.amount(choice.measure), choice.threshold)) all.push_back(std::move(item));
    }
    RowChoice largest = choice;
    largest.order = RowOrder::size;
    largest.reverse = false;
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(*choice.top, all.size()));
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept), all.end(),
                      ItemOrder(largest, true));
    all.resize(kept);
    std::sort(all.begin(), all.end(), ItemOrder(choice, true));
    for (const Item& item : all) maker.addRow(rows, item);
    return rows;
}

std::string rowText(const Row& row, const RowStyle& style) {
    const std::string size = sizeText(row.amount, style.unit);
    const std::string entries = row.isFile ? (style.tabSeparated ? "0" : "-") : std::to_string(row.entries);
    std::string text;
    if (style.tabSeparated) {
        text = size + '\t' + entries + '\t' + row.path;
        text += style.rowEnd;
        return text;
    }
    char head[128];
    std::snprintf(head, sizeof head, style.unit.kind == SizeUnit::Kind::blocks ? "%15s  " : "%7s  ", size.c_str());
    text = head;
    if (style.showBar) {
        text += barText(row.amount, row.shareBase, style.barWidth);
        std::snprintf(head, sizeof head, "  %6s", percentText(row.amount, row.shareBase).c_str());
        text += head;
    }
    std::snprintf(head, sizeof head, "%s%9s  ", style.showBar ? "  " : "", entries.c_str());
    text += head;

    // The path: its folder and its last name, each shown as a terminal may
    // show it, and coloured as ferrow-find colours the entry.
    std::string folder = row.path.substr(0, row.nameStart), name = row.path.substr(row.nameStart);
    if (style.toTerminal) {
        std::string shown;
        if (ferrow_find::appendForTerminal(shown, folder)) folder.swap(shown);
        shown.clear();
        if (ferrow_find::appendForTerminal(shown, name)) name.swap(shown);
    }
    if (style.colors != nullptr)
        style.colors->append(text, folder, name, row.kind);
    else
        text += folder + name;
    text += style.rowEnd;
    return text;
}

}  // namespace ferrow_du
