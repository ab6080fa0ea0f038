// The browser on the terminal, with ncurses: draws a BrowserView, turns
// keys into its actions, and draws again ten times a second while a walk
// fills the tree in. POSIX only: the Windows build has no browser.
#ifndef FERROW_DU_BROWSE_BROWSER_SCREEN_H
#define FERROW_DU_BROWSE_BROWSER_SCREEN_H

#include <functional>
#include <string>

#include "browse/browser_view.h"

namespace ferrow_du {

// Runs until the user quits or `stopRequested` holds (a signal); `status`
// says how far the walk has come. False when the terminal cannot be used.
bool runBrowserScreen(BrowserView& view, const std::function<std::string()>& status,
                      const std::function<bool()>& stopRequested);

}  // namespace ferrow_du

#endif  // FERROW_DU_BROWSE_BROWSER_SCREEN_H
