/*
 * Runs the interactive browser on a curses terminal. Each turn of the loop asks the view for its
 * lines, paints them, then waits briefly for a key and passes the matching action back to the
 * view, which decides whether to go on. The screen keeps no browsing state of its own: cursor,
 * order and current directory all live in the BrowserView. Setup and teardown mirror each other,
 * so the terminal is restored before the keyboard stream is closed.
 */
#include "browse/browser_screen.h"

#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

namespace ferrow_du {
namespace {

// The longest wait for a key, and so also the time between two redraws when nobody types.
constexpr int kRedrawMilliseconds = 100;

// Returns false for a key without a meaning and leaves `action` unset, so callers must test the
// result first.
bool actionOf(int key, BrowserAction& action) {
    switch (key) {
        case KEY_UP:
        case 'k':
            action = BrowserAction::up;
            return true;
        case KEY_DOWN:
        case 'j':
            action = BrowserAction::down;
            return true;
        case KEY_PPAGE:
            action = BrowserAction::pageUp;
            return true;
        case KEY_NPAGE:
            action = BrowserAction::pageDown;
            return true;
        case KEY_HOME:
            action = BrowserAction::first;
            return true;
        case KEY_END:
            action = BrowserAction::last;
            return true;
        // Enter arrives as any of these three, depending on the terminal and its modes.
        case KEY_ENTER:
        case '\n':
        case '\r':
        case KEY_RIGHT:
        case 'l':
            action = BrowserAction::enter;
            return true;
        // Terminals differ in what Backspace sends: the curses key, DEL (127) or Ctrl-H.
        case KEY_BACKSPACE:
        case 127:
        case '\b':
        case KEY_LEFT:
        case 'h':
        case '<':
            action = BrowserAction::leave;
            return true;
        case 's':
            action = BrowserAction::sortBySize;
            return true;
        case 'n':
            action = BrowserAction::sortByName;
            return true;
        case 'C':
            action = BrowserAction::sortByEntries;
            return true;
        case 'M':
            action = BrowserAction::sortByTime;
            return true;
        case 'a':
            action = BrowserAction::toggleApparentSize;
            return true;
        case 'q':
            action = BrowserAction::quit;
            return true;
        default:
            return false;
    }
}

void draw(BrowserView& view, const std::string& status) {
    int height = 0, width = 0;
    // Asked anew at each redraw, so a resized window is followed without further handling.
    getmaxyx(stdscr, height, width);
    erase();
    const std::vector<BrowserLine> lines =
        view.lines(static_cast<std::size_t>(width), static_cast<std::size_t>(height), status);
    // The view returns a title and a last line even when the window has fewer rows, hence the
    // check against the height.
    for (std::size_t row = 0; row < lines.size() && row < static_cast<std::size_t>(height); ++row) {
        const bool framed = row == 0 || row + 1 == lines.size();
        if (lines[row].selected || framed) attron(A_REVERSE);
        mvaddnstr(static_cast<int>(row), 0, lines[row].text.c_str(), width);
        if (framed) {
            // The title and the last line run the whole width.
            for (int column = static_cast<int>(lines[row].text.size()); column < width; ++column) addch(' ');
        }
        if (lines[row].selected || framed) attroff(A_REVERSE);
    }
    // curses sends only what differs from the last screen, so redrawing everything ten times a
    // second stays cheap.
    refresh();
}

}  // namespace

bool runBrowserScreen(BrowserView& view, const std::function<std::string()>& status,
                      const std::function<bool()>& stopRequested) {
    // Names are UTF-8 bytes; the terminal's locale decides how they show.
    std::setlocale(LC_ALL, "");
    // With the export read from standard input (-f -), keys come from the
    // terminal itself.
    std::FILE* keyboard = isatty(0) ? stdin : std::fopen("/dev/tty", "r");
    // Without a terminal, as in a job with no controlling tty, the open fails and curses is never
    // started.
    if (keyboard == nullptr) return false;
    // newterm takes the input stream as an argument and returns null on failure, where initscr
    // would end the process.
    SCREEN* screen = newterm(nullptr, stdout, keyboard);
    if (screen == nullptr) {
        if (keyboard != stdin) std::fclose(keyboard);
        return false;
    }
    cbreak();
    noecho();
    // Without this the arrow and page keys would arrive as separate escape bytes and not as KEY_
    // codes.
    keypad(stdscr, TRUE);
    curs_set(0);
    // Makes getch return ERR after the wait, so the loop also comes round to stopRequested and
    // fresh numbers without a key.
    timeout(kRedrawMilliseconds);
    bool running = true;
    while (running && !stopRequested()) {
        // status() has finished before draw asks for the lines, so it does not run under the tree
        // lock that the view takes there.
        draw(view, status());
        const int key = getch();
        BrowserAction action;
        // The order of the tests matters: `action` has a value only once actionOf has returned
        // true. act returns false for quit.
        if (key != ERR && actionOf(key, action)) running = view.act(action);
    }
    // endwin gives the terminal back its normal modes and must come before the screen is freed.
    // The stream goes last because the screen reads from it.
    endwin();
    delscreen(screen);
    if (keyboard != stdin) std::fclose(keyboard);
    return true;
}

}  // namespace ferrow_du
