/*
 * Turns a directory usage tree into lines of text and moves a cursor through it. The tree may grow
 * between two calls, so both act() and lines() take the lock, rebuild the sorted list of the
 * current directory and find the selected entry again by its name, not its position. lines() also
 * fixes the page length and the first visible row for the given height; act() uses that page
 * length for paging, so drawing comes before paging. Directories are entered and left by moving
 * one pointer along the tree's own links.
 */
#include "browse/browser_view.h"

#include <algorithm>
#include <cstdio>

#include "common/output/display_width.h"
#include "output/size_format.h"
#include "output/usage_rows.h"

namespace ferrow_du {
namespace {

constexpr std::size_t kBarWidth = 10;

std::string shownName(const std::string& name) {
    std::string shown;
    // appendForTerminal returns false and appends nothing when the name can be shown as it is, so
    // the original is returned then.
    return ferrow_tools::appendForTerminal(shown, name) ? shown : name;
}

const char* orderWord(RowOrder order) {
    switch (order) {
        case RowOrder::size:
            return "size";
        case RowOrder::name:
            return "name";
        case RowOrder::entries:
            return "entries";
        case RowOrder::time:
            return "time";
    }
    return "";
}

// A line cut to `width` bytes at a character's start, so that a UTF-8
// name is never cut inside a character.
std::string fitted(std::string text, std::size_t width) {
    if (text.size() <= width) return text;
    // text[cut] exists because the text is longer than `width`. Bytes of the form 10xxxxxx
    // continue a character, so the cut moves back to its first byte: "caf\xC3\xA9" at width 4
    // becomes "caf". The width is counted in bytes.
    std::size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

}  // namespace

// Only pointers are kept, so the tree and the lock must outlive the view. A null lock means that
// nothing else changes the tree meanwhile.
BrowserView::BrowserView(const DirectoryUsage& root, std::mutex* treeLock, bool apparentSize)
    : treeLock_(treeLock), current_(&root), apparentSize_(apparentSize) {}

// Takes no lock itself; act() and lines() hold it around the call. The entries point into the
// tree.
std::vector<BrowserView::Entry> BrowserView::entries() const {
    Measure measure;
    measure.apparentSize = apparentSize_;
    std::vector<Entry> shown;
    for (const DirectoryUsage* child : current_->children)
        shown.push_back({child, child->name, measuredAmount(*child, measure), child->entries, child->latestWrite});
    // Excluded files and those on another file system are left out of the list. A null directory
    // pointer marks an entry as a file, which act() and lines() rely on.
    for (const FileUsage& file : current_->files)
        if (!file.excluded && !file.otherFileSystem)
            shown.push_back({nullptr, std::string(file.name), measuredAmount(file, measure), 0, file.lastWriteSeconds});
    // Negative puts `a` first, so size, entries and time start with the largest. Name order yields
    // 0 throughout and leaves the decision to the name comparison below.
    const auto compareKey = [this](const Entry& a, const Entry& b) {
        switch (order_) {
            case RowOrder::size:
                return a.amount > b.amount ? -1 : a.amount < b.amount ? 1 : 0;
            case RowOrder::entries:
                return a.entries > b.entries ? -1 : a.entries < b.entries ? 1 : 0;
            case RowOrder::time:
                return a.latestWrite > b.latestWrite ? -1 : a.latestWrite < b.latestWrite ? 1 : 0;
            case RowOrder::name:
                break;
        }
        return 0;
    };
    std::sort(shown.begin(), shown.end(), [&](const Entry& a, const Entry& b) {
        const int byKey = compareKey(a, b);
        // Reversing turns the key around but not the tie-break: two entries of equal size stay in
        // the order a, b either way. In name order the names themselves are swapped.
        if (byKey != 0) return reverse_ ? byKey > 0 : byKey < 0;
        return order_ == RowOrder::name && reverse_ ? b.name < a.name : a.name < b.name;
    });
    return shown;
}

void BrowserView::selectName(const std::vector<Entry>& shown) {
    // Until the user picks an entry the cursor stays on the first line, the
    // largest entry, however the order changes while the walk fills in.
    if (!selectedName_.empty()) {
        const auto found = std::find_if(shown.begin(), shown.end(),
                                        [this](const Entry& entry) { return entry.name == selectedName_; });
        // If the selected name is no longer in the list, the cursor keeps its old row, cut to the
        // list's length below.
        if (found != shown.end()) cursor_ = static_cast<std::size_t>(found - shown.begin());
    }
    // Handled apart, because size() - 1 of an empty list would wrap to a huge number.
    if (shown.empty()) {
        cursor_ = 0;
        return;
    }
    cursor_ = std::min(cursor_, shown.size() - 1);
}

// Returns false only for quit. Moves of the cursor run on to the end, where the new row's name is
// stored; the cases that return early keep or replace the selected name themselves.
bool BrowserView::act(BrowserAction action) {
    std::unique_lock<std::mutex> tree;
    // Held until the function returns, since `shown` points to directories that a walk may be
    // changing.
    if (treeLock_ != nullptr) tree = std::unique_lock<std::mutex>(*treeLock_);
    std::vector<Entry> shown = entries();
    selectName(shown);
    const std::size_t count = shown.size();
    // Choosing the current order again flips its direction; a new order starts unreversed. The
    // selected name is kept, so the cursor follows its entry to the new row.
    const auto toOrder = [this](RowOrder order) {
        reverse_ = order_ == order ? !reverse_ : false;
        order_ = order;
    };
    switch (action) {
        case BrowserAction::up:
            if (cursor_ > 0) --cursor_;
            break;
        case BrowserAction::down:
            if (cursor_ + 1 < count) ++cursor_;
            break;
        case BrowserAction::pageUp:
            // The indexes are unsigned, so the comparison has to come before the subtraction: from
            // row 5 a page of 20 goes to row 0.
            cursor_ = cursor_ > pageLines_ ? cursor_ - pageLines_ : 0;
            break;
        case BrowserAction::pageDown:
            cursor_ = count == 0 ? 0 : std::min(count - 1, cursor_ + pageLines_);
            break;
        case BrowserAction::first:
            cursor_ = 0;
            break;
        case BrowserAction::last:
            cursor_ = count == 0 ? 0 : count - 1;
            break;
        case BrowserAction::enter:
            // On a file nothing is opened. After entering, the early return keeps the code at the
            // end from storing a name out of the old list, and the cleared name lets the cursor
            // rest on the first row.
            if (cursor_ < count && shown[cursor_].directory != nullptr) {
                current_ = shown[cursor_].directory;
                cursor_ = firstShown_ = 0;
                selectedName_.clear();
                return true;
            }
            break;
        case BrowserAction::leave:
            if (current_->parent != nullptr) {
                // Selects the directory being left, so that the next call finds it in the parent's
                // list and puts the cursor on it. Must be read before current_ changes.
                selectedName_ = current_->name;
                current_ = current_->parent;
                firstShown_ = 0;
                return true;
            }
            break;
        case BrowserAction::sortBySize:
            toOrder(RowOrder::size);
            return true;
        case BrowserAction::sortByName:
            toOrder(RowOrder::name);
            return true;
        case BrowserAction::sortByEntries:
            toOrder(RowOrder::entries);
            return true;
        case BrowserAction::sortByTime:
            toOrder(RowOrder::time);
            return true;
        case BrowserAction::toggleApparentSize:
            apparentSize_ = !apparentSize_;
            return true;
        case BrowserAction::quit:
            return false;
    }
    // From here on the cursor sticks to this name even when the walk reorders the list.
    selectedName_ = cursor_ < count ? shown[cursor_].name : std::string();
    return true;
}

std::string BrowserView::pathOf(const DirectoryUsage& directory) const {
    if (directory.parent == nullptr) return directory.name;
    std::string parent = pathOf(*directory.parent);
    // Climbs to the root, whose name is used as given. A root that already ends in a separator
    // gets no second one.
    if (parent.empty() || parent.back() != kSeparator) parent += kSeparator;
    return parent + directory.name;
}

std::vector<BrowserLine> BrowserView::lines(std::size_t width, std::size_t height, const std::string& status) {
    std::unique_lock<std::mutex> tree;
    if (treeLock_ != nullptr) tree = std::unique_lock<std::mutex>(*treeLock_);
    const std::vector<Entry> shown = entries();
    selectName(shown);
    Measure measure;
    measure.apparentSize = apparentSize_;
    // The current directory's total is the 100 percent for the bars and percentages of its
    // entries.
    const std::uint64_t whole = measuredAmount(*current_, measure);
    const SizeUnit unit;

    std::vector<BrowserLine> screen;
    screen.push_back({fitted("ferrow-du  " + shownName(pathOf(*current_)), width), false});
    // The title and the last line take two rows: 24 rows leave 22 for entries. At least one
    // remains, so that paging always moves.
    pageLines_ = height > 3 ? height - 2 : 1;
    // Scrolls no further than needed to show the cursor. With 22 rows, first row 0 and the cursor
    // on 30, the first row becomes 30 + 1 - 22 = 9.
    if (cursor_ < firstShown_) firstShown_ = cursor_;
    if (cursor_ >= firstShown_ + pageLines_) firstShown_ = cursor_ + 1 - pageLines_;
    if (current_->parent != nullptr && shown.empty()) screen.push_back({"  (empty)", false});
    for (std::size_t i = firstShown_; i < shown.size() && i < firstShown_ + pageLines_; ++i) {
        const Entry& entry = shown[i];
        std::string bar(kBarWidth, ' ');
        // Rounded to the nearest tenth: 26 of 100 gives 2.6 + 0.5, cut to 3 marks. An empty total
        // would divide by zero and gives no marks.
        const std::size_t filled =
            whole == 0 ? 0
                       : static_cast<std::size_t>(
                             static_cast<double>(entry.amount) * kBarWidth / static_cast<double>(whole) + 0.5);
        // The cap keeps the bar at ten characters even if an entry measures more than the total.
        bar.replace(0, std::min(filled, kBarWidth), std::min(filled, kBarWidth), '#');
        char head[96];
        std::snprintf(head, sizeof head, "%c%7s [%s] %6s %9s  ", i == cursor_ ? '>' : ' ',
                      sizeText(entry.amount, unit).c_str(), bar.c_str(), percentText(entry.amount, whole).c_str(),
                      entry.directory != nullptr ? std::to_string(entry.entries).c_str() : "");
        // The name is added outside the fixed buffer, so its length is limited only by the screen
        // width.
        std::string text = head + shownName(entry.name) + (entry.directory != nullptr ? "/" : "");
        if (entry.directory != nullptr && entry.directory->readError) text += "  (not read whole)";
        screen.push_back({fitted(text, width), i == cursor_});
    }
    while (screen.size() + 1 < height) screen.push_back({"", false});
    // The blank rows added before put this line on the last row of the screen. A long status is
    // cut by the buffer, at 159 bytes for the whole line.
    char foot[160];
    std::snprintf(foot, sizeof foot, " %s %s  %llu entries  sort: %s%s  |  %s", sizeText(whole, unit).c_str(),
                  apparentSize_ ? "apparent" : "on disk", static_cast<unsigned long long>(current_->entries),
                  orderWord(order_), reverse_ ? " reversed" : "", status.c_str());
    screen.push_back({fitted(foot, width), false});
    return screen;
}

}  // namespace ferrow_du
