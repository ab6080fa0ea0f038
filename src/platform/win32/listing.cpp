// Directory listing on Windows through the wide calls: every directory is
// opened by its exact UTF-16 name in the "\\?\" form, checked, and listed
// through its handle with GetFileInformationByHandleEx
// (FileIdBothDirectoryInfo), which returns a large batch of entries with
// their times, sizes, attributes, file identities and short names at once:
// no call per entry.
//
// Names: the host sees paths in its code page, built by the portable code
// from the root as the host gave it and the names this layer returns. The
// layer keeps the exact form beside them (DirectoryKey: the root's "\\?\"
// absolute path and the UTF-16 names below it), so MAX_PATH does not apply,
// no trailing dot or space is stripped, and a directory whose name the code
// page cannot hold is still listed. Such a name, and one ending in a dot or
// a space (which the host's ANSI calls would strip, and so open a sibling),
// or one that no path can carry (a backslash, on a Linux file system seen
// through Wine), reaches the host as the entry's 8.3 short name when that
// was seen to open this very entry; else as the substitute of
// code_page_names.h, which opens nothing. A directory whose name no path can
// carry is opened by its file identity (DirectoryKey). A search whose names
// are UTF-8 (NameEncoding::utf8, the C interface) reads its root as UTF-8
// and gets every name exactly, as toWtf8 writes it: no short name, no
// substitute.
//
// Links: a directory that is a link of any kind is reported as a link and
// never descended (entryKindOf). A directory swapped for a link between its
// parent's listing and its own opening is not followed either: it is opened
// without following a link in its last component
// (FILE_FLAG_OPEN_REPARSE_POINT), must be a directory that is no link, must
// have the file identity its parent's listing reported for it, which a link
// in any component of its path would change, and the system's own name for
// it, after every link, must lie below the root's, which tells a directory
// moved out of the tree since and reached through a link put in place of a
// directory above it. Only then is the handle listed, so what is listed is
// what was checked. The name costs one query per directory (50 to 90
// microseconds under Wine).
//
// The parts beside this file: entry_names (an entry's names and short
// name), below_root (the checks of an opened directory), ntdll_calls (what
// the layer asks of ntdll) and code_page_names (the host's encoding).
#include "platform/listing.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/win32/below_root.h"
#include "platform/win32/code_page_names.h"
#include "platform/win32/entry_names.h"
#include "platform/win32/file_time.h"
#include "platform/win32/listed_directory.h"
#include "platform/win32/ntdll_calls.h"

namespace ferrow::platform {
namespace {

// Reparse tags with this bit stand for another named place
// (IsReparseTagNameSurrogate): symbolic links, junctions, mount points.
constexpr std::uint32_t kNameSurrogateTag = 0x20000000;

// One batch of entries; the system fills as many as fit.
constexpr std::size_t kEntryBufferSize = 64 * 1024;

std::atomic<ListingFaultHook> faultHook{nullptr};

// The Win32 error of an injected fault, or 0 to let the call proceed.
int injectedFault(const SearchAnchor& anchor, ListingCall call, const std::string& directoryPath) {
    const ListingFaultHook hook = anchor.listingFault ? anchor.listingFault : faultHook.load(std::memory_order_relaxed);
    const int fault = hook ? hook(call, directoryPath) : 0;
    return fault ? win32ErrorOfErrno(fault) : 0;
}

FileTime fileTimeOf(const LARGE_INTEGER& time) {
    // Zero means that the file system does not keep this time.
    return time.QuadPart == 0 ? kUnknownFileTime : fileTimeFromSystem(static_cast<std::uint64_t>(time.QuadPart));
}

FileTime fileTimeOf(const FILETIME& time) {
    LARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = static_cast<LONG>(time.dwHighDateTime);
    return fileTimeOf(value);
}

// Appends a backslash and `name` to the exact form of a directory.
void appendName(std::wstring& path, const wchar_t* name, std::size_t length) {
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    path.append(name, length);
}

// Reads the next batch of entries into the listing's buffer.
bool readBatch(DirectoryListing& listing) {
    if (const int fault = injectedFault(*listing.anchor, ListingCall::readEntries, *listing.path)) {
        listing.error = fault;
        listing.stop = ListingStop::readFailed;
        return false;
    }
    if (!GetFileInformationByHandleEx(listing.directoryHandle, FileIdBothDirectoryInfo, listing.entries.get(),
                                      static_cast<DWORD>(kEntryBufferSize))) {
        const DWORD error = GetLastError();
        const bool ended = error == ERROR_NO_MORE_FILES;
        listing.error = ended ? 0 : static_cast<int>(error);
        listing.stop = ended ? ListingStop::endOfListing : ListingStop::readFailed;
        return false;
    }
    listing.entryOffset = 0;
    listing.batchEnded = false;
    if (const ListedNameHook rewrite = listing.anchor->listedNameHook) {
        for (std::size_t offset = 0;;) {
            auto& record = *reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(listing.entries.get() + offset);
            rewrite(record.FileName, record.FileNameLength / sizeof(wchar_t));
            if (record.NextEntryOffset == 0) break;
            offset += record.NextEntryOffset;
        }
    }
    return true;
}

// The serial number of the volume an opened file lies on, the one
// GetFileInformationByHandle reports: asked of the volume alone, without the
// query of the file's every detail that call makes beside it.
bool volumeSerialOfOpened(HANDLE file, DWORD& serial) {
    return GetVolumeInformationByHandleW(file, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) != 0;
}

// The serial of the volume of a directory the listing opened, as
// volumeSerialOfOpened gives it, asked of the system only where the volume
// may differ from that of the last directory asked. A walk that does not
// follow links lists no directory below the root that is a reparse point,
// and on Windows only a reparse point leads onto another volume; under Wine
// a host's mount point is a plain directory, but its file system reports a
// size of its own. So the serial is asked again where links are followed
// or the volume's size differs: a query that costs about 850 microseconds
// a directory under Wine, several times the rest of its listing.
bool volumeSerialOfListed(DirectoryListing& listing, HANDLE directory, DWORD& serial) {
    auto& asked = listing.askedVolume;
    VolumeSize size;
    const bool sized = !listing.anchor->followLinks && volumeSizeOf(directory, size);
    if (!sized || !asked.asked || !(size == asked.size)) {
        asked.read = volumeSerialOfOpened(directory, serial);
        asked.serial = asked.read ? serial : 0;
        asked.asked = sized;
        asked.size = size;
    }
    serial = asked.serial;
    return asked.read;
}

// Whether the opened directory lies on another volume than the root.
bool onAnotherVolume(DirectoryListing& listing, HANDLE directory) {
    DWORD serial = 0;
    return volumeSerialOfListed(listing, directory, serial) && serial != listing.anchor->rootFileSystem;
}

constexpr DWORD kDirectoryAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openDirectoryHandle(const std::wstring& path, bool followLink) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(path.c_str(), kDirectoryAccess, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

// Opens the directory of `key` below the root: by its path, without
// following a link in its last component, then through its identities below
// that (see DirectoryKey). What it opens is checked by isListedDirectory.
HANDLE openKeyedDirectory(const SearchAnchor& anchor, const DirectoryKey& key) {
    const bool fromRoot = key.path.empty();
    HANDLE directory = openDirectoryHandle(fromRoot ? anchor.rootDirectory.path : key.path, fromRoot);
    for (const std::uint64_t identity : key.identitiesBelow) {
        if (directory == INVALID_HANDLE_VALUE) break;
        FILE_ID_DESCRIPTOR descriptor{};
        descriptor.dwSize = sizeof descriptor;
        descriptor.Type = FileIdType;
        descriptor.FileId.QuadPart = static_cast<LONGLONG>(identity);
        // Wine looks the identity up below the directory given beside it, so
        // each step is the next directory down.
        const HANDLE below = OpenFileById(directory, &descriptor, kDirectoryAccess, kShareAll, nullptr,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        const DWORD error = GetLastError();
        CloseHandle(directory);
        SetLastError(error);
        directory = below;
    }
    return directory;
}

// The "\\?\" absolute form of the host's root, which the system resolves as
// its ANSI calls would: relative to the current directory, "X:" and "X:sub"
// to the current directory of drive X.
bool exactRootPath(const std::string& rootPath, NameEncoding names, std::wstring& exactPath) {
    std::wstring given;
    if (!toWide(rootPath.empty() ? std::string(".") : rootPath, given, names)) return false;
    const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return false;
    full.resize(length);
    if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0)
        exactPath = full;
    else if (full.compare(0, 2, L"\\\\") == 0)
        exactPath = L"\\\\?\\UNC\\" + full.substr(2);
    else
        exactPath = L"\\\\?\\" + full;
    return true;
}

}  // namespace

EntryKind entryKindOf(std::uint32_t systemAttributes, std::uint32_t reparseTag) {
    // Some file systems (Wine's among them) report no tag for a link; an
    // unknown reparse point is taken for a link, the safe side.
    const bool linking = (systemAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                         (reparseTag == 0 || (reparseTag & kNameSurrogateTag) != 0);
    if (linking) return EntryKind::symbolicLink;
    if (systemAttributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
    if (systemAttributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
    return EntryKind::regularFile;
}

int win32ErrorOfErrno(int errnoValue) {
    switch (errnoValue) {
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOENT:
            return ERROR_PATH_NOT_FOUND;
        case ENOTDIR:
            return ERROR_DIRECTORY;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EIO:
            return ERROR_READ_FAULT;
        default:
            return ERROR_GEN_FAILURE;
    }
}

void setListingFaultHook(ListingFaultHook hook) { faultHook.store(hook); }

namespace {

// makeDirectoryPrefix, with the path's characters in the encoding `names`.
void directoryPrefixOf(const std::string& directoryPath, NameEncoding names, std::string& prefix) {
    prefix = directoryPath;
    // The system takes the last name of a path without its trailing dots and
    // spaces ("C:\data." and "C:\data " are C:\data), and lists that; joined
    // to a name below, they would stay (or one dot go) and name another
    // directory. So the folder is spelt as the directory that is listed.
    // "." and ".." are no names.
    std::size_t end = prefix.size();
    while (end > 0 && (prefix[end - 1] == '.' || prefix[end - 1] == ' ')) --end;
    if (end < prefix.size()) {
        const std::string_view last = std::string_view(prefix).substr(lastNameStart(prefix, names));
        if (last != "." && last != "..") prefix.resize(end);
    }
    if (!prefix.empty() && !endsWithSeparator(prefix, names) && !isBareDrive(prefix)) prefix += kPathSeparator;
}

}  // namespace

void makeDirectoryPrefix(const std::string& directoryPath, std::string& prefix) {
    directoryPrefixOf(directoryPath, NameEncoding::host, prefix);
}

void makeListedDirectoryPrefix(const SearchAnchor& anchor, const std::string& directoryPath, bool isRoot,
                               std::string& prefix) {
    if (anchor.names == NameEncoding::host) {
        makeDirectoryPrefix(directoryPath, prefix);
    } else if (isRoot) {
        prefix = anchor.rootPrefix;
    } else {
        // The path of a subdirectory ends in its exact name, whatever its
        // last character.
        prefix = directoryPath;
        prefix += kPathSeparator;
    }
}

void openAnchor(SearchAnchor& anchor, const std::string& rootPath, const AnchorOptions& options) {
    closeAnchor(anchor);
    anchor.rootPath = rootPath;
    anchor.names = options.names;
    directoryPrefixOf(rootPath, anchor.names, anchor.rootPrefix);
    anchor.stayOnRootFileSystem = options.stayOnRootFileSystem;
    anchor.followLinks = options.followLinks;
    anchor.details = options.details;
    anchor.listingFault = options.listingFault;
    anchor.listedNameHook = options.listedNameHook;
    NativeDirectory root;
    if (!exactRootPath(rootPath, anchor.names, root.path)) {
        anchor.rootError = static_cast<SystemError>(GetLastError() ? GetLastError() : ERROR_INVALID_NAME);
        return;
    }
    // The root itself is the host's choice and may be a link or a junction.
    const HANDLE directory = openDirectoryHandle(root.path, true);
    if (directory == INVALID_HANDLE_VALUE) {
        anchor.rootError = static_cast<SystemError>(GetLastError());
        return;
    }
    BY_HANDLE_FILE_INFORMATION details;
    if (!GetFileInformationByHandle(directory, &details)) {
        anchor.rootError = static_cast<SystemError>(GetLastError());
    } else if ((details.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        anchor.rootError = ERROR_DIRECTORY;
        anchor.rootIsNotADirectory = true;
    } else {
        // Needed only on a file system without file identities; without it,
        // nothing on such a file system below the root is listed.
        if (!finalPathOf(directory, root.finalPath))
            root.finalPath.clear();
        else
            spellAsAParent(root.path, root.finalPath);
        anchor.rootFileSystem = details.dwVolumeSerialNumber;
        anchor.rootDirectory = std::move(root);
    }
    CloseHandle(directory);
}

void closeAnchor(SearchAnchor& anchor) {
    anchor.rootDirectory = kNoDirectory;
    anchor.rootError = 0;
    anchor.rootIsNotADirectory = false;
}

void subdirectoryKey(const DirectoryListing& listing, const ListingEntry&, DirectoryKey& key) {
    const FILE_ID_BOTH_DIR_INFO& record = currentRecord(listing);
    key.fileIdentity = recordIdentity(record);
    const DirectoryKey& parent = *listing.key;
    if (!parent.identitiesBelow.empty() || (key.fileIdentity != 0 && nameIsUnwritable(record))) {
        // No path names it: reached from the parent's path (empty for the
        // root) through the identities below it.
        key.path = parent.path;
        key.identitiesBelow = parent.identitiesBelow;
        key.identitiesBelow.push_back(key.fileIdentity);
        return;
    }
    key.identitiesBelow.clear();
    key.path.reserve(listing.widePath->size() + 1 + nameUnits(record));
    key.path.assign(*listing.widePath);
    appendName(key.path, record.FileName, nameUnits(record));
}

bool openListing(DirectoryListing& listing, const SearchAnchor& anchor, const std::string& directoryPath,
                 const DirectoryKey& key, ListingEntry& entry) {
    closeListing(listing);
    listing.path = &directoryPath;
    listing.anchor = &anchor;
    listing.volumeSerial = 0;
    listing.stop = ListingStop::openFailed;
    if (const int fault = injectedFault(anchor, ListingCall::openDirectory, directoryPath)) {
        listing.error = fault;
        return false;
    }
    if (anchor.rootDirectory.path.empty()) {
        listing.error = anchor.rootError;
        return false;
    }
    const bool isRoot = key.path.empty() && key.identitiesBelow.empty();
    listing.key = &key;
    listing.widePath = isRoot ? &anchor.rootDirectory.path : &key.path;
    // Following links, a directory is wherever its path leads.
    const HANDLE handle = isRoot || (anchor.followLinks && key.identitiesBelow.empty())
                              ? openDirectoryHandle(isRoot ? anchor.rootDirectory.path : key.path, true)
                              : openKeyedDirectory(anchor, key);
    if (handle == INVALID_HANDLE_VALUE) {
        listing.error = static_cast<int>(GetLastError());
        return false;
    }
    listing.directoryHandle = handle;
    // Swapped for a file or a link since its parent was listed, or reached
    // through a link: not this search's directory any more.
    if (!isRoot && !anchor.followLinks && !isListedDirectory(anchor, handle, key, listing)) {
        listing.error = ERROR_DIRECTORY;
        closeListing(listing);
        return false;
    }
    if (anchor.stayOnRootFileSystem && !isRoot && onAnotherVolume(listing, handle)) {
        closeListing(listing);
        listing.stop = ListingStop::otherFileSystem;
        return false;
    }
    if (!listing.entries) listing.entries.reset(new unsigned char[kEntryBufferSize]);
    listing.batchEnded = true;
    if (nextEntry(listing, entry)) return true;
    closeListing(listing);
    return false;
}

bool nextEntry(DirectoryListing& listing, ListingEntry& entry) {
    if (!listing.batchEnded) {
        const DWORD step = currentRecord(listing).NextEntryOffset;
        if (step != 0)
            listing.entryOffset += step;
        else
            listing.batchEnded = true;
    }
    if (listing.batchEnded && !readBatch(listing)) return false;
    fillEntry(listing, entry);
    listing.linkFollowed = false;
    return true;
}

namespace {

// The volume serial number of the directory being listed, asked once.
std::uint64_t volumeSerialOf(DirectoryListing& listing) {
    DWORD serial = 0;
    if (listing.volumeSerial == 0) {
        // Where the system gives none, 0 is the serial: asked once as well.
        if (!volumeSerialOfListed(listing, static_cast<HANDLE>(listing.directoryHandle), serial)) serial = 0;
        listing.volumeSerial = std::uint64_t{serial} | (std::uint64_t{1} << 32);
    }
    return listing.volumeSerial & 0xFFFFFFFFu;
}

// What the current entry's handle tells, opened through a link with
// `follow`: false when it cannot be opened.
bool openedEntryDetails(const DirectoryListing& listing, bool follow, BY_HANDLE_FILE_INFORMATION& details) {
    const FILE_ID_BOTH_DIR_INFO& record = currentRecord(listing);
    const HANDLE file =
        openInListedDirectory(listing, record.FileName, record.FileNameLength, false, follow, FILE_READ_ATTRIBUTES);
    if (!file) return false;
    const bool read = GetFileInformationByHandle(file, &details) != 0;
    CloseHandle(file);
    return read;
}

// The number of hard links of the current entry (of what it points to, with
// `follow`): FileStandardInfo asks the file alone, where
// GetFileInformationByHandle also queries its volume, which under Wine costs
// several times the rest of the entry.
bool entryLinkCount(const DirectoryListing& listing, bool follow, std::uint64_t& linkCount) {
    const FILE_ID_BOTH_DIR_INFO& record = currentRecord(listing);
    const HANDLE file =
        openInListedDirectory(listing, record.FileName, record.FileNameLength, false, follow, FILE_READ_ATTRIBUTES);
    if (!file) return false;
    FILE_STANDARD_INFO standard;
    const bool read = GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) != 0;
    CloseHandle(file);
    if (read) linkCount = standard.NumberOfLinks;
    return read;
}

EntryKind kindOfOpened(const BY_HANDLE_FILE_INFORMATION& details) {
    return (details.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::directory : EntryKind::regularFile;
}

void fillWantedDetails(DirectoryListing& listing, ListingEntry& entry, EntryDetailMask wanted) {
    const FILE_ID_BOTH_DIR_INFO& record = currentRecord(listing);
    EntryDetails& out = entry.details;
    out.read = 0;
    if (wanted & kEntryIdentity) {
        out.identity = EntryIdentity{volumeSerialOf(listing),
                                     listing.linkFollowed ? listing.followedIdentity : recordIdentity(record)};
        out.read |= kEntryIdentity;
    }
    if ((wanted & kEntryAllocated) && !listing.linkFollowed) {
        out.allocatedSize = static_cast<std::uint64_t>(record.AllocationSize.QuadPart);
        out.read |= kEntryAllocated;
    }
    if ((wanted & kEntryLinkCount) && entryLinkCount(listing, listing.linkFollowed, out.linkCount))
        out.read |= kEntryLinkCount;
    if (wanted & kEntryLinkTarget) {
        BY_HANDLE_FILE_INFORMATION opened;
        out.linkTargetKind = EntryKind::symbolicLink;
        if (listing.linkFollowed)
            out.linkTargetKind = entry.kind;
        else if (entry.kind == EntryKind::symbolicLink && openedEntryDetails(listing, true, opened))
            out.linkTargetKind = kindOfOpened(opened);
        out.read |= kEntryLinkTarget;
    }
}

}  // namespace

bool readEntryDetails(DirectoryListing& listing, ListingEntry& entry) {
    if (const int fault = injectedFault(*listing.anchor, ListingCall::readDetails, *listing.path)) {
        listing.error = fault;
        listing.stop = ListingStop::detailsFailed;
        return false;
    }
    if (!listing.linkFollowed) {
        // The listing already carries the details; nothing can vanish here.
        const FILE_ID_BOTH_DIR_INFO& record = currentRecord(listing);
        entry.creationTime = fileTimeOf(record.CreationTime);
        entry.lastWriteTime = fileTimeOf(record.LastWriteTime);
        entry.size = static_cast<std::uint64_t>(record.EndOfFile.QuadPart);
    }
    if (listing.anchor->details != 0) fillWantedDetails(listing, entry, listing.anchor->details);
    return true;
}

bool followLink(DirectoryListing& listing, ListingEntry& entry) {
    BY_HANDLE_FILE_INFORMATION target;
    if (!openedEntryDetails(listing, true, target)) return false;
    entry.kind = kindOfOpened(target);
    entry.creationTime = fileTimeOf(target.ftCreationTime);
    entry.lastWriteTime = fileTimeOf(target.ftLastWriteTime);
    entry.size = (std::uint64_t{target.nFileSizeHigh} << 32) | target.nFileSizeLow;
    listing.followedIdentity = (std::uint64_t{target.nFileIndexHigh} << 32) | target.nFileIndexLow;
    listing.linkFollowed = true;
    return true;
}

EntryIdentity listedDirectoryIdentity(const DirectoryListing& listing) {
    BY_HANDLE_FILE_INFORMATION details;
    if (!GetFileInformationByHandle(listing.directoryHandle, &details)) return EntryIdentity{};
    return EntryIdentity{details.dwVolumeSerialNumber,
                         (std::uint64_t{details.nFileIndexHigh} << 32) | details.nFileIndexLow};
}

void closeListing(DirectoryListing& listing) {
    if (listing.directoryHandle) CloseHandle(listing.directoryHandle);
    listing.directoryHandle = nullptr;
}

}  // namespace ferrow::platform
