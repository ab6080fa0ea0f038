#include "scan/test_seam.h"

#include "scan/search_run.h"

namespace ferrow {
namespace {

// Written between searches only, so the workers read it without a lock.
TestSeam installed;

}  // namespace

void installTestSeam(const TestSeam& seam) {
    installed = seam;
    platform::setListingFaultHook(seam.listingFault);
}

TestSeam installedTestSeam() { return installed; }

}  // namespace ferrow
