// The text of one found file in each output form, appended to a buffer. These
// run inside the delivery callback, so they only append.
#ifndef FERROW_FIND_OUTPUT_RECORD_FORMAT_H
#define FERROW_FIND_OUTPUT_RECORD_FORMAT_H

#include <ferrow/ferrow.h>

#include <cstdint>
#include <string>

namespace ferrow_find {

// Size right-aligned in 12 columns, last-write and creation time ("-" when
// unknown) right-aligned in 20 each (any year the library writes fits),
// then the path; two spaces between columns.
void appendLongRecord(std::string& out, const FoundFile& file);
// The same with the path as a terminal may show it (appendForTerminal).
void appendLongRecordForTerminal(std::string& out, const FoundFile& file);

// One JSON object and a line feed: every field of the record under its own
// name, times null when unknown; for a path field that is not valid UTF-8 an
// extra "<field>Base64" key holds its exact bytes (see json_text.h).
void appendJsonRecord(std::string& out, const FoundFile& file);

// "N files, B bytes" and a line feed, for -c.
std::string countSummary(std::uint64_t files, std::uint64_t bytes);

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_RECORD_FORMAT_H
