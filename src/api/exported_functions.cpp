// The six functions of <ferrow/ferrow.h>; the options beside them are in
// option_functions.cpp, the C interface in c_api/. Each configuring call is ignored while a search
// runs: the workers read the configuration without a lock, so changing it
// then would race with them.
#include <ferrow/ferrow.h>

#include <utility>

#include "run/search_run.h"
#include "shared/search_state.h"

using ferrow::SearchState;
using ferrow::searchState;

void FileSearch_Init(SearchConfig config) {
    SearchState& state = searchState();
    if (state.traversal.searchRunning()) return;
    state.traversal.clearDone();
    state.foundFileCallback = config.foundFileCallback;
    state.preFilter = config.preFilter;
    if (config.workerCount < ferrow::kMinWorkers)
        state.workerCount = ferrow::kMinWorkers;
    else if (config.workerCount > ferrow::kMaxWorkers)
        state.workerCount = ferrow::kMaxWorkers;
    else
        state.workerCount = config.workerCount;
}

void FileSearch_SetScanPath(const std::string& root) {
    SearchState& state = searchState();
    if (state.traversal.searchRunning()) return;
    ferrow::PendingDirectory rootDirectory;
    rootDirectory.path = root;
    state.traversal.setRoot(std::move(rootDirectory));
    state.scanRoot = root;
}

void FileSearch_SetFileTag(const FileTag& tag) {
    SearchState& state = searchState();
    if (state.traversal.searchRunning()) return;
    state.fileTag = tag;
}

void FileSearch_Scan() { ferrow::runSearch(searchState()); }

void FileSearch_Abort() { ferrow::requestAbort(searchState()); }

void FileSearch_GetCurrentSearchPath(std::string& path) { path = searchState().traversal.currentSearchPath(); }
