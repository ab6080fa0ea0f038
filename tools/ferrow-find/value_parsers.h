// Parsers for the values of ferrow-find's options. Each returns false and
// fills `reason` (a phrase that completes "--option VALUE: ...") when the
// value is refused; nothing here prints or exits.
#ifndef FERROW_FIND_VALUE_PARSERS_H
#define FERROW_FIND_VALUE_PARSERS_H

#include <cstdint>
#include <string>

namespace ferrow_find {

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (a "T" may stand for the space), a
// real calendar date in UTC. The result is always the full timestamp text,
// "YYYY-MM-DD HH:MM:SS", since the library compares bounds with file times
// as texts: a bare date would sort before every second of its own day.
bool parseTimestampBound(const std::string& value, std::string& timestampText, std::string& reason);

// A byte count with an optional suffix k, M or G (powers of 1024), at most
// 4 GiB - 1: the library's size bounds are 32 bits wide.
bool parseSizeBound(const std::string& value, std::uint32_t& bytes, std::string& reason);

// A worker count of 1 to 16.
bool parseWorkerCount(const std::string& value, int& workers, std::string& reason);

// The text of one name tag made by -e/--prefix/--contains: not empty and free
// of spaces, which separate tags in the library's tag list.
bool checkTagText(const std::string& value, std::string& reason);

// A --tags list: every space-separated piece must be a tag that can match
// (".x", "#x" or "@x"), and there must be at least one.
bool checkTagList(const std::string& value, std::string& reason);

}  // namespace ferrow_find

#endif  // FERROW_FIND_VALUE_PARSERS_H
