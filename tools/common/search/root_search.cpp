#include "common/search/root_search.h"

#include <exception>

#include "common/output/terminal_choice.h"

namespace ferrow_tools {

bool searchRoot(const std::string& root, const RootSearch& search, std::string& failure) {
    SearchConfig config;
    config.workerCount = search.workers > 0 ? search.workers : defaultWorkerCount();
    FileSearch_Init(config);
    FileSearch_ResetOptions();
    if (search.kinds != 0) FileSearch_SetEntryKinds(search.kinds);
    FileSearch_SetShowHidden(search.hidden);
    FileSearch_SetOneFileSystem(search.oneFileSystem);
    FileSearch_SetFollowLinks(search.followLinks);
    // Breadth-first keeps more directories pending for the workers on a
    // cold tree; with one worker the order stays depth-first.
    FileSearch_SetBreadthFirst(true);
    FileSearch_SetEntryDetails(search.details);
    if (search.configure && !search.configure(root, failure)) return false;
    FileSearch_SetDirectoryFilter(search.descend);
    if (search.deliver) FileSearch_SetFoundEntryCallback(search.deliver);
    if (search.view) FileSearch_SetEntryViewCallback(search.view, search.viewTimeTexts);
    FileSearch_SetErrorCallback(search.tellError);
    // Left to choose, read many directories at once: a cold search waits for
    // the device, and directories in flight cost a warm one nothing
    // measurable. -j means exactly the threads asked for.
    if (search.workers == 0) FileSearch_SetDirectoriesInFlight(kMaxDirectoriesInFlight);
    FileSearch_SetScanPath(root);
    FileSearch_SetFileTag(search.tag);
    try {
        FileSearch_Scan();
    } catch (const std::exception& thrown) {
        // The library stops the search and rethrows what a callback threw
        // (in practice only a failed allocation).
        failure = thrown.what();
        return false;
    }
    return true;
}

}  // namespace ferrow_tools
