#include "shared/search_state.h"

namespace ferrow {

SearchState& searchState() {
    // Never destroyed, so that a host thread still in FileSearch_Abort while
    // the process exits meets a live lock.
    static SearchState* const defaultSearch = new SearchState;
    return *defaultSearch;
}

}  // namespace ferrow
