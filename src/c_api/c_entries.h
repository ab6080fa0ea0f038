// What the C interface hands out, made from what a search delivers: entries,
// directories and failures as C records, and codes for failures.
#ifndef FERROW_C_API_C_ENTRIES_H
#define FERROW_C_API_C_ENTRIES_H

#include <ferrow/ferrow_c.h>
#include <ferrow/search_options.h>

#include <cstddef>
#include <string_view>

namespace ferrow::c_api {

// Whether `text` is valid UTF-8: no overlong form, no surrogate, nothing
// above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The C record of a delivered view; its texts point into the view.
void fillEntry(ferrow_entry& entry, const EntryView& view);

// The FERROW_E code of a failure the system reported.
int codeOfPortableError(PortableError error);

// The C record of a failure; its texts point into `error`.
void fillError(ferrow_error& out, const SearchError& error);

}  // namespace ferrow::c_api

#endif  // FERROW_C_API_C_ENTRIES_H
