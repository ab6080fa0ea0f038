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

// Reparse tags with this bit stand for another named place
// (IsReparseTagNameSurrogate): symbolic links, junctions, mount points.
constexpr std::uint32_t kNameSurrogateTag = 0x20000000;

std::atomic<ListingFaultHook> faultHook{nullptr};

int injectedFault(ListingCall call, const std::string& directoryPath) {
    const ListingFaultHook hook = faultHook.load(std::memory_order_relaxed);
    return hook ? hook(call, directoryPath) : 0;
}

bool endsWithSeparator(const std::string& path) { return !path.empty() && path.back() == kPathSeparator; }

// What the search makes of an entry: a directory that is a link of any kind
// is a link, and is not descended.
EntryKind kindOf(const WIN32_FIND_DATAA& record) {
    const std::uint32_t attributes = searchAttributes(record.dwFileAttributes, record.dwReserved0);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
    if (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::symbolicLink;
    if (record.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
    return EntryKind::regularFile;
}

FileTime fileTimeOf(const FILETIME& time) { return (FileTime{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

void fillEntry(const WIN32_FIND_DATAA& record, ListingEntry& entry) {
    entry.name = record.cFileName;
    entry.nameLength = std::char_traits<char>::length(record.cFileName);
    // dwReserved0 holds the reparse tag when the entry is a reparse point.
    entry.kind = kindOf(record);
    entry.kindError = 0;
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

std::string systemErrorText(SystemError error) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "Unknown error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

void makeDirectoryPrefix(const std::string& directoryPath, std::string& prefix) {
    prefix = directoryPath;
    if (!prefix.empty() && !endsWithSeparator(prefix)) prefix += kPathSeparator;
}

void openAnchor(SearchAnchor& anchor, const std::string& rootPath, bool stayOnRootFileSystem) {
    closeAnchor(anchor);
    anchor.rootPath = rootPath;
    makeDirectoryPrefix(rootPath, anchor.rootPrefix);
    anchor.stayOnRootFileSystem = stayOnRootFileSystem;
    // The root itself is the host's choice and may be a link or a junction.
    const DWORD attributes = GetFileAttributesA(rootPath.empty() ? "." : rootPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        anchor.rootError = static_cast<SystemError>(GetLastError());
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        anchor.rootError = ERROR_DIRECTORY;
        anchor.rootIsNotADirectory = true;
    }
    anchor.rootDirectory = anchor.rootError == 0;
}

void closeAnchor(SearchAnchor& anchor) {
    anchor.rootDirectory = kNoDirectory;
    anchor.rootError = 0;
    anchor.rootIsNotADirectory = false;
}

void subdirectoryKey(const DirectoryListing&, const ListingEntry&, DirectoryKey&) {}

bool openListing(DirectoryListing& listing, const SearchAnchor& anchor, const PendingDirectory& directory,
                 ListingEntry& entry) {
    closeListing(listing);
    const std::string& directoryPath = directory.path;
    listing.path = &directoryPath;
    listing.stop = ListingStop::openFailed;
    // FindFirstFileA opens the directory and reads its first entry in one
    // call, so both seams apply to it.
    for (const ListingCall call : {ListingCall::openDirectory, ListingCall::readEntries}) {
        if (const int fault = injectedFault(call, directoryPath)) {
            errno = fault;
            listing.error = fault;
            if (call == ListingCall::readEntries) listing.stop = ListingStop::readFailed;
            return false;
        }
    }
    if (!anchor.rootDirectory) {
        listing.error = anchor.rootError;
        return false;
    }

    listing.pattern.assign(directoryPath);
    if (!directoryPath.empty() && !endsWithSeparator(directoryPath)) listing.pattern += kPathSeparator;
    listing.pattern += "*.*";
    if (!listing.findData) listing.findData.reset(new FindData);
    const HANDLE find = FindFirstFileA(listing.pattern.c_str(), &listing.findData->record);
    if (find == INVALID_HANDLE_VALUE) {
        listing.error = static_cast<int>(GetLastError());
        if (listing.error == ERROR_FILE_NOT_FOUND) listing.stop = ListingStop::endOfListing;
        return false;
    }
    listing.findHandle = find;
    fillEntry(listing.findData->record, entry);
    return true;
}

bool nextEntry(DirectoryListing& listing, ListingEntry& entry) {
    if (const int fault = injectedFault(ListingCall::readEntries, *listing.path)) {
        errno = fault;
        listing.error = fault;
        listing.stop = ListingStop::readFailed;
        return false;
    }
    if (!FindNextFileA(listing.findHandle, &listing.findData->record)) {
        listing.error = static_cast<int>(GetLastError());
        listing.stop = listing.error == ERROR_NO_MORE_FILES ? ListingStop::endOfListing : ListingStop::readFailed;
        if (listing.stop == ListingStop::endOfListing) listing.error = 0;
        return false;
    }
    fillEntry(listing.findData->record, entry);
    return true;
}

bool readEntryDetails(DirectoryListing& listing, ListingEntry& entry) {
    if (const int fault = injectedFault(ListingCall::readDetails, *listing.path)) {
        errno = fault;
        listing.error = fault;
        listing.stop = ListingStop::detailsFailed;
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
