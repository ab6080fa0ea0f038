// The texts of an entry's kind, mode and size that -l, --json and --format
// share.
#ifndef FERROW_FIND_OUTPUT_ENTRY_TEXT_H
#define FERROW_FIND_OUTPUT_ENTRY_TEXT_H

#include <ferrow/search_options.h>

#include <cstdint>
#include <string>

#include "output/result_record.h"

namespace ferrow_find {

// "file", "directory", "symlink", "pipe", "socket", "block-device",
// "char-device" or "other": the long words of -t.
const char* kindWord(EntryKind kind);

// The ten characters of ls -l ("drwxr-xr-x", with s, S, t and T where the
// set-ID and sticky bits are); the kind's letter and "?????????" when the
// mode is not known.
std::string modeText(const ResultRecord& record);

// The permission bits in octal, "0644"; empty when the mode is not known.
std::string permissionOctal(const ResultRecord& record);

// As ls -h: bytes below 1024 as they are, else in K, M, G, T, P or E
// (powers of 1024), with one decimal below 10, rounded up as ls rounds.
std::string humanSize(std::uint64_t bytes);

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_ENTRY_TEXT_H
