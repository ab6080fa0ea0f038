#include "output/usage_rows.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "common/output/display_width.h"
#include "common/output/path_colors.h"
#include "output/size_format.h"

namespace ferrow_du {
namespace {

// A directory or a file among the candidates for rows: a directory by its
// record, a file as read from its directory's list (its name stays in the
// store), so that sorting the entries of a large directory moves no strings.
struct Item {
    const DirectoryUsage* directory = nullptr;  // null for a file
    FileUsage file;

    bool isFile() const { return directory == nullptr; }
    std::string_view name() const { return isFile() ? file.name : std::string_view(directory->name); }
    std::int64_t latestWrite() const { return isFile() ? file.lastWriteSeconds : directory->latestWrite; }
    std::uint64_t entries() const { return isFile() ? 0 : directory->entries; }
    std::uint64_t amount(const Measure& measure) const {
        return isFile() ? measuredAmount(file, measure) : measuredAmount(*directory, measure);
    }
};

// Negative when `a` comes first by the chosen key in its own direction
// (largest, most or latest first; names in byte order), reversed on asking.
int compareByKey(const Item& a, const Item& b, const RowChoice& choice) {
    const auto descending = [](auto x, auto y) { return x > y ? -1 : x < y ? 1 : 0; };
    int byKey = 0;
    switch (choice.order) {
        case RowOrder::size:
            byKey = descending(a.amount(choice.measure), b.amount(choice.measure));
            break;
        case RowOrder::entries:
            byKey = descending(a.entries(), b.entries());
            break;
        case RowOrder::time:
            byKey = descending(a.latestWrite(), b.latestWrite());
            break;
        case RowOrder::name:
            byKey = a.name().compare(b.name());
            break;
    }
    return choice.reverse ? -byKey : byKey;
}

bool passesThreshold(std::uint64_t amount, const std::optional<std::int64_t>& threshold) {
    if (!threshold) return true;
    if (*threshold >= 0) return amount >= static_cast<std::uint64_t>(*threshold);
    return amount <= static_cast<std::uint64_t>(-*threshold);
}

// One of the largest entries with a top count, kept with its path, which
// breaks ties.
struct Ranked {
    Item item;
    std::string path;
    const DirectoryUsage* parent;
};

// Walks the summed tree depth first, keeping the path of the entry at hand
// in one buffer, and hands each row to `emit` as it is made (tree order) or,
// with a top count, keeps the largest entries and hands them on at the end.
class RowWalker {
public:
    RowWalker(const DirectoryUsage& root, const std::string& rootPath, const RowChoice& choice,
              const std::function<void(const Row&)>& emit)
        : root_(root), choice_(choice), emit_(emit), path_(rootPath) {}

    void run() {
        visit({&root_, {}}, nullptr, 0);
        if (!choice_.top) return;
        std::vector<Ranked> largest;
        largest.reserve(ranked_.size());
        for (; !ranked_.empty(); ranked_.pop_back()) largest.push_back(std::move(ranked_.back()));
        std::sort(largest.begin(), largest.end(), [this](const Ranked& a, const Ranked& b) {
            const int byKey = compareByKey(a.item, b.item, choice_);
            return byKey != 0 ? byKey < 0 : comesFirstInNameOrder(a.path, b.path);
        });
        for (const Ranked& entry : largest) emitRow(entry.item, entry.parent, entry.path);
    }

private:
    bool shown(const Item& item) const {
        if (item.isFile() ? !choice_.files : !choice_.directories) return false;
        return passesThreshold(item.amount(choice_.measure), choice_.threshold);
    }

    // Larger first, then by path: the order that picks the top entries.
    bool ranksBefore(const Item& a, const std::string& pathA, const Ranked& b) const {
        const std::uint64_t amountA = a.amount(choice_.measure), amountB = b.item.amount(choice_.measure);
        if (amountA != amountB) return amountA > amountB;
        return comesFirstInNameOrder(pathA, b.path);
    }

    void rank(const Item& item, const DirectoryUsage* parent) {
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

    void emitRow(const Item& item, const DirectoryUsage* parent, const std::string& path) {
        row_.path.assign(path);
        row_.nameStart = parent != nullptr ? path.size() - item.name().size() : 0;
        row_.amount = item.amount(choice_.measure);
        const DirectoryUsage* base = choice_.top ? &root_ : parent;
        row_.shareBase = base != nullptr ? measuredAmount(*base, choice_.measure) : row_.amount;
        row_.isFile = item.isFile();
        row_.entries = item.entries();
        row_.kind = !item.isFile()         ? EntryKind::directory
                    : item.file.notRegular ? EntryKind::other
                                           : EntryKind::regularFile;
        emit_(row_);
    }

    void visit(const Item& item, const DirectoryUsage* parent, int depth) {
        if (shown(item)) {
            if (choice_.top)
                rank(item, parent);
            else
                emitRow(item, parent, path_);
        }
        if (item.isFile() || depth >= choice_.maxDepth) return;
        const DirectoryUsage& directory = *item.directory;
        std::vector<Item> inside;
        inside.reserve(directory.children.size() + (choice_.files ? directory.files.size() : 0));
        for (const DirectoryUsage* child : directory.children) inside.push_back({child, {}});
        // A file counted elsewhere (another link of it) or left out shows no
        // row, as du -a shows none.
        if (choice_.files)
            for (const FileUsage& file : directory.files)
                if (file.counted) inside.push_back({nullptr, file});
        if (!choice_.top)
            std::sort(inside.begin(), inside.end(), [this](const Item& a, const Item& b) {
                const int byKey = compareByKey(a, b, choice_);
                return byKey != 0 ? byKey < 0 : a.name() < b.name();
            });
        const std::size_t pathLength = path_.size();
        for (const Item& entry : inside) {
            if (!path_.empty() && path_.back() != kSeparator) path_ += kSeparator;
            path_ += entry.name();
            visit(entry, &directory, depth + 1);
            path_.resize(pathLength);
        }
    }

    const DirectoryUsage& root_;
    const RowChoice& choice_;
    const std::function<void(const Row&)>& emit_;
    std::string path_;            // the path of the entry being visited
    Row row_;                     // reused for every row, so that its path keeps its room
    std::vector<Ranked> ranked_;  // with a top count: a heap, the worst of the largest first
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

void forEachRow(const DirectoryUsage& root, const std::string& rootPath, const RowChoice& choice,
                const std::function<void(const Row&)>& emit) {
    RowWalker(root, rootPath, choice, emit).run();
}

std::vector<Row> selectRows(const DirectoryUsage& root, const std::string& rootPath, const RowChoice& choice) {
    std::vector<Row> rows;
    forEachRow(root, rootPath, choice, [&rows](const Row& row) { rows.push_back(row); });
    return rows;
}

std::string rowText(const Row& row, const RowStyle& style) {
    std::string text;
    appendRowText(text, row, style);
    return text;
}

void appendRowText(std::string& text, const Row& row, const RowStyle& style) {
    const std::string size = sizeText(row.amount, style.unit);
    const std::string entries = row.isFile ? (style.tabSeparated ? "0" : "-") : std::to_string(row.entries);
    if (style.tabSeparated) {
        text += size;
        text += '\t';
        text += entries;
        text += '\t';
        text += row.path;
        text += style.rowEnd;
        return;
    }
    char head[128];
    std::snprintf(head, sizeof head, style.unit.kind == SizeUnit::Kind::blocks ? "%15s  " : "%7s  ", size.c_str());
    text += head;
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
        if (ferrow_tools::appendForTerminal(shown, folder)) folder.swap(shown);
        shown.clear();
        if (ferrow_tools::appendForTerminal(shown, name)) name.swap(shown);
    }
    if (style.colors != nullptr)
        style.colors->append(text, folder, name, row.kind);
    else
        text += folder + name;
    text += style.rowEnd;
}

}  // namespace ferrow_du
