// ferrow: opt-in options of a search, beside the six functions of
// <ferrow/ferrow.h>.
//
// Each option is a function of its own, and a host that calls none of them
// gets exactly the search that <ferrow/ferrow.h> describes: every
// non-directory entry, dot names skipped, every directory descended, across
// file systems, failures silent. Like the configuring calls, every function
// here is ignored while a search runs, and its setting lasts until it is
// changed again (FileSearch_ResetOptions restores every default).
//
// Binary interface: a later option is a new function, never a new field of
// a record the host builds, so a host built against this header keeps
// working with later versions of the library. The two records the library
// hands to callbacks (EntryInfo, SearchError) are made by the library and
// only ever grow at their end.
#ifndef FERROW_SEARCH_OPTIONS_H
#define FERROW_SEARCH_OPTIONS_H

#include <ferrow/ferrow.h>

#include <boost/function.hpp>
#include <cstdint>
#include <string>
#include <string_view>

// The kind of a directory entry, as the listing reports it (a link is a link,
// whatever it points to). Each kind is one bit of an EntryKindMask.
enum class EntryKind : std::uint32_t {
    regularFile = 1u << 0,
    directory = 1u << 1,
    symbolicLink = 1u << 2,  // on Windows also a junction or another link-like reparse point
    fifo = 1u << 3,
    socket = 1u << 4,
    blockDevice = 1u << 5,
    characterDevice = 1u << 6,
    other = 1u << 7,  // anything the platform reports that is none of the above
};

using EntryKindMask = std::uint32_t;

constexpr EntryKindMask entryKindBit(EntryKind kind) { return static_cast<EntryKindMask>(kind); }

constexpr EntryKindMask kAllEntryKinds = 0xFFu;
// FIFOs, sockets, devices and whatever else is neither a file, a directory
// nor a link.
constexpr EntryKindMask kSpecialEntryKinds = entryKindBit(EntryKind::fifo) | entryKindBit(EntryKind::socket) |
                                             entryKindBit(EntryKind::blockDevice) |
                                             entryKindBit(EntryKind::characterDevice) | entryKindBit(EntryKind::other);
// The default: everything that is not a directory.
constexpr EntryKindMask kNonDirectoryEntryKinds = kAllEntryKinds & ~entryKindBit(EntryKind::directory);

// The details of an entry beyond its times and size that a host may ask for
// (FileSearch_SetEntryDetails), one bit each. On Linux one statx gives them
// all, so asking costs little; on Windows the identity and the allocated size
// come with the listing, and the link count and a link's target cost one open
// of the entry each. What a platform cannot give stays 0 and its bit clear in
// EntryInfo::details.
using EntryDetailMask = std::uint32_t;
constexpr EntryDetailMask kEntryIdentity = 1u << 0;    // device and inode (volume serial and file ID)
constexpr EntryDetailMask kEntryLinkCount = 1u << 1;   // hard links to the entry
constexpr EntryDetailMask kEntryMode = 1u << 2;        // type and permission bits, as st_mode (Linux)
constexpr EntryDetailMask kEntryOwner = 1u << 3;       // owner and group IDs (Linux)
constexpr EntryDetailMask kEntryAllocated = 1u << 4;   // bytes allocated on the device
constexpr EntryDetailMask kEntryLinkTarget = 1u << 5;  // the kind of what a link points to
constexpr EntryDetailMask kAllEntryDetails = 0x3Fu;

// What the search knows of a delivered entry beyond its FoundFile. Made by
// the library and valid for the duration of the call that receives it.
struct EntryInfo {
    EntryKind kind = EntryKind::regularFile;
    int depth = 1;  // 1 for an entry of the root, 2 for one of its subdirectories, ...
    // Since 0.3: the details the host asked for; `details` says which of
    // them were read. A followed link's are its target's.
    EntryDetailMask details = 0;
    std::uint64_t device = 0;         // st_dev; the volume serial number on Windows
    std::uint64_t inode = 0;          // st_ino; the file ID on Windows
    std::uint64_t linkCount = 0;      // st_nlink
    std::uint32_t mode = 0;           // st_mode
    std::uint32_t ownerId = 0;        // st_uid
    std::uint32_t groupId = 0;        // st_gid
    std::uint64_t allocatedSize = 0;  // st_blocks * 512; the allocation size on Windows
    // For a link: the kind of its target, or symbolicLink when it points
    // nowhere (a dangling link, or a loop of links).
    EntryKind linkTargetKind = EntryKind::symbolicLink;
};

// A failure the search met and went past.
enum class SearchFailure : int {
    openRoot = 1,          // the root cannot be opened (missing, no permission, ...)
    rootNotDirectory = 2,  // the root exists and is not a directory
    openDirectory = 3,     // a directory below the root cannot be opened: its subtree is skipped
    readDirectory = 4,     // reading a directory's entries failed before its end: the rest is skipped
    readDetails = 5,       // an entry's details (times, size, kind) cannot be read: the entry is skipped
    startWorker = 6,       // a worker thread cannot be started: the search runs on the others
    directoryLoop = 7,     // a followed link leads to a directory above it: it is not descended
    readIgnoreFile = 8,    // an ignore file cannot be read, or has a line that can never match: the rest applies
};

// What a systemError means, the same on every platform, so that a host can
// test for "permission denied" without knowing errno or the Win32 codes.
enum class PortableError : int {
    none = 0,
    notFound = 1,          // ENOENT; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...
    permissionDenied = 2,  // EACCES, EPERM; ERROR_ACCESS_DENIED, ...
    notADirectory = 3,     // ENOTDIR; ERROR_DIRECTORY
    tooManyOpenFiles = 4,  // EMFILE, ENFILE; ERROR_TOO_MANY_OPEN_FILES
    nameTooLong = 5,       // ENAMETOOLONG; ERROR_FILENAME_EXCED_RANGE
    other = 6,             // anything else, such as an I/O error or a worker that cannot start
};

struct SearchError {
    SearchFailure failure = SearchFailure::openDirectory;
    std::string path;     // as the search built it (the root as the host gave it); empty for startWorker
    int systemError = 0;  // errno on Linux, the Win32 error code (GetLastError) on Windows
    std::string message;  // the system's text for systemError, such as "Permission denied"
    PortableError portableError = PortableError::none;  // systemError mapped, on every platform
};

// Decides whether the search descends a subdirectory. Called for every
// subdirectory the search lists, before it is queued, with its path as the
// search built it (the parent's path, a separator and the name), its bare
// name and its depth (1 for a subdirectory of the root). Returning false
// prunes it: it is never opened, so nothing below it is listed. The
// directory itself is still delivered when directories are among the kinds
// asked for.
//
// Threads: it runs on the worker threads, outside the delivery lock, and
// calls on different workers overlap, so the filter must be safe to call
// concurrently (a pure function of its arguments is). Serialising it behind
// one lock would make every worker wait for it. It may call FileSearch_Abort.
// An exception thrown from it stops the search as one from the found-file
// callback does, and FileSearch_Scan rethrows it.
using DirectoryFilter = boost::function<bool(const std::string& path, const std::string& name, int depth)>;

// Receives every delivered entry with its kind and depth. When set, it
// replaces SearchConfig::foundFileCallback for the deliveries: the pre-filter
// still runs first, and deliveries are still one at a time on the workers.
using FoundEntryCallback = boost::function<void(FoundFile file, const EntryInfo& info)>;

// A delivered entry seen without a record, for a host that reads each entry
// and keeps none (FileSearch_SetEntryViewCallback). Made by the library;
// every view in it is valid only during the call that receives it.
struct EntryView {
    std::string_view fullPath;  // folder followed by name, as FoundFile::fullPath
    std::string_view folder;    // as FoundFile::folder
    std::string_view name;      // as FoundFile::name
    std::int64_t size = 0;      // bytes
    // Seconds since 1970-01-01 00:00:00 UTC and their nanoseconds; the
    // has... flag is false where the system keeps no such time.
    std::int64_t lastWriteSeconds = 0;
    std::uint32_t lastWriteNanoseconds = 0;
    bool hasLastWriteTime = false;
    std::int64_t creationSeconds = 0;
    std::uint32_t creationNanoseconds = 0;
    bool hasCreationTime = false;
    // FoundFile's timestamp texts, only when the host asked for them;
    // empty otherwise.
    std::string_view lastWriteText;
    std::string_view creationText;
    EntryInfo info;
};

// Receives every delivered entry as a view; see FileSearch_SetEntryViewCallback.
using EntryViewCallback = boost::function<void(const EntryView& view)>;

// Hears every failure the search meets. Runs under the delivery lock, so never
// at the same time as the other delivery callbacks or itself: on a worker for
// failures met while listing, on the thread in FileSearch_Scan for the root
// and for a worker that cannot be started. An exception thrown from it stops
// the search and FileSearch_Scan rethrows it.
using SearchErrorCallback = boost::function<void(const SearchError& error)>;

extern "C" {

// The kinds of entry delivered; default kNonDirectoryEntryKinds. A delivered
// directory passes the same file tag as a file, with its own path, name,
// folder, times and size, and is still descended unless the directory filter
// prunes it. A mask without any kind delivers nothing.
FERROW_EXPORT void FileSearch_SetEntryKinds(EntryKindMask kinds);

// Lists names that begin with a dot (files and directories alike; "." and
// ".." never). Default: skipped.
FERROW_EXPORT void FileSearch_SetShowHidden(bool show);

// Does not descend a directory on another file system than the root's (on
// Linux another device, on Windows another volume). The directory itself is
// still listed as an entry of its parent. Default: off.
FERROW_EXPORT void FileSearch_SetOneFileSystem(bool stay);

// An empty filter (the default) descends every directory.
FERROW_EXPORT void FileSearch_SetDirectoryFilter(DirectoryFilter filter);

// An empty callback (the default) delivers through foundFileCallback.
FERROW_EXPORT void FileSearch_SetFoundEntryCallback(FoundEntryCallback callback);

// An empty callback (the default) leaves failures silent.
FERROW_EXPORT void FileSearch_SetErrorCallback(SearchErrorCallback callback);

// Lets the search list up to `directories` directories at once, each on a
// worker thread of its own: the search runs max(workerCount, directories)
// workers, where workerCount is the 1..16 of FileSearch_Init, and values
// above kMaxDirectoriesInFlight count as kMaxDirectoriesInFlight. The default
// (0, or any value up to workerCount) changes nothing. On a cold cache a
// search waits mostly for directories and inodes to come from the device,
// and more reads in flight keep the device busy; see docs/API.md.
//
// The in-flight workers are workers like the others: they deliver through the
// same callbacks, still one delivery at a time, and each handles at most one
// further entry after FileSearch_Abort, so a stop may see up to
// max(workerCount, directories) further entries. They are started when
// opening directories turns slow (the tree is being read from the device)
// and rest while it is quick, so a warm search runs on workerCount threads.
constexpr int kMaxDirectoriesInFlight = 128;
FERROW_EXPORT void FileSearch_SetDirectoriesInFlight(int directories);

// Which entry details to read for every delivered entry (kEntry... bits);
// default 0, which reads nothing beyond the times and the size.
FERROW_EXPORT void FileSearch_SetEntryDetails(EntryDetailMask details);

// Follows symbolic links (on Windows also junctions): a link to a directory
// is descended as the directory, and a link to anything else is delivered
// with its target's kind, times, size and details, under the link's own path
// and name. A link that points nowhere is delivered as a link. A link that
// leads to a directory above it (by device and inode, or volume serial and
// file ID) is reported as SearchFailure::directoryLoop and not descended; the
// one-file-system option still holds. Following gives up the confinement of
// the default search: a followed link may lead anywhere, so may a link that
// replaces a directory while the search runs. Default: off, and links are
// never followed.
FERROW_EXPORT void FileSearch_SetFollowLinks(bool follow);

// With more than one worker, takes the oldest pending directory first, so
// that the tree is read breadth-first: more directories stay pending, and on
// a cold tree fewer workers wait for one. A directory's files still reach the
// host before any file below it, and a stopped search still leaves pending
// what no worker took. One worker keeps the depth-first order. Default: off
// (the newest first, depth-first).
FERROW_EXPORT void FileSearch_SetBreadthFirst(bool breadthFirst);

// Delivers every entry as an EntryView instead of a FoundFile, for a host
// that does not keep the records: nothing is copied for the call, and the
// timestamp texts are made only `withTimeTexts`. It replaces the found-entry
// and found-file callbacks; calls are still one at a time on the workers,
// under the same rules, the file tag applies as before, and an exception
// stops the search as one from the found-file callback does. A pre-filter
// (which takes a record) still runs first: the search then makes each record
// as before, and the view shows it. An empty callback (the default) delivers
// records.
FERROW_EXPORT void FileSearch_SetEntryViewCallback(EntryViewCallback callback, bool withTimeTexts);

// Reads ignore files in every directory the search lists: `names` separated
// by spaces, such as ".gitignore .ignore"; empty (the default) reads none.
// Their rules are git's (gitignore(5)): a deeper file takes precedence over a
// shallower one, a later line over an earlier one, and a file cannot be
// re-included below an ignored directory. An ignored directory is never
// opened and an ignored entry never examined or delivered. Where the root
// lies in a git work tree that begins above it, the ignore files of the
// directories from the work tree's top down to the root apply too, and every
// rule is read relative to the top. A file that cannot be read, or a line
// that can never match, is reported as SearchFailure::readIgnoreFile, and the
// rest applies. Each name is a bare file name, looked up in every directory:
// a name holding a path separator ("conf/rules", or an absolute path; on
// Windows '\\' too) is read nowhere, and each search reports it once as
// SearchFailure::readIgnoreFile with the name as its path, systemError 0 and
// the message "an ignore file name cannot hold a path separator".
FERROW_EXPORT void FileSearch_SetIgnoreFiles(const std::string& names);

// Reads ".gitignore" only inside a git work tree (a directory that holds
// ".git", or lies below one, the root's parents included), as git does;
// other names are read everywhere. Default: off (read everywhere).
FERROW_EXPORT void FileSearch_SetGitIgnoreOnlyInWorkTree(bool onlyInWorkTree);

// Adds a list of rules, written as an ignore file is, that applies to the
// whole tree below every ignore file; a later list takes precedence over an
// earlier one. For rules given on a command line, or a global excludes file
// and .git/info/exclude given for the whole tree
// (FileSearch_SetRepositoryExcludes applies those repository by repository,
// as git does). It applies even without FileSearch_SetIgnoreFiles; a line
// that can never match is left out. FileSearch_ResetOptions removes every
// list.
FERROW_EXPORT void FileSearch_AddIgnoreRules(const std::string& rules);

// Matches the ignore rules without regard to the case of ASCII letters, as
// git does with core.ignorecase (true by default on Windows, where git for
// Windows sets it): "*.TXT" then ignores "a.txt", "[a-c]" takes "B". It
// applies to the ignore files and to every list FileSearch_AddIgnoreRules
// added, before this call or after it. The names of the ignore files are
// looked up as the file system looks names up. Default: off (case counts).
FERROW_EXPORT void FileSearch_SetIgnoreCase(bool ignoreCase);

// Applies git's excludes repository by repository, as git does: where the
// search meets a work tree (the one the root lies in, and each directory
// below the root that holds a repository of its own), the repository's
// .git/info/exclude and the list `globalRules` (written as an ignore file
// is; for git's global excludes file, core.excludesFile) apply to that work
// tree, their paths read from its top. They rank as git ranks them: below
// the work tree's ignore files, the info/exclude above `globalRules`, both
// above the lists of FileSearch_AddIgnoreRules. Inside a nested repository
// the outer one's no longer apply, its own do. The info/exclude is the one
// git reads: in the ".git" directory, in the directory a ".git" file names,
// and for a linked worktree the main repository's. Outside every work tree
// neither applies. It applies even without FileSearch_SetIgnoreFiles; an
// info/exclude that cannot be read, or a line of it that can never match,
// is reported as for an ignore file, and a line of `globalRules` that can
// never match is left out. Default: off (`apply` false), and neither is
// read.
FERROW_EXPORT void FileSearch_SetRepositoryExcludes(bool apply, const std::string& globalRules);

// Restores the default of every option above.
FERROW_EXPORT void FileSearch_ResetOptions();

}  // extern "C"

#endif  // FERROW_SEARCH_OPTIONS_H
