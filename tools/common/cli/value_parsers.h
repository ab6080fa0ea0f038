// Parsers for the values of the options the tools share. Each returns false
// and fills `reason` (a phrase that completes "--option VALUE: ...") when the
// value is refused; nothing here prints or exits.
#ifndef FERROW_TOOLS_CLI_VALUE_PARSERS_H
#define FERROW_TOOLS_CLI_VALUE_PARSERS_H

#include <ferrow/search_options.h>

#include <cstdint>
#include <string>

#include "common/output/terminal_choice.h"

namespace ferrow_tools {

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (a "T" may stand for the space), a
// real calendar date in UTC, or ISO 8601 with a zone after the seconds ("Z",
// "+01:00", "-0500"), turned into UTC. The result is always the full
// timestamp text, "YYYY-MM-DD HH:MM:SS" UTC, since the library compares
// bounds with file times as texts: a bare date would sort before every
// second of its own day.
bool parseTimestampBound(const std::string& value, std::string& timestampText, std::string& reason);

// A byte count as fd reads sizes, any case: a unit b, k, M, G or T is a
// power of 1000 ("1M" and "1MB" are 1000000 bytes), Ki, Mi, Gi or Ti a power
// of 1024 ("1MiB" is 1048576); a fraction of the unit is allowed ("1.5M",
// rounded down to whole bytes), and no unit means bytes. Below 2^63, the
// largest size a file can report.
bool parseSizeBound(const std::string& value, std::uint64_t& bytes, std::string& reason);

// TIME of --changed-within and --changed-before: a duration before
// `nowSeconds` (a sequence of whole numbers with units, "10min", "2h",
// "1h30min", "3d", "2weeks", "1y") or a DATE as parseTimestampBound takes it.
// The result is the timestamp text of that moment.
bool parseTimeBound(const std::string& value, std::int64_t nowSeconds, std::string& timestampText, std::string& reason);

// "YYYY-MM-DD HH:MM:SS" of `seconds` since 1970 in UTC (years 1 to 9999).
std::string utcTimestampText(std::int64_t seconds);

// A depth of 0 or more.
bool parseDepth(const std::string& value, int& depth, std::string& reason);

// A count of 1 or more (--max-results).
bool parseResultCount(const std::string& value, std::uint64_t& count, std::string& reason);

// One -t word (f, d, l, p, s, b, c, or its long name such as "file"), as a bit
// of the library's kind mask.
bool parseEntryKind(const std::string& value, EntryKindMask& kind, std::string& reason);

// auto, always or never (--color).
bool parseColorMode(const std::string& value, ColorMode& mode, std::string& reason);

// A worker count of 1 to 16.
bool parseWorkerCount(const std::string& value, int& workers, std::string& reason);

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_CLI_VALUE_PARSERS_H
