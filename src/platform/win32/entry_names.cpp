#include "platform/win32/entry_names.h"

#include <algorithm>
#include <string_view>

#include "platform/win32/code_page_names.h"
#include "platform/win32/listed_directory.h"
#include "platform/win32/ntdll_calls.h"

namespace ferrow::platform {
namespace {

// Whether the entry's short name, opened in the directory being listed,
// opens this very entry. Short names can clash: Wine derives them from a
// hash that ignores case, so two names outside the code page that differ in
// case get the same one, which opens only one of them.
bool shortNameOpensEntry(const DirectoryListing& listing, const FILE_ID_BOTH_DIR_INFO& record) {
    const std::uint64_t listed = recordIdentity(record);
    if (listed == 0) return false;
    // Case-insensitive, as the host's calls open it.
    const HANDLE file =
        openInListedDirectory(listing, record.ShortName, record.ShortNameLength, true, false, FILE_READ_ATTRIBUTES);
    if (!file) return false;
    std::uint64_t opened = 0;
    const bool same = fileIdentityOf(file, opened) && opened == listed;
    CloseHandle(file);
    return same;
}

// The entry's 8.3 short name, in listing.name; false when the volume keeps
// none for it, or none the host can use that opens this entry.
bool useShortName(DirectoryListing& listing, const FILE_ID_BOTH_DIR_INFO& record, ListingEntry& entry) {
    const std::size_t length = static_cast<std::size_t>(record.ShortNameLength) / sizeof(wchar_t);
    std::size_t hostLength = 0;
    if (length == 0 || !toHostName(record.ShortName, length, listing.name, hostLength)) return false;
    if (!shortNameOpensEntry(listing, record)) return false;
    entry.nameLength = hostLength;
    return true;
}

// The name in its exact UTF-8 (or WTF-8) form: the file tag tests it, and
// no short name stands in for it.
void fillExactName(DirectoryListing& listing, const FILE_ID_BOTH_DIR_INFO& record, ListingEntry& entry) {
    listing.nameIsWtf8 = !toWtf8(record.FileName, nameUnits(record), listing.name, entry.nameLength);
    entry.tagName = nullptr;
}

// The name in the host's code page, or what stands in for it there.
void fillHostName(DirectoryListing& listing, const FILE_ID_BOTH_DIR_INFO& record, ListingEntry& entry) {
    const std::size_t length = nameUnits(record);
    std::size_t hostLength = 0;
    const bool exact = toHostName(record.FileName, length, listing.name, hostLength);
    entry.nameLength = hostLength;
    entry.tagName = nullptr;
    if (!exact) {
        // The file tag still tests the real name, as far as the code page
        // holds it, whatever stands in for it in the path.
        std::size_t tagLength = 0;
        toTagName(record.FileName, length, listing.tagName, tagLength);
        entry.tagName = listing.tagName.c_str();
        entry.tagNameLength = tagLength;
        // A name the host cannot use as it is goes as its short name, if it
        // has one that opens it; else the substitute stays (made again where
        // a short name that is no use overwrote it). A dot name keeps its
        // substitute: its short name has no leading dot, and would make a
        // hidden name visible.
        const bool dotName = length > 0 && record.FileName[0] == L'.';
        if (dotName || !useShortName(listing, record, entry)) {
            toHostName(record.FileName, length, listing.name, hostLength);
            entry.nameLength = hostLength;
        }
    }
}

}  // namespace

void fillEntry(DirectoryListing& listing, ListingEntry& entry) {
    const FILE_ID_BOTH_DIR_INFO& record = currentRecord(listing);
    if (listing.anchor->names == NameEncoding::utf8)
        fillExactName(listing, record, entry);
    else
        fillHostName(listing, record, entry);
    entry.name = listing.name.c_str();
    // For a reparse point the system reports its tag in EaSize.
    const bool reparsePoint = (record.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.kind = entryKindOf(record.FileAttributes, reparsePoint ? record.EaSize : 0);
    entry.kindError = 0;
}

bool nameIsUnwritable(const FILE_ID_BOTH_DIR_INFO& record) {
    const std::size_t length = nameUnits(record);
    for (std::size_t at = 0; at < length; ++at)
        if (isUnwritableInPaths(record.FileName[at])) return true;
    return false;
}

std::string_view ignoreRuleName(DirectoryListing& listing, const ListingEntry& entry) {
    // An exact UTF-8 name is its own; a WTF-8 one is read as the rules read
    // it in the host's encoding too, its unpaired surrogates as U+FFFD.
    if (listing.anchor->names == NameEncoding::utf8 && !listing.nameIsWtf8)
        return std::string_view(entry.name, entry.nameLength);
    // A name delivered exactly is its real name in the code page; where every
    // byte of it is ASCII, or the code page is UTF-8, that is its UTF-8 form.
    if (listing.anchor->names == NameEncoding::host && !entry.tagName) {
        const std::string_view name(entry.name, entry.nameLength);
        if (GetACP() == CP_UTF8 ||
            std::all_of(name.begin(), name.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
            return name;
    }
    const FILE_ID_BOTH_DIR_INFO& record = currentRecord(listing);
    toUtf8(record.FileName, nameUnits(record), listing.ruleName);
    return listing.ruleName;
}

}  // namespace ferrow::platform
