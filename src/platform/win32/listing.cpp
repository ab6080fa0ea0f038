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
// carry is opened by its file identity (DirectoryKey).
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
#include "platform/listing.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/win32/code_page_names.h"
#include "platform/win32/file_time.h"
#include "platform/win32/listed_directory.h"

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

const FILE_ID_BOTH_DIR_INFO& currentRecord(const DirectoryListing& listing) {
    return *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing.entries.get() + listing.entryOffset);
}

std::size_t nameUnits(const FILE_ID_BOTH_DIR_INFO& record) { return record.FileNameLength / sizeof(wchar_t); }

// Appends a backslash and `name` to the exact form of a directory.
void appendName(std::wstring& path, const wchar_t* name, std::size_t length) {
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    path.append(name, length);
}

// The identity a listing record reports, 0 where the file system reports
// none (0 or all ones).
std::uint64_t recordIdentity(const FILE_ID_BOTH_DIR_INFO& record) {
    const auto identity = static_cast<std::uint64_t>(record.FileId.QuadPart);
    return identity == ~std::uint64_t{0} ? 0 : identity;
}

// The native calls the layer needs beside the Win32 ones, found at run time
// in ntdll (always loaded), so that the DLL imports nothing beyond kernel32.
struct NativeCalls {
    using CreateFile = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, LARGE_INTEGER*, ULONG,
                                    ULONG, ULONG, ULONG, void*, ULONG);
    using QueryInformationFile = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
    using QueryObject = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    CreateFile createFile = nullptr;
    QueryInformationFile queryInformationFile = nullptr;
    QueryObject queryObject = nullptr;
};

const NativeCalls& nativeCalls() {
    static const NativeCalls calls = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        NativeCalls found;
        found.createFile =
            reinterpret_cast<NativeCalls::CreateFile>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
        found.queryInformationFile = reinterpret_cast<NativeCalls::QueryInformationFile>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
        found.queryObject =
            reinterpret_cast<NativeCalls::QueryObject>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryObject")));
        return found;
    }();
    return calls;
}

// The identity of an opened file on its volume (its file reference
// number). NtQueryInformationFile asks for nothing else, where
// GetFileInformationByHandle also queries the volume, which costs far more
// (400 microseconds a call under Wine).
bool fileIdentityOf(HANDLE file, std::uint64_t& identity) {
    constexpr int kFileInternalInformation = 6;
    IO_STATUS_BLOCK status;
    LARGE_INTEGER index;
    const auto query = nativeCalls().queryInformationFile;
    if (query && query(file, &status, &index, sizeof index, kFileInternalInformation) >= 0) {
        identity = static_cast<std::uint64_t>(index.QuadPart);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION details;
    if (!GetFileInformationByHandle(file, &details)) return false;
    identity = (std::uint64_t{details.nFileIndexHigh} << 32) | details.nFileIndexLow;
    return true;
}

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

void fillEntry(DirectoryListing& listing, ListingEntry& entry) {
    const FILE_ID_BOTH_DIR_INFO& record = currentRecord(listing);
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
    entry.name = listing.name.c_str();
    // For a reparse point the system reports its tag in EaSize.
    const bool reparsePoint = (record.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.kind = entryKindOf(record.FileAttributes, reparsePoint ? record.EaSize : 0);
    entry.kindError = 0;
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
    return true;
}

// The system's own name for an opened directory, its volume's device and
// its path there after every link ("\Device\HarddiskVolume2\data\sub"), in
// `finalPath`. NtQueryObject is what GetFinalPathNameByHandleW asks, but that
// one stops at MAX_PATH under Wine.
bool finalPathOf(HANDLE directory, std::wstring& finalPath) {
    const auto query = nativeCalls().queryObject;
    if (!query) return false;
    constexpr int kObjectNameInformation = 1;
    // An OBJECT_NAME_INFORMATION: the name's UNICODE_STRING, then its
    // characters; most names fit the first size.
    alignas(UNICODE_STRING) unsigned char fixed[2048];
    std::unique_ptr<unsigned char[]> grown;
    unsigned char* buffer = fixed;
    ULONG size = sizeof fixed;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ULONG needed = 0;
        if (query(directory, kObjectNameInformation, buffer, size, &needed) >= 0) {
            const auto& name = *reinterpret_cast<const UNICODE_STRING*>(buffer);
            finalPath.assign(name.Buffer, name.Length / sizeof(wchar_t));
            return !finalPath.empty();
        }
        size = std::max(needed, size * 2);
        grown.reset(new unsigned char[size]);
        buffer = grown.get();
    }
    return false;
}

// Wine reports an object's name as its path calls would normalise it: a last
// name without its trailing dots and spaces, any other without one trailing
// dot. So the root "dir " reports "...\dir", and a directory below it
// "...\dir \sub". Turns the root's own `finalPath` into the form its
// directories report, from the root's exact last name (that of `rootPath`,
// where no link replaced it). Where the name is reported exactly, as on
// Windows, it stays.
void spellAsAParent(const std::wstring& rootPath, std::wstring& finalPath) {
    std::wstring_view path = rootPath;
    if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
    const std::wstring_view last = path.substr(path.find_last_of(L'\\') + 1);
    std::size_t baseLength = last.size();
    while (baseLength > 0 && (last[baseLength - 1] == L'.' || last[baseLength - 1] == L' ')) --baseLength;
    const std::wstring_view base = last.substr(0, baseLength);
    const std::size_t reported = finalPath.size() - std::min(finalPath.size(), base.size());
    if (baseLength == 0 || baseLength == last.size() || reported == 0 || finalPath[reported - 1] != L'\\' ||
        std::wstring_view(finalPath).substr(reported) != base)
        return;
    std::wstring_view asParent = last;
    if (asParent.back() == L'.') asParent.remove_suffix(1);
    finalPath.resize(reported);
    finalPath.append(asParent);
}

// Whether the system's own name for the opened directory lies below the
// root's.
bool namedBelowRoot(const SearchAnchor& anchor, HANDLE directory, std::wstring& finalPath) {
    const std::wstring& rootPath = anchor.rootDirectory.finalPath;
    const std::size_t rootLength =
        !rootPath.empty() && rootPath.back() == L'\\' ? rootPath.size() - 1 : rootPath.size();
    return !rootPath.empty() && finalPathOf(directory, finalPath) && finalPath.size() > rootLength + 1 &&
           finalPath[rootLength] == L'\\' &&
           CompareStringOrdinal(finalPath.data(), static_cast<int>(rootLength), rootPath.data(),
                                static_cast<int>(rootLength), TRUE) == CSTR_EQUAL;
}

// Whether the opened `directory` is the very directory its parent listed
// under `key`, inside the tree, and not a link or something reached through
// one: a directory (no link, whatever its last component now is, as it was
// opened without following it) whose identity is the one the listing
// reported, and whose own name with the system lies below the root's. The
// identity alone does not tell a directory that was moved out of the tree
// since its parent was listed, and is reached through a link put in place of
// a directory above it: its name does.
bool isListedDirectory(const SearchAnchor& anchor, HANDLE directory, const DirectoryKey& key,
                       DirectoryListing& listing) {
    FILE_ATTRIBUTE_TAG_INFO attributes;
    if (!GetFileInformationByHandleEx(directory, FileAttributeTagInfo, &attributes, sizeof attributes)) return false;
    const bool reparsePoint = (attributes.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (entryKindOf(attributes.FileAttributes, reparsePoint ? attributes.ReparseTag : 0) != EntryKind::directory)
        return false;
    std::uint64_t identity = 0;
    if (key.fileIdentity != 0 && !(fileIdentityOf(directory, identity) && identity == key.fileIdentity)) return false;
    // Where the system cannot name the root, the identity is all there is
    // (and a directory reached by identities has no path to check instead).
    if (anchor.rootDirectory.finalPath.empty()) return key.fileIdentity != 0 && key.identitiesBelow.empty();
    return namedBelowRoot(anchor, directory, listing.finalPath);
}

// The serial number of the volume an opened file lies on, the one
// GetFileInformationByHandle reports: asked of the volume alone, without the
// query of the file's every detail that call makes beside it.
bool volumeSerialOfOpened(HANDLE file, DWORD& serial) {
    return GetVolumeInformationByHandleW(file, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) != 0;
}

// Whether the opened directory lies on another volume than the root.
bool onAnotherVolume(const SearchAnchor& anchor, HANDLE directory) {
    DWORD serial = 0;
    return volumeSerialOfOpened(directory, serial) && serial != anchor.rootFileSystem;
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

// Whether no path can carry the entry's name (see isUnwritableInPaths).
bool nameIsUnwritable(const FILE_ID_BOTH_DIR_INFO& record) {
    const std::size_t length = nameUnits(record);
    for (std::size_t at = 0; at < length; ++at)
        if (isUnwritableInPaths(record.FileName[at])) return true;
    return false;
}

// The "\\?\" absolute form of the host's root, which the system resolves as
// its ANSI calls would: relative to the current directory, "X:" and "X:sub"
// to the current directory of drive X.
bool exactRootPath(const std::string& rootPath, std::wstring& exactPath) {
    std::wstring given;
    if (!toWide(rootPath.empty() ? std::string(".") : rootPath, given)) return false;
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

void* openInListedDirectory(const DirectoryListing& listing, const wchar_t* name, std::size_t bytes,
                            bool caseInsensitive, bool follow, unsigned long access) {
    const auto create = nativeCalls().createFile;
    if (!create) return nullptr;
    UNICODE_STRING unicodeName;
    unicodeName.Buffer = const_cast<wchar_t*>(name);
    unicodeName.Length = static_cast<USHORT>(bytes);
    unicodeName.MaximumLength = unicodeName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicodeName, caseInsensitive ? OBJ_CASE_INSENSITIVE : 0,
                               listing.directoryHandle, nullptr);
    constexpr ULONG kOpen = 1;                       // FILE_OPEN
    constexpr ULONG kForBackup = 0x00004000;         // FILE_OPEN_FOR_BACKUP_INTENT
    constexpr ULONG kSynchronous = 0x00000020;       // FILE_SYNCHRONOUS_IO_NONALERT, for ReadFile
    constexpr ULONG kOpenReparsePoint = 0x00200000;  // FILE_OPEN_REPARSE_POINT
    IO_STATUS_BLOCK status;
    HANDLE file = nullptr;
    if (create(&file, access | SYNCHRONIZE, &attributes, &status, nullptr, 0,
               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kOpen,
               kForBackup | kSynchronous | (follow ? 0 : kOpenReparsePoint), nullptr, 0) < 0)
        return nullptr;
    return file;
}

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
    // The system takes the last name of a path without its trailing dots and
    // spaces ("C:\data." and "C:\data " are C:\data), and lists that; joined
    // to a name below, they would stay (or one dot go) and name another
    // directory. So the folder is spelt as the directory that is listed.
    // "." and ".." are no names.
    std::size_t end = prefix.size();
    while (end > 0 && (prefix[end - 1] == '.' || prefix[end - 1] == ' ')) --end;
    if (end < prefix.size()) {
        const std::string_view last = std::string_view(prefix).substr(lastNameStart(prefix));
        if (last != "." && last != "..") prefix.resize(end);
    }
    if (!prefix.empty() && !endsWithSeparator(prefix) && !isBareDrive(prefix)) prefix += kPathSeparator;
}

void openAnchor(SearchAnchor& anchor, const std::string& rootPath, const AnchorOptions& options) {
    closeAnchor(anchor);
    anchor.rootPath = rootPath;
    makeDirectoryPrefix(rootPath, anchor.rootPrefix);
    anchor.stayOnRootFileSystem = options.stayOnRootFileSystem;
    anchor.followLinks = options.followLinks;
    anchor.details = options.details;
    anchor.listingFault = options.listingFault;
    NativeDirectory root;
    if (!exactRootPath(rootPath, root.path)) {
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
    if (anchor.stayOnRootFileSystem && !isRoot && onAnotherVolume(anchor, handle)) {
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
    if (listing.volumeSerial == 0 && volumeSerialOfOpened(listing.directoryHandle, serial))
        listing.volumeSerial = std::uint64_t{serial} | (std::uint64_t{1} << 32);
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

std::string_view ignoreRuleName(DirectoryListing& listing, const ListingEntry& entry) {
    // A name delivered exactly is its real name in the code page; where every
    // byte of it is ASCII, or the code page is UTF-8, that is its UTF-8 form.
    if (!entry.tagName) {
        const std::string_view name(entry.name, entry.nameLength);
        if (GetACP() == CP_UTF8 ||
            std::all_of(name.begin(), name.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
            return name;
    }
    const FILE_ID_BOTH_DIR_INFO& record = currentRecord(listing);
    toUtf8(record.FileName, nameUnits(record), listing.ruleName);
    return listing.ruleName;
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
