// The text of one result in each output form, appended to a buffer. These
// run on the formatting thread of the record queue (or, for -c, once at the
// end), so they only append.
#ifndef FERROW_FIND_OUTPUT_RECORD_FORMAT_H
#define FERROW_FIND_OUTPUT_RECORD_FORMAT_H

#include <cstdint>
#include <string>

#include "output/owner_names.h"
#include "output/result_record.h"

namespace ferrow_find {

struct LongListingStyle {
    bool toTerminal = false;  // the path and a link's target as a terminal may show them
    bool human = false;       // sizes as ls -h
};

// As ls -l: the ten characters of kind and mode, owner and group (each left
// in 8 columns, "-" where the platform has none), the size right-aligned in
// 12 columns (6 with --human), the last-write time ("-" when unknown)
// right-aligned in 20 (any year the library writes fits), then the path, and
// for a link " -> " and its target; two spaces between the columns after the
// group. A link's target is read here, on the formatting thread.
void appendLongRecord(std::string& out, const ResultRecord& record, const LongListingStyle& style, OwnerNames& owners);

// One JSON object and a line feed: every field of the library's record under
// its own name, times null when unknown, then kind (kindWord), depth and mode
// (permissionOctal, null when unknown); for a path field that is not valid
// UTF-8 an extra "<field>Base64" key holds its exact bytes (see json_text.h).
void appendJsonRecord(std::string& out, const ResultRecord& record);

// "N files, B bytes" and a line feed, for -c; "entries" instead of "files"
// when `countsDirectories`, and the size as ls -h writes it with `human`.
std::string countSummary(std::uint64_t results, std::uint64_t bytes, bool countsDirectories = false,
                         bool human = false);

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_RECORD_FORMAT_H
