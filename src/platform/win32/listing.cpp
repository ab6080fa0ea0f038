// Directory listing on Windows: FindFirstFileA on a "*.*" pattern below the
// directory, then FindNextFileA, with every detail taken from the entry
// record the system filled.
//
// Paths: the pattern is the directory path, a backslash unless the path is
// empty or already ends in one, and "*.*". So C:\data lists C:\data\*.*,
// C:\data\ and C:\ keep their own backslash (C:\data\*.*, C:\*.*), and the
// empty path lists the current directory with "*.*". The portable code makes
// its directory prefix by the same rule, so the paths the search builds have
// exactly one backslash between components.
//
// Links: a directory that is a symbolic link or a junction carries the
// directory bit, and descending it lets a junction to an ancestor repeat the
// tree until paths reach the length limit. Such an entry is reported without
// that bit (searchAttributes), as the POSIX layer reports a link. Directories
// are opened by path, so one swapped for a link between its parent's listing
// and its own is still followed; the ANSI calls cannot open relative to a
// handle. A path longer than MAX_PATH fails to open and is skipped like any
// directory that cannot be listed.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX  // keep std::min and std::max usable
#endif
#include "platform/listing.h"

#include <windows.h>

#include <atomic>
#include <cerrno>

namespace ferrow::platform {

struct FindData {
    WIN32_FIND_DATAA record;
};

void FindDataDeleter::operator()(FindData* data) const { delete data; }

namespace {

static_assert(kDirectoryAttribute == FILE_ATTRIBUTE_DIRECTORY);

// Reparse tags with this bit stand for another named place
// (IsReparseTagNameSurrogate): symbolic links, junctions, mount points.
constexpr std::uint32_t kNameSurrogateTag = 0x20000000;

std::atomic<ListingFaultHook> faultHook{nullptr};

int injectedFault(ListingCall call, const std::string& directoryPath) {
    const ListingFaultHook hook = faultHook.load(std::memory_order_relaxed);
    return hook ? hook(call, directoryPath) : 0;
}

bool endsWithSeparator(const std::string& path) { return !path.empty() && path.back() == kPathSeparator; }

FileTime fileTimeOf(const FILETIME& time) { return (FileTime{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

void fillEntry(const WIN32_FIND_DATAA& record, ListingEntry& entry) {
    entry.name = record.cFileName;
    entry.nameLength = std::char_traits<char>::length(record.cFileName);
    // dwReserved0 holds the reparse tag when the entry is a reparse point.
    entry.attributes = searchAttributes(record.dwFileAttributes, record.dwReserved0);
}

}  // namespace

std::uint32_t searchAttributes(std::uint32_t systemAttributes, std::uint32_t reparseTag) {
    const std::uint32_t linkDirectory = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((systemAttributes & linkDirectory) != linkDirectory) return systemAttributes;
    // Some file systems (Wine's among them) report no tag for a link; an
    // unknown reparse point is taken for a link, the safe side.
    const bool namesAnotherPlace = reparseTag == 0 || (reparseTag & kNameSurrogateTag) != 0;
    return namesAnotherPlace ? systemAttributes & ~std::uint32_t{FILE_ATTRIBUTE_DIRECTORY} : systemAttributes;
}

void setListingFaultHook(ListingFaultHook hook) { faultHook.store(hook); }

void openAnchor(SearchAnchor& anchor, const std::string& rootPath) {
    closeAnchor(anchor);
    anchor.rootPath = rootPath;
    anchor.rootPrefix = rootPath;
    if (!rootPath.empty() && !endsWithSeparator(rootPath)) anchor.rootPrefix += kPathSeparator;
    // The root itself is the host's choice and may be a link or a junction.
    const DWORD attributes = GetFileAttributesA(rootPath.empty() ? "." : rootPath.c_str());
    anchor.rootDirectory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void closeAnchor(SearchAnchor& anchor) { anchor.rootDirectory = kNoDirectory; }

bool openListing(DirectoryListing& listing, const SearchAnchor& anchor, const std::string& directoryPath,
                 ListingEntry& entry) {
    closeListing(listing);
    listing.path = &directoryPath;
    // FindFirstFileA opens the directory and reads its first entry in one
    // call, so both seams apply to it.
    for (const ListingCall call : {ListingCall::openDirectory, ListingCall::readEntries}) {
        if (const int fault = injectedFault(call, directoryPath)) {
            errno = fault;
            return false;
        }
    }
    if (!anchor.rootDirectory) return false;

    listing.pattern.assign(directoryPath);
    if (!directoryPath.empty() && !endsWithSeparator(directoryPath)) listing.pattern += kPathSeparator;
    listing.pattern += "*.*";
    if (!listing.findData) listing.findData.reset(new FindData);
    const HANDLE find = FindFirstFileA(listing.pattern.c_str(), &listing.findData->record);
    if (find == INVALID_HANDLE_VALUE) return false;
    listing.findHandle = find;
    fillEntry(listing.findData->record, entry);
    return true;
}

bool nextEntry(DirectoryListing& listing, ListingEntry& entry) {
    if (const int fault = injectedFault(ListingCall::readEntries, *listing.path)) {
        errno = fault;
        return false;
    }
    if (!FindNextFileA(listing.findHandle, &listing.findData->record)) return false;
    fillEntry(listing.findData->record, entry);
    return true;
}

bool readEntryDetails(DirectoryListing& listing, ListingEntry& entry) {
    if (const int fault = injectedFault(ListingCall::readDetails, *listing.path)) {
        errno = fault;
        return false;
    }
    // The listing already carries the details; nothing can vanish here.
    const WIN32_FIND_DATAA& record = listing.findData->record;
    entry.creationTime = fileTimeOf(record.ftCreationTime);
    entry.lastWriteTime = fileTimeOf(record.ftLastWriteTime);
    entry.sizeHigh = record.nFileSizeHigh;
    entry.sizeLow = record.nFileSizeLow;
    return true;
}

void closeListing(DirectoryListing& listing) {
    if (listing.findHandle) FindClose(listing.findHandle);
    listing.findHandle = nullptr;
}

}  // namespace ferrow::platform
