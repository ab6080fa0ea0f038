// The test seam (shared/search_settings.h) of the default search, for the
// tests that drive it through the exported functions. A search made
// otherwise carries its own seam in its settings. A host never installs one.
#ifndef FERROW_RUN_TEST_SEAM_H
#define FERROW_RUN_TEST_SEAM_H

#include "shared/search_settings.h"

namespace ferrow {

// Replaces the default search's whole seam; call it between searches. A
// default-made seam restores the library's own behaviour.
void installTestSeam(const TestSeam& seam);
TestSeam installedTestSeam();

}  // namespace ferrow

#endif  // FERROW_RUN_TEST_SEAM_H
