// What the browser shows of one directory at a time, and what its keys do,
// apart from the terminal: the screen (browser_screen.h) turns keys into
// actions and draws the lines this view makes. The tree may grow while it is
// shown (a walk still running): every call takes the tree's lock, and the
// cursor follows the name it is on, not its place, as the order changes.
//
// Not thread-safe itself: one browser thread calls it.
#ifndef FERROW_DU_BROWSE_BROWSER_VIEW_H
#define FERROW_DU_BROWSE_BROWSER_VIEW_H

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/du_command_line.h"
#include "tally/usage_tally.h"

namespace ferrow_du {

enum class BrowserAction {
    up,
    down,
    pageUp,
    pageDown,
    first,
    last,
    enter,
    leave,
    sortBySize,
    sortByName,
    sortByEntries,
    sortByTime,
    toggleApparentSize,
    quit,
};

// One line of the screen; `selected` is drawn highlighted.
struct BrowserLine {
    std::string text;
    bool selected = false;
};

class BrowserView {
public:
    // `treeLock` guards the tree while a walk adds to it (may be null when
    // the tree is whole).
    BrowserView(const DirectoryUsage& root, std::mutex* treeLock, bool apparentSize);

    // False once the action asks to quit.
    bool act(BrowserAction action);

    // The screen of `width` columns and `height` lines: a title, the
    // entries, and a last line with the totals and `status` (the walk's).
    std::vector<BrowserLine> lines(std::size_t width, std::size_t height, const std::string& status);

private:
    struct Entry {
        const DirectoryUsage* directory = nullptr;  // null for a file
        std::string name;
        std::uint64_t amount = 0;
        std::uint64_t entries = 0;
        std::int64_t latestWrite = 0;
    };
    // The current directory's entries in the chosen order; under the lock.
    std::vector<Entry> entries() const;
    void selectName(const std::vector<Entry>& shown);
    std::string pathOf(const DirectoryUsage& directory) const;

    std::mutex* treeLock_;
    const DirectoryUsage* current_;
    // The entry the user put the cursor on, followed as the order changes;
    // empty until the user moves it in this directory.
    std::string selectedName_;
    std::size_t cursor_ = 0;
    std::size_t firstShown_ = 0;
    std::size_t pageLines_ = 10;
    RowOrder order_ = RowOrder::size;
    bool reverse_ = false;
    bool apparentSize_;
};

}  // namespace ferrow_du

#endif  // FERROW_DU_BROWSE_BROWSER_VIEW_H
