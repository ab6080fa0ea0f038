// Turns the criteria of the command line into the library's FileTag, and
// the few tests on a delivered file that the tag cannot hold.
#ifndef FERROW_FIND_FILTER_FILE_TAG_BUILDER_H
#define FERROW_FIND_FILTER_FILE_TAG_BUILDER_H

#include <ferrow/ferrow.h>

#include <string>

#include "config/options.h"

namespace ferrow_find {

// The tag for `options`: always active, so that with no criterion every file
// matches. An "after" bound alone is a positive mode, a "before" bound alone a
// negative one, both together mode 0; likewise --min-size and --max-size.
// The library's size bounds are 32 bits: a larger --min-size becomes the
// largest bound (every file of 4 GiB or more is above it), a larger
// --max-size no bound at all, and sizeBeyondTag() says whether the tool must
// test the size itself. `nameTagHints` are used when the command line gave
// no tags of its own.
FileTag buildFileTag(const Options& options, const std::string& nameTagHints);

// Whether some size bound is too large for the tag, so that
// matchesLargeSizeBounds must test each file.
bool sizeBeyondTag(const Options& options);
bool matchesLargeSizeBounds(const Options& options, const FoundFile& file);

// The library passes a file whose time it could not read (an empty timestamp
// text) through a "before" bound, since the empty text sorts before every
// bound. Nothing is known about such a file, so the tool drops it: true when
// `file` has an empty time that one of the given date criteria tests.
bool lacksTestedTime(const Options& options, const FoundFile& file);

}  // namespace ferrow_find

#endif  // FERROW_FIND_FILTER_FILE_TAG_BUILDER_H
