// The directory listing and time conversion that a search needs of the
// operating system. One implementation per platform (linux/, win32/), chosen
// by the build; the portable traversal in run/ uses nothing else. The
// interface speaks the library's own types (a 64-bit size, one FileTime);
// each platform converts its system's forms at its edge.
//
// Threads: a DirectoryListing belongs to one worker at a time. The functions
// keep no shared state apart from the test fault hook, so any number of
// workers may call them at once on their own listings.
#ifndef FERROW_PLATFORM_LISTING_H
#define FERROW_PLATFORM_LISTING_H

#include <ferrow/search_options.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// DirectoryListing, DirectoryKey, NativeDirectory, NativePath, FileSystemId
// and kNoDirectory of this platform.
#if defined(_WIN32)
#include "platform/win32/native_listing.h"
#else
#include "platform/linux/native_listing.h"
#endif

namespace ferrow::platform {

// The separator of the platform's paths.
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// A file time: seconds and nanoseconds since 1970-01-01 00:00:00 UTC.
// fileTimeToSystemTime shows the times from kEarliestShownSecond to
// kLatestShownSecond (1601-01-01 to the year 30828, what every platform's
// times can hold) and refuses the others; kUnknownFileTime is one of them and
// stands for a time the platform cannot report.
struct FileTime {
    std::int64_t seconds = INT64_MIN;
    std::uint32_t nanoseconds = 0;
};
constexpr FileTime kUnknownFileTime{};
constexpr std::int64_t kEarliestShownSecond = -11'644'473'600;  // 1601-01-01 00:00:00
constexpr std::int64_t kLatestShownSecond = INT64_MAX / 10'000'000 + kEarliestShownSecond;

// How a search spells the paths and names it hands its host.
enum class NameEncoding {
    // The host's own encoding: on Windows the process's ANSI code page, with
    // a stand-in for a name the code page cannot hold (see
    // platform/win32/listing.cpp on names); on POSIX systems the bytes of the
    // file system.
    host,
    // UTF-8 whatever the host's code page (the C interface): on Windows the
    // root is read as UTF-8, and every name is the UTF-8 form of its real
    // UTF-16 name, exact and never a short name; a name that is not valid
    // UTF-16 (one holding an unpaired surrogate) is WTF-8, each such
    // surrogate in its three-byte form. On POSIX systems, where names are
    // bytes, the same as `host`.
    utf8,
};

// Whether a path of NameEncoding::utf8 may be WTF-8 on this platform.
#if defined(_WIN32)
constexpr bool kUtf8PathsMayBeWtf8 = true;
#else
constexpr bool kUtf8PathsMayBeWtf8 = false;
#endif

// The system's error code: errno on POSIX, GetLastError() on Windows; 0 for
// none.
using SystemError = int;

// The system's text for `error`, such as "Permission denied", in the
// encoding `names`.
std::string systemErrorText(SystemError error, NameEncoding names = NameEncoding::host);

// What `error` means on every platform (system_error.cpp of each).
PortableError portableErrorOf(SystemError error);

// The system's code for a loop of directories: ELOOP, or
// ERROR_CANT_RESOLVE_FILENAME.
SystemError directoryLoopError();

// Device and inode of an entry (volume serial and file ID on Windows): what
// tells two directories apart whatever paths lead to them.
struct EntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const EntryIdentity& other) const { return device == other.device && inode == other.inode; }
};

// What readEntryDetails reads beyond the times and the size, as the host
// asked (EntryDetailMask); `read` says which were read.
struct EntryDetails {
    EntryDetailMask read = 0;
    EntryIdentity identity;
    std::uint64_t linkCount = 0;
    std::uint32_t mode = 0;
    std::uint32_t ownerId = 0;
    std::uint32_t groupId = 0;
    std::uint64_t allocatedSize = 0;
    EntryKind linkTargetKind = EntryKind::symbolicLink;
};

// One entry of a listing. `name` points into the listing's own buffer and is
// valid until the next call on that listing; it is the name as the anchor
// spells names (NameEncoding). The details (times and size) are filled only by
// readEntryDetails. Only an entry of kind directory is descended: a link is a
// link, whatever it points to.
struct ListingEntry {
    EntryKind kind = EntryKind::regularFile;
    // Set by nextEntry (and openListing) when the kind could only be learnt
    // by reading the entry's details and that failed: the entry is skipped
    // and the error reported.
    SystemError kindError = 0;
    const char* name = nullptr;  // NUL-terminated
    std::size_t nameLength = 0;
    // The name the file tag tests, when it is not `name`: where the host gets
    // a stand-in for a name it cannot use (on Windows, the 8.3 short name),
    // the real name in the host's encoding, with the code page's default
    // character for what it cannot hold. Null when it is `name`.
    const char* tagName = nullptr;
    std::size_t tagNameLength = 0;
    FileTime creationTime = kUnknownFileTime;
    FileTime lastWriteTime = kUnknownFileTime;
    std::uint64_t size = 0;  // in bytes
    EntryDetails details;
};

// The directory prefix of `directoryPath`: the path followed by a separator,
// none added when it already ends in one (or, on Windows, is a bare drive
// such as "C:"), and empty for the empty path. On Windows, a last name's
// trailing dots and spaces go first, as the system drops them when it opens
// the path ("C:\data " lists C:\data, whose prefix is "C:\data\"). Records
// are folder + name, and the paths the search builds are prefix + name.
void makeDirectoryPrefix(const std::string& directoryPath, std::string& prefix);

// The test seam's hook of one search (see setListingFaultHook below).
enum class ListingCall;
using ListingFaultHook = int (*)(ListingCall call, const std::string& directoryPath);
// For tests, on Windows: rewrites in place each name a listing reads (its
// `units` UTF-16 units) before anything else reads it, standing in for a
// file system that holds names Wine's cannot, such as one with an unpaired
// surrogate.
using ListedNameHook = void (*)(wchar_t* name, std::size_t units);

// Where a search started. Directories below the root are opened relative to
// it, never through a link; see openListing.
struct SearchAnchor {
    std::string rootPath;    // the root exactly as the host gave it
    std::string rootPrefix;  // makeDirectoryPrefix of the root
    NativeDirectory rootDirectory = kNoDirectory;
    // Why the root could not be opened; 0 when it was.
    SystemError rootError = 0;
    bool rootIsNotADirectory = false;  // the root exists and is no directory
    // With stayOnRootFileSystem, openListing lists nothing of a directory on
    // another file system than rootFileSystem.
    bool stayOnRootFileSystem = false;
    FileSystemId rootFileSystem{};
    // With followLinks, directories below the root are opened through any
    // link on their path, and readEntryDetails reads a link's target.
    bool followLinks = false;
    // What readEntryDetails reads beyond the times and the size.
    EntryDetailMask details = 0;
    // For tests, on Linux: the most bytes one read of a directory's entries
    // may return (0: the whole buffer), as FUSE and NFS return short batches
    // while more entries follow.
    std::size_t batchBytes = 0;
    // The search's own fault hook; null leaves the process-wide one.
    ListingFaultHook listingFault = nullptr;
    // How the root is read and the names are spelt.
    NameEncoding names = NameEncoding::host;
    ListedNameHook listedNameHook = nullptr;
};

struct AnchorOptions {
    bool stayOnRootFileSystem = false;
    bool followLinks = false;
    EntryDetailMask details = 0;
    std::size_t batchBytes = 0;
    ListingFaultHook listingFault = nullptr;
    NameEncoding names = NameEncoding::host;
    ListedNameHook listedNameHook = nullptr;
};

// Opens the root for a search; an anchor whose root cannot be opened makes
// every openListing below it fail, and says why in rootError.
void openAnchor(SearchAnchor& anchor, const std::string& rootPath, const AnchorOptions& options);
void closeAnchor(SearchAnchor& anchor);

// The directory prefix of a directory the search lists: makeDirectoryPrefix
// of its path, except where the anchor's names are exact UTF-8 on Windows:
// there the root's prefix is the anchor's rootPrefix, and below it the path
// and a separator (a last name's trailing dots and spaces are part of its
// exact name, and the directory is opened by that name).
void makeListedDirectoryPrefix(const SearchAnchor& anchor, const std::string& directoryPath, bool isRoot,
                               std::string& prefix);

// Why the last openListing, nextEntry or readEntryDetails on a listing
// returned false.
enum class ListingStop {
    endOfListing,     // every entry has been read (or the directory is empty)
    otherFileSystem,  // not listed: another file system than the root's
    openFailed,       // the directory could not be opened; listing.error says why
    readFailed,       // reading entries failed; listing.error says why
    detailsFailed,    // readEntryDetails failed; listing.error says why
};

// Opens the directory at `directoryPath` (the root or a directory below it)
// and fills the first entry. The path is what the host sees: the root exactly
// as the host gave it, then a separator and a name for every level. `key` is
// the platform's own exact form of the same directory, where the host's
// encoding cannot hold every name: default-made for the root,
// subdirectoryKey's for a directory below. Both must outlive the listing, which
// keeps pointers to them. Returns false when
// the directory cannot be listed or yields no entry; listing.stop and
// listing.error say which, and the listing is then closed.
bool openListing(DirectoryListing& listing, const SearchAnchor& anchor, const std::string& directoryPath,
                 const DirectoryKey& key, ListingEntry& entry);

// Fills the next entry; false at the end of the listing or when it fails
// (listing.stop and listing.error say which).
bool nextEntry(DirectoryListing& listing, ListingEntry& entry);

// The key of the current entry, a subdirectory of the directory being
// listed, to be pushed beside its path.
void subdirectoryKey(const DirectoryListing& listing, const ListingEntry& entry, DirectoryKey& key);

// Fills the times and the size of the current entry (a file or, when the
// host asks for directories, a directory), and the details the anchor asks
// for. False, with listing.error set, when the details cannot be read (the
// entry vanished, for one).
bool readEntryDetails(DirectoryListing& listing, ListingEntry& entry);

// With an anchor that follows links: learns what the current entry, a link,
// points to. True when it points to something; entry.kind is then the
// target's kind, and readEntryDetails reads the target. False when it points
// nowhere (dangling, or a loop of links): the entry stays a link.
bool followLink(DirectoryListing& listing, ListingEntry& entry);

// The identity of the directory the listing has open, for telling a loop
// when links are followed.
EntryIdentity listedDirectoryIdentity(const DirectoryListing& listing);

// Closes the directory; the listing's buffer is kept for the next one.
void closeListing(DirectoryListing& listing);

// Ignore files: reading them where the search lists, and finding the git
// work tree the root lies in.
//
// Reads the whole of the regular file `name` (spelt as the anchor spells
// names) in the directory the listing has open, without following a link. False with `error` set when it cannot
// be read; `missing` then says whether there is no such file, which is no
// failure. A link by that name is not read, and is a failure (git warns of
// one).
bool readFileInListedDirectory(const DirectoryListing& listing, const char* name, std::string& content,
                               SystemError& error, bool& missing);
// Whether the directory the listing has open holds a git repository of its
// own, as git tells one: ".git" is a directory with HEAD, objects and refs,
// or a file that begins "gitdir: ". An empty ".git" is none.
bool listedDirectoryHoldsRepository(const DirectoryListing& listing);

// The git work tree the root lies in, found as git finds it: the root or
// the nearest directory above it that holds a repository, looked for no
// further than the root's file system (on Linux). `parents` are the directories from the root's
// parent up to the work tree's top, nearest first; `namesBelowTop` are the
// names from the top down to the root, in the encoding of ignoreRuleName.
struct WorkTreeAbove {
    bool found = false;
    std::vector<NativePath> parents;
    std::vector<std::string> namesBelowTop;
};
WorkTreeAbove findWorkTreeAbove(const SearchAnchor& anchor);
// readFileInListedDirectory for one of those parents, `name` spelt as the
// anchor's names are.
bool readFileInParent(const SearchAnchor& anchor, const NativePath& parent, const char* name, std::string& content,
                      SystemError& error, bool& missing);

// The name the ignore rules test for the current entry: its real name in
// the encoding git reads ignore files in, UTF-8 (the name itself on POSIX
// systems, where names are bytes; on Windows the UTF-8 form of the UTF-16
// name, whatever the host's code page and whatever stands in for the name
// in the host's path). Valid until the next call on the listing.
std::string_view ignoreRuleName(DirectoryListing& listing, const ListingEntry& entry);

// The rules a host gives (FileSearch_AddIgnoreRules) in that encoding: on
// Windows they are text of the host's code page, as every string it gives,
// and are converted; elsewhere they stay as given.
std::string hostRulesInRuleEncoding(const std::string& rules);

// Reads the info/exclude that git applies to the work tree whose top holds
// ".git": that of the ".git" directory, or of the directory a ".git" file
// names ("gitdir: PATH", from the top when relative), and for a linked
// worktree that of the main repository, which the worktree's own directory
// names in "commondir", since worktrees share info/. A link on the way is
// followed, as git follows one there. `missing` as for
// readFileInListedDirectory: no repository, no info/exclude. This one for
// the directory the listing has open (a repository found below the root),
// the next for the top of the work tree the root lies in.
bool readRepositoryExcludeInListedDirectory(const DirectoryListing& listing, std::string& content, SystemError& error,
                                            bool& missing);
bool readRepositoryExcludeOfWorkTree(const SearchAnchor& anchor, const WorkTreeAbove& tree, std::string& content,
                                     SystemError& error, bool& missing);

// A file time split into UTC calendar fields (proleptic Gregorian).
struct SystemTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// False for a time outside the shown range.
bool fileTimeToSystemTime(FileTime time, SystemTime& fields);

// Test seam: a hook that may make a listing call fail as the system would.
// It receives the call and the directory path and returns 0 to let the call
// proceed, or an errno value to fail it. Only tests install one.
//   openDirectory   opening a directory for listing
//   readEntries     each read of a batch of entries
//   readDetails     reading one file's times and size (the file is skipped)
//   resolveBeneath  the kernel's confined open (openat2) of a path below the
//                   root, called with that relative path; ENOSYS or EPERM
//                   make the layer fall back to its component-by-component
//                   walk as on a kernel or filter that refuses openat2.
// Installing or removing a hook forgets such a fall-back. A search whose
// anchor carries a hook of its own (AnchorOptions::listingFault) calls only
// that one; the hook set here serves every other search of the process.
enum class ListingCall { openDirectory, readEntries, readDetails, resolveBeneath };
void setListingFaultHook(ListingFaultHook hook);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_LISTING_H
