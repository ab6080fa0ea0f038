// What the C interface hands out, made from what a search delivers: entries,
// directories and failures as C records, and codes for failures.
#ifndef FERROW_C_API_C_ENTRIES_H
#define FERROW_C_API_C_ENTRIES_H

#include <ferrow/ferrow_c.h>
#include <ferrow/search_options.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ferrow::c_api {

// Whether `text` is valid UTF-8: no overlong form, no surrogate, nothing
// above U+10FFFF. With `allowWtf8`, WTF-8 too: an unpaired surrogate in its
// three-byte form (a pair written so is still refused, as its character has
// the four-byte form).
bool isValidUtf8(std::string_view text, bool allowWtf8 = false);

// The flag of a path the search hands out: 0 for UTF-8,
// FERROW_ENTRY_PATH_WTF8 for WTF-8 where names can be (a Windows name that
// is not valid UTF-16), else FERROW_ENTRY_PATH_NOT_UTF8 (a Linux name is
// whatever bytes the file system holds).
std::uint32_t pathFlags(std::string_view path);

// The C record of a delivered view; its texts point into the view.
void fillEntry(ferrow_entry& entry, const EntryView& view);

// The FERROW_E code of a failure the system reported.
int codeOfPortableError(PortableError error);

// The C record of a failure; its texts point into `error`.
void fillError(ferrow_error& out, const SearchError& error);

}  // namespace ferrow::c_api

#endif  // FERROW_C_API_C_ENTRIES_H
