#include "output/usage_rows.h"

#include <algorithm>
#include <cstdio>

#include "common/output/display_width.h"
#include "common/output/path_colors.h"

namespace ferrow_du {
namespace {

std::uint64_t shownBytes(const DirectoryUsage& directory, bool apparentSize) {
    return apparentSize ? directory.apparentBytes : directory.diskBytes;
}

// Largest first; equal sizes by name, so that the order is the same on
// every run.
void sortChildren(std::vector<const DirectoryUsage*>& children, bool apparentSize) {
    std::sort(children.begin(), children.end(), [apparentSize](const DirectoryUsage* a, const DirectoryUsage* b) {
        const std::uint64_t sizeA = shownBytes(*a, apparentSize), sizeB = shownBytes(*b, apparentSize);
        return sizeA != sizeB ? sizeA > sizeB : a->name < b->name;
    });
}

std::string joinPath(const std::string& parent, const std::string& name) {
    if (parent.empty() || parent.back() == kSeparator) return parent + name;
    return parent + kSeparator + name;
}

void addTreeRows(std::vector<Row>& rows, const DirectoryUsage& directory, const std::string& path, int depthLeft,
                 bool apparentSize) {
    rows.push_back({&directory, path});
    if (depthLeft == 0) return;
    std::vector<const DirectoryUsage*> children(directory.children.begin(), directory.children.end());
    sortChildren(children, apparentSize);
    for (const DirectoryUsage* child : children)
        addTreeRows(rows, *child, joinPath(path, child->name), depthLeft - 1, apparentSize);
}

std::string pathOf(const DirectoryUsage& directory, const std::string& rootPath) {
    if (directory.parent == nullptr) return rootPath;
    return joinPath(pathOf(*directory.parent, rootPath), directory.name);
}

}  // namespace

std::string sizeText(std::uint64_t bytes, bool exactBytes) {
    char text[32];
    if (exactBytes || bytes < 1024) {
        std::snprintf(text, sizeof text, exactBytes ? "%llu" : "%llu B", static_cast<unsigned long long>(bytes));
        return text;
    }
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // Move up before the rounding would show 1024 of a unit.
    while (value >= 1023.95 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024.0;
        ++unit;
    }
    std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
    return text;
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

std::vector<Row> selectRows(const DirectoryUsage& root, const std::string& rootPath, int maxDepth,
                            std::optional<std::uint64_t> top, bool apparentSize) {
    std::vector<Row> rows;
    if (!top) {
        addTreeRows(rows, root, rootPath, maxDepth, apparentSize);
        return rows;
    }
    // Every directory within the depth, then the largest `top` of them.
    std::vector<const DirectoryUsage*> all;
    std::vector<const DirectoryUsage*> pending{&root};
    while (!pending.empty()) {
        const DirectoryUsage* directory = pending.back();
        pending.pop_back();
        all.push_back(directory);
        if (directory->depth < maxDepth)
            pending.insert(pending.end(), directory->children.begin(), directory->children.end());
    }
    sortChildren(all, apparentSize);
    if (all.size() > *top) all.resize(*top);
    for (const DirectoryUsage* directory : all) rows.push_back({directory, pathOf(*directory, rootPath)});
    return rows;
}

std::string rowText(const Row& row, const RowStyle& style) {
    const DirectoryUsage& directory = *row.directory;
    const std::uint64_t size = shownBytes(directory, style.apparentSize);
    const std::uint64_t whole = directory.parent != nullptr ? shownBytes(*directory.parent, style.apparentSize) : size;
    char head[128];
    std::snprintf(head, sizeof head, style.exactBytes ? "%15s  " : "%9s  ", sizeText(size, style.exactBytes).c_str());
    std::string text = head;
    text += barText(size, whole, style.barWidth);
    std::snprintf(head, sizeof head, "  %6s  %9llu  ", percentText(size, whole).c_str(),
                  static_cast<unsigned long long>(directory.entries));
    text += head;

    // The path: its folder and its last name, each shown as a terminal may
    // show it, and coloured as ferrow-find colours a directory.
    const std::size_t cut = directory.parent != nullptr ? row.path.size() - directory.name.size() : 0;
    std::string folder = row.path.substr(0, cut), name = row.path.substr(cut);
    if (style.toTerminal) {
        std::string shown;
        if (ferrow_tools::appendForTerminal(shown, folder)) folder.swap(shown);
        shown.clear();
        if (ferrow_tools::appendForTerminal(shown, name)) name.swap(shown);
    }
    if (style.colors != nullptr)
        style.colors->append(text, folder, name, EntryKind::directory);
    else
        text += folder + name;
    text += '\n';
    return text;
}

}  // namespace ferrow_du
