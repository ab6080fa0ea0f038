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
// A file with more than one hard link counts once (as du counts it), unless
// links are counted: under the first of its paths in name order that the
// walk meets (linked_file_owners.h), whatever order the threads deliver
// them in; over several roots, under the first root that meets it.
//
// Not thread-safe: add() and markUnreadable() rely on the library's delivery
// lock; the progress counters alone may be read from any thread.
#ifndef FERROW_DU_TALLY_USAGE_TALLY_H
#define FERROW_DU_TALLY_USAGE_TALLY_H

#include <ferrow/search_options.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/name_encoding.h"
#include "system/root_status.h"
#include "tally/directory_index.h"
#include "tally/file_store.h"
#include "tally/inode_set.h"
#include "tally/linked_file_owners.h"
#include "tally/name_arena.h"
#include "tally/seen_directories.h"

namespace ferrow_du {

// The separator of the platform's paths, as the library writes them.
#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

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
    std::uint64_t directEntries = 0;     // every entry listed in it, but those -E leaves out
    std::uint64_t directInodes = 0;      // itself and the files counted in it, as du --inodes
    std::int64_t directLatestWrite = 0;  // its own last change and its files'
    // The whole subtree, this directory included: filled by sumTotals, and
    // kept current during the walk when the tally is live.
    std::uint64_t apparentBytes = 0;
    std::uint64_t diskBytes = 0;
    std::uint64_t entries = 0;  // entries below it
    std::uint64_t inodes = 0;
    std::int64_t latestWrite = 0;
    std::vector<DirectoryUsage*> children;
    FileList files;  // only when the tally keeps files
};

// The (device, inode) of the files counted by the walks of earlier roots (and
// met so far, where any file may be met twice), as du counts a file once over
// all its arguments.
using LinkedInodes = InodeSet;

struct TallySettings {
    bool apparentSize = false;  // for the progress line's bytes
    bool countLinks = false;
    // The walk reads each file's number of links. Where it does not, any
    // regular file with an identity may have other links and waits for its
    // owner.
    bool linkCountsRead = true;
    bool followLinks = false;  // then a directory met twice counts once too
    // Any file may be met more than once (links followed, or several
    // roots), not only one with several links: every file is then counted
    // through the set of (device, inode).
    bool anyFileMetTwice = false;
    bool oneFileSystem = false;
    bool keepFiles = false;
    // The browser reads the tree while it is walked: every entry's sizes go
    // up the chain of its directories at once, under liveLock().
    bool live = false;
    std::vector<std::string> excludes;      // -E: name patterns
    std::vector<std::string> pathExcludes;  // --exclude: du's path patterns
    // What --exclude matches paths of the current directory against (du's
    // "./"); empty for a ROOT given.
    std::string pathPrefix;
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

    // -E and --exclude: whether the entry at `path` named `name` is left
    // out. Safe from any thread (the directory filter calls it on the
    // workers at once).
    bool excludes(std::string_view path, std::string_view name) const;

    // After the walk: the owners of the hard-linked files still waiting,
    // every directory's totals, and its children in place.
    DirectoryUsage& sumTotals();

    // Live: held by add() and markUnreadable(); the browser holds it to read
    // the tree during the walk.
    std::mutex& liveLock() { return liveLock_; }
    bool live() const { return settings_.live; }
    const DirectoryUsage& root() const { return root_; }

    const std::atomic<std::uint64_t>& entriesSeen() const { return entriesSeen_; }
    const std::atomic<std::uint64_t>& bytesSeen() const { return bytesSeen_; }

private:
    DirectoryUsage& folderOf(const EntryView& entry);
    // entry.folder, spelt by a string that lives as long as the tally: the
    // key of the folder's record, after folderOf.
    std::string_view stableFolderOf(const EntryView& entry);
    // False for the second and later links to a file already counted, and
    // for a file with several links, whose owner linkedOwners_ decides.
    bool countsOnce(const EntryInfo& info);
    bool ownerDecides(const EntryInfo& info) const;
    void addEntry(const EntryView& entry);
    // Counts a file's sizes in `folder` (and, live, in every directory above).
    void countFile(DirectoryUsage& folder, std::uint64_t apparent, std::uint64_t disk, std::int64_t lastWrite);
    void settleOwner(const InodeKey& key, std::uint64_t linkCount, const LinkPlace& owner);
    // How linkedOwners_ settles the files met without their link counts.
    LinkedFileOwners::UncountedLinks uncountedLinksFor(const TallySettings& settings);
    // markUnreadable's work, with liveLock_ held when the tally is live.
    void markReadError(const std::string& path);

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
    std::string rootFolder_;       // the folder of the root's entries
    DirectoryUsage* lastUsage_ = nullptr;
    LinkedFileOwners linkedOwners_;
    FileStore keptFiles_;
    NameArena uncountedNames_;   // the names of files met without link counts and not kept
    std::string linkCountPath_;  // room for the path of a file whose link count is read
    std::mutex liveLock_;
    std::atomic<std::uint64_t> entriesSeen_{0};
    std::atomic<std::uint64_t> bytesSeen_{0};
};

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_USAGE_TALLY_H
