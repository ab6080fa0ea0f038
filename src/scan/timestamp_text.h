// Timestamp text: a file time as "YYYY-MM-DD HH:MM:SS" in UTC, every field
// after the year two digits wide, so that for four-digit years the string
// order of two texts is their time order. A time the platform refuses to
// convert gives the empty text, which sorts before every other.
#ifndef FERROW_SCAN_TIMESTAMP_TEXT_H
#define FERROW_SCAN_TIMESTAMP_TEXT_H

#include <string>

#include "platform/listing.h"

namespace ferrow {

// Pure; safe on any number of threads at once.
std::string formatFileTime(platform::FileTime time);

}  // namespace ferrow

#endif  // FERROW_SCAN_TIMESTAMP_TEXT_H
