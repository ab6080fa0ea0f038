// The sizes of one walk, gathered from the library's deliveries into one
// record per directory: never one per file, unless an export asks for the
// files (then each directory also keeps its files' names and sizes).
//
// Map: the entry-view callback calls add() for every entry, one call at a
// time under the library's delivery lock, and nothing of the entry is kept
// but its sizes (no record is made for it); the entry's size goes to the
// record of its folder (looked up by the folder string, the last one kept at
// hand since a directory's entries come together), and a directory entry
// also makes the record of the directory itself, linked to its parent's.
// After the walk, sumTotals() adds each directory's subtree into it.
//
// A file with more than one hard link counts once, in the first directory
// that delivers it (as du counts it), unless links are counted: a set of
// (device, inode) holds only such files, so it stays small.
//
// Not thread-safe: add() and markUnreadable() rely on the library's delivery
// lock; the progress counters alone may be read from any thread.
#ifndef FERROW_DU_TALLY_USAGE_TALLY_H
#define FERROW_DU_TALLY_USAGE_TALLY_H

#include <ferrow/search_options.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/name_encoding.h"
#include "system/root_status.h"
#include "tally/directory_index.h"
#include "tally/inode_set.h"
#include "tally/seen_directories.h"

namespace ferrow_du {

// The separator of the platform's paths, as the library writes them.
#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// An entry that is no directory, as the export writes it.
struct ExportedFile {
    std::string name;
    std::uint64_t apparentBytes = 0;
    std::uint64_t diskBytes = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t linkCount = 1;
    // Met through several paths, links followed: counted once by its inode,
    // as a file with several links is.
    bool sharedByInode = false;
    bool notRegular = false;       // a link, device, FIFO or socket
    bool unreachable = false;      // a followed link that leads nowhere: not counted
    bool excluded = false;         // by -E: listed, not counted
    bool otherFileSystem = false;  // by -x: listed, not counted
};

struct DirectoryUsage {
    std::string name;  // the bare name; the root's path as given for the root
    DirectoryUsage* parent = nullptr;
    int depth = 0;  // 0 for the root
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool readError = false;
    // The directory's own inode, and its non-directory entries as counted.
    std::uint64_t selfApparentBytes = 0;
    std::uint64_t selfDiskBytes = 0;
    std::uint64_t filesApparentBytes = 0;
    std::uint64_t filesDiskBytes = 0;
    std::uint64_t directEntries = 0;  // every entry listed in it
    // Filled by sumTotals: the whole subtree, this directory included.
    std::uint64_t apparentBytes = 0;
    std::uint64_t diskBytes = 0;
    std::uint64_t entries = 0;  // entries below it
    std::vector<DirectoryUsage*> children;
    std::vector<ExportedFile> files;  // only when the tally keeps files
};

// The (device, inode) of the multiply linked files met so far, shared by the
// walks of every root, as du counts a file once over all its arguments.
using LinkedInodes = InodeSet;

struct TallySettings {
    bool apparentSize = false;  // for the progress line's bytes
    bool countLinks = false;
    bool followLinks = false;  // then a directory met twice counts once too
    // Any file may be met more than once (links followed, or several
    // roots), not only one with several links: every file is then counted
    // through the set of (device, inode).
    bool anyFileMetTwice = false;
    bool oneFileSystem = false;
    bool keepFiles = false;
    std::vector<std::string> excludes;
    ferrow_tools::NameEncoding encoding;
};

class UsageTally {
public:
    // `seenDirectories` (following links only, else null) says after the
    // walk which directory entries were met again and are left out.
    UsageTally(const std::string& root, const RootStatus& rootStatus, const TallySettings& settings,
               LinkedInodes& linkedInodes, const SeenDirectories* seenDirectories = nullptr);
    UsageTally(const UsageTally&) = delete;
    UsageTally& operator=(const UsageTally&) = delete;

    // One delivered entry; under the delivery lock.
    void add(const EntryView& entry);
    // A directory that could not be read (an error's path); under the lock.
    void markUnreadable(const std::string& path);
    // An entry that could not be examined: its directory is marked as one
    // that could not be read whole, as ncdu marks it; under the lock.
    void markUnexamined(const std::string& path);

    // -E: whether `name` is left out. Safe from any thread (the directory
    // filter calls it on the workers at once).
    bool excludes(std::string_view name) const;

    // After the walk: every directory's totals, and its children in place.
    DirectoryUsage& sumTotals();

    const std::atomic<std::uint64_t>& entriesSeen() const { return entriesSeen_; }
    const std::atomic<std::uint64_t>& bytesSeen() const { return bytesSeen_; }

private:
    DirectoryUsage& folderOf(const EntryView& entry);
    // False for the second and later links to a file already counted.
    bool countsOnce(const EntryInfo& info);

    const TallySettings& settings_;
    LinkedInodes& linkedInodes_;
    const SeenDirectories* seenDirectories_;
    const bool rootHasIdentity_;
    const std::uint64_t rootDevice_;
    DirectoryUsage root_;
    // Keyed by the directory's path and a separator, as FoundFile::folder
    // spells it for its entries.
    DirectoryIndex<DirectoryUsage> directories_;
    std::string directoryKey_;     // room for the key of a directory entry
    std::string_view lastFolder_;  // the key of lastUsage_, kept by directories_
    DirectoryUsage* lastUsage_ = nullptr;
    std::atomic<std::uint64_t> entriesSeen_{0};
    std::atomic<std::uint64_t> bytesSeen_{0};
};

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_USAGE_TALLY_H
