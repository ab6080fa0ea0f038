/*
 * Hands out the one SearchState, built on the first call.
 */
#include "search/search_state.h"

namespace ferrow {

SearchState& searchState() {
    static SearchState state;
    return state;
}

}  // namespace ferrow
