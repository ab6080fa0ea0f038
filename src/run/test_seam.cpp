#include "run/test_seam.h"

#include "shared/search_state.h"

namespace ferrow {

void installTestSeam(const TestSeam& seam) {
    searchState().seam = seam;
    // Forgets a fall-back from the confined open that an earlier fault made
    // the platform layer take, as installing a hook always has.
    platform::setListingFaultHook(nullptr);
}

TestSeam installedTestSeam() { return searchState().seam; }

}  // namespace ferrow
