// Directory listing on Linux: getdents64 into a per-worker buffer, statx for
// the details of the entries that need them.
//
// Safety on trees that others control: a directory below the root is opened
// relative to the root's descriptor without following a link in any
// component (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or one
// O_NOFOLLOW openat per component where openat2 is refused). A directory that
// is swapped for a link while the search runs therefore fails to open instead
// of leading the search out of the tree, and paths longer than PATH_MAX are
// opened in pieces instead of being refused. A search that follows links
// gives that up on purpose: its directories are opened through any link.
#include "platform/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace ferrow::platform {
namespace {

constexpr unsigned kDetailsMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
constexpr int kDirectoryOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kFollowingOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// The room getdents64 needs for any one record: a 255-byte name.
constexpr std::size_t kLargestRecord = sizeof(struct dirent64);

// What statx is asked for: the times and the size, and what the host wants.
unsigned statxMaskFor(EntryDetailMask details) {
    unsigned mask = kDetailsMask;
    if (details & kEntryIdentity) mask |= STATX_INO;
    if (details & kEntryLinkCount) mask |= STATX_NLINK;
    if (details & kEntryMode) mask |= STATX_MODE;
    if (details & kEntryOwner) mask |= STATX_UID | STATX_GID;
    if (details & kEntryAllocated) mask |= STATX_BLOCKS;
    return mask;
}

std::atomic<ListingFaultHook> faultHook{nullptr};
std::atomic<bool> openat2Refused{false};

int injectedFault(const SearchAnchor& anchor, ListingCall call, const std::string& directoryPath) {
    const ListingFaultHook hook = anchor.listingFault ? anchor.listingFault : faultHook.load(std::memory_order_relaxed);
    return hook ? hook(call, directoryPath) : 0;
}

FileTime fileTimeFromUnix(const statx_timestamp& stamp) { return FileTime{stamp.tv_sec, stamp.tv_nsec}; }

EntryKind kindOfDirectoryEntryType(unsigned char type) {
    switch (type) {
        case DT_REG:
            return EntryKind::regularFile;
        case DT_DIR:
            return EntryKind::directory;
        case DT_LNK:
            return EntryKind::symbolicLink;
        case DT_FIFO:
            return EntryKind::fifo;
        case DT_SOCK:
            return EntryKind::socket;
        case DT_BLK:
            return EntryKind::blockDevice;
        case DT_CHR:
            return EntryKind::characterDevice;
        default:
            return EntryKind::other;
    }
}

EntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::regularFile;
    if (S_ISDIR(mode)) return EntryKind::directory;
    if (S_ISLNK(mode)) return EntryKind::symbolicLink;
    if (S_ISFIFO(mode)) return EntryKind::fifo;
    if (S_ISSOCK(mode)) return EntryKind::socket;
    if (S_ISBLK(mode)) return EntryKind::blockDevice;
    if (S_ISCHR(mode)) return EntryKind::characterDevice;
    return EntryKind::other;
}

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

void fillDetails(const struct statx& details, ListingEntry& entry) {
    entry.size = details.stx_size;
    entry.lastWriteTime = (details.stx_mask & STATX_MTIME) ? fileTimeFromUnix(details.stx_mtime) : kUnknownFileTime;
    entry.creationTime = (details.stx_mask & STATX_BTIME) ? fileTimeFromUnix(details.stx_btime) : kUnknownFileTime;
}

// The details the host asked for, from what statx returned; a link's target
// kind takes one more statx, through the link.
void fillWantedDetails(const DirectoryListing& listing, ListingEntry& entry, EntryDetailMask wanted) {
    const struct statx& details = listing.cachedDetails;
    EntryDetails& out = entry.details;
    out.read = 0;
    if ((wanted & kEntryIdentity) && (details.stx_mask & STATX_INO)) {
        out.identity = EntryIdentity{makedev(details.stx_dev_major, details.stx_dev_minor), details.stx_ino};
        out.read |= kEntryIdentity;
    }
    if ((wanted & kEntryLinkCount) && (details.stx_mask & STATX_NLINK)) {
        out.linkCount = details.stx_nlink;
        out.read |= kEntryLinkCount;
    }
    if ((wanted & kEntryMode) && (details.stx_mask & STATX_MODE)) {
        out.mode = details.stx_mode;
        out.read |= kEntryMode;
    }
    if ((wanted & kEntryOwner) && (details.stx_mask & (STATX_UID | STATX_GID)) == (STATX_UID | STATX_GID)) {
        out.ownerId = details.stx_uid;
        out.groupId = details.stx_gid;
        out.read |= kEntryOwner;
    }
    if ((wanted & kEntryAllocated) && (details.stx_mask & STATX_BLOCKS)) {
        out.allocatedSize = details.stx_blocks * 512;
        out.read |= kEntryAllocated;
    }
    if (wanted & kEntryLinkTarget) {
        out.linkTargetKind = EntryKind::symbolicLink;
        if (listing.linkFollowed) {
            out.linkTargetKind = entry.kind;
        } else if (entry.kind == EntryKind::symbolicLink) {
            struct statx target;
            if (statx(listing.directory, entry.name, AT_NO_AUTOMOUNT, STATX_TYPE, &target) == 0)
                out.linkTargetKind = kindOfMode(target.stx_mode);
        }
        out.read |= kEntryLinkTarget;
    }
}

int openOneStep(const SearchAnchor& anchor, int parent, const char* relativePath, bool follow) {
    // Following links, a directory is wherever its path leads.
    if (follow) return openat(parent, relativePath, kFollowingOpenFlags);
    if (!openat2Refused.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = kDirectoryOpenFlags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        const int refusal = anchor.listingFault || faultHook.load(std::memory_order_relaxed)
                                ? injectedFault(anchor, ListingCall::resolveBeneath, relativePath)
                                : 0;
        errno = refusal;
        const long fd = refusal ? -1 : syscall(SYS_openat2, parent, relativePath, &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) return static_cast<int>(fd);
        // Old kernels and seccomp filters refuse openat2; walk instead.
        openat2Refused.store(true, std::memory_order_relaxed);
    }
    if (std::strchr(relativePath, '/') == nullptr) return openat(parent, relativePath, kDirectoryOpenFlags);
    errno = ENAMETOOLONG;  // ask the caller to walk component by component
    return -1;
}

// Opens `relative` below `root`, in pieces of at most one component (or, with
// openat2, of at most PATH_MAX bytes), closing each intermediate descriptor.
int openBeneath(const SearchAnchor& anchor, int root, const std::string& relative, bool follow) {
    int fd = openOneStep(anchor, root, relative.c_str(), follow);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;

    const bool wholePieces = follow || !openat2Refused.load(std::memory_order_relaxed);
    int current = root;
    std::size_t start = 0;
    std::string piece;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (wholePieces) {
            // Extend the piece over as many whole components as fit in PATH_MAX.
            while (end < relative.size()) {
                std::size_t next = relative.find('/', end + 1);
                if (next == std::string::npos) next = relative.size();
                if (next - start >= PATH_MAX) break;
                end = next;
            }
        }
        piece.assign(relative, start, end - start);
        const int child = openOneStep(anchor, current, piece.c_str(), follow);
        const int savedErrno = errno;
        if (current != root) close(current);
        if (child < 0) {
            errno = savedErrno;
            return -1;
        }
        current = child;
        start = end + 1;
    }
    return current == root ? -1 : current;
}

int openDirectory(const SearchAnchor& anchor, const std::string& directoryPath) {
    if (anchor.rootDirectory < 0) return -1;
    if (directoryPath == anchor.rootPath) return openat(anchor.rootDirectory, ".", kDirectoryOpenFlags);
    const std::string& prefix = anchor.rootPrefix;
    if (directoryPath.size() > prefix.size() && directoryPath.compare(0, prefix.size(), prefix) == 0)
        return openBeneath(anchor, anchor.rootDirectory, directoryPath.substr(prefix.size()), anchor.followLinks);
    // Not below the root: cannot be reached by the search's own pushes.
    return open(directoryPath.c_str(), kDirectoryOpenFlags);
}

// Listings that hold a descriptor, in every worker; see below.
std::atomic<int> openListings{0};

// Opens a directory to list. Out of descriptors, it waits and tries again for
// as long as another listing holds one: that worker gives its descriptor back
// when its directory is finished, and skipping this directory would silently
// lose its whole subtree. When no listing holds one, the descriptors are held
// elsewhere (by the host), and the directory is skipped after a few tries.
int openDirectoryWaitingForDescriptors(const SearchAnchor& anchor, const std::string& directoryPath) {
    constexpr int kTriesWithNoListingOpen = 10;
    int triesWithNoListingOpen = 0;
    for (int attempt = 1;; ++attempt) {
        const int fd = openDirectory(anchor, directoryPath);
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
        if (openListings.load() == 0 && ++triesWithNoListingOpen == kTriesWithNoListingOpen) return fd;
        std::this_thread::sleep_for(std::chrono::microseconds(50 << std::min(attempt, 5)));
    }
}

// One read of entries into the buffer from `used` on; what getdents64
// returns, or -1 with errno set.
long readEntriesInto(DirectoryListing& listing, std::size_t used) {
    if (const int fault = injectedFault(*listing.anchor, ListingCall::readEntries, *listing.path)) {
        errno = fault;
        return -1;
    }
    std::size_t room = kListingBufferSize - used;
    if (listing.anchor->batchBytes != 0) room = std::min(room, std::max(listing.anchor->batchBytes, kLargestRecord));
    return syscall(SYS_getdents64, listing.directory, listing.buffer.get() + used, room);
}

// Refills the buffer; false at the end of the listing or when it fails.
// The first batch is read until the buffer has no room for one more record
// or a read returns 0: only then does the buffer show that the directory
// has no entry of a name (see listedDirectoryHolds). A short batch proves
// nothing, as FUSE and NFS return them while more entries follow. Where the
// end is seen this way, it costs no read: the read that returns 0 would come
// at the end of the listing anyway.
bool readBatch(DirectoryListing& listing) {
    // openListing leaves the buffer empty; later batches follow a full one.
    const bool firstBatch = listing.bufferUsed == 0 && !listing.endSeen;
    listing.bufferUsed = listing.bufferOffset = 0;
    while (!listing.endSeen && listing.deferredError == 0) {
        const long read = readEntriesInto(listing, listing.bufferUsed);
        if (read == 0) listing.endSeen = true;
        if (read < 0) {
            // Entries read before the failure are handed out first.
            if (listing.bufferUsed == 0) {
                listing.error = errno;
                listing.stop = ListingStop::readFailed;
                return false;
            }
            listing.deferredError = errno;
        }
        if (read > 0) listing.bufferUsed += static_cast<std::size_t>(read);
        if (!firstBatch || kListingBufferSize - listing.bufferUsed < kLargestRecord) break;
    }
    if (listing.bufferUsed > 0) return true;
    listing.error = listing.deferredError;
    listing.stop = listing.deferredError != 0 ? ListingStop::readFailed : ListingStop::endOfListing;
    return false;
}

}  // namespace

void setListingFaultHook(ListingFaultHook hook) {
    faultHook.store(hook);
    openat2Refused.store(false);
}

void makeDirectoryPrefix(const std::string& directoryPath, std::string& prefix) {
    prefix = directoryPath;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
}

void makeListedDirectoryPrefix(const SearchAnchor&, const std::string& directoryPath, bool, std::string& prefix) {
    makeDirectoryPrefix(directoryPath, prefix);
}

void openAnchor(SearchAnchor& anchor, const std::string& rootPath, const AnchorOptions& options) {
    closeAnchor(anchor);
    anchor.rootPath = rootPath;
    makeDirectoryPrefix(rootPath, anchor.rootPrefix);
    const bool stayOnRootFileSystem = options.stayOnRootFileSystem;
    anchor.stayOnRootFileSystem = stayOnRootFileSystem;
    anchor.followLinks = options.followLinks;
    anchor.details = options.details;
    anchor.batchBytes = options.batchBytes;
    anchor.listingFault = options.listingFault;
    anchor.names = options.names;  // names are bytes either way
    // The root itself is the host's choice and may be a link.
    const char* const openedPath = rootPath.empty() ? "." : rootPath.c_str();
    anchor.rootDirectory = open(openedPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (anchor.rootDirectory < 0) {
        anchor.rootError = errno;
        struct stat details;
        anchor.rootIsNotADirectory =
            anchor.rootError == ENOTDIR && stat(openedPath, &details) == 0 && !S_ISDIR(details.st_mode);
        return;
    }
    struct stat details;
    if (stayOnRootFileSystem && fstat(anchor.rootDirectory, &details) == 0) anchor.rootFileSystem = details.st_dev;
}

void closeAnchor(SearchAnchor& anchor) {
    if (anchor.rootDirectory >= 0) close(anchor.rootDirectory);
    anchor.rootDirectory = kNoDirectory;
    anchor.rootError = 0;
    anchor.rootIsNotADirectory = false;
}

bool openListing(DirectoryListing& listing, const SearchAnchor& anchor, const std::string& directoryPath,
                 const DirectoryKey&, ListingEntry& entry) {
    closeListing(listing);
    listing.path = &directoryPath;
    listing.anchor = &anchor;
    listing.stop = ListingStop::openFailed;
    if (const int fault = injectedFault(anchor, ListingCall::openDirectory, directoryPath)) {
        listing.error = errno = fault;
        return false;
    }
    listing.directory = openDirectoryWaitingForDescriptors(anchor, directoryPath);
    if (listing.directory < 0) {
        listing.error = errno;
        return false;
    }
    openListings.fetch_add(1);
    if (anchor.stayOnRootFileSystem) {
        struct stat details;
        if (fstat(listing.directory, &details) == 0 && details.st_dev != anchor.rootFileSystem) {
            closeListing(listing);
            listing.stop = ListingStop::otherFileSystem;
            return false;
        }
    }
    if (!listing.buffer) listing.buffer.reset(new char[kListingBufferSize]);
    listing.bufferUsed = listing.bufferOffset = 0;
    listing.endSeen = false;
    listing.deferredError = 0;
    if (nextEntry(listing, entry)) return true;
    closeListing(listing);
    return false;
}

bool nextEntry(DirectoryListing& listing, ListingEntry& entry) {
    for (;;) {
        if (listing.bufferOffset >= listing.bufferUsed && !readBatch(listing)) return false;
        // glibc's dirent64 has the layout of the records getdents64 writes.
        const auto* record = reinterpret_cast<const struct dirent64*>(listing.buffer.get() + listing.bufferOffset);
        listing.bufferOffset += record->d_reclen;

        entry.name = record->d_name;
        entry.nameLength = std::strlen(record->d_name);
        entry.kind = kindOfDirectoryEntryType(record->d_type);
        entry.kindError = 0;
        listing.detailsCached = false;
        listing.linkFollowed = false;
        // Some filesystems do not report the type. "." and ".." are never
        // looked at by the search, so they are not worth a stat.
        if (record->d_type == DT_UNKNOWN && !isDotOrDotDot(record->d_name)) {
            if (statx(listing.directory, record->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                      statxMaskFor(listing.anchor->details), &listing.cachedDetails) != 0) {
                entry.kindError = errno;
                return true;
            }
            listing.detailsCached = true;
            entry.kind = kindOfMode(listing.cachedDetails.stx_mode);
        }
        return true;
    }
}

void subdirectoryKey(const DirectoryListing&, const ListingEntry&, DirectoryKey&) {}

bool readEntryDetails(DirectoryListing& listing, ListingEntry& entry) {
    listing.stop = ListingStop::detailsFailed;
    if (const int fault = injectedFault(*listing.anchor, ListingCall::readDetails, *listing.path)) {
        listing.error = errno = fault;
        return false;
    }
    const EntryDetailMask wanted = listing.anchor->details;
    if (!listing.detailsCached) {
        if (statx(listing.directory, entry.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, statxMaskFor(wanted),
                  &listing.cachedDetails) != 0) {
            listing.error = errno;
            return false;
        }
        listing.detailsCached = true;
    }
    fillDetails(listing.cachedDetails, entry);
    if (wanted != 0) fillWantedDetails(listing, entry, wanted);
    return true;
}

bool followLink(DirectoryListing& listing, ListingEntry& entry) {
    struct statx target;
    if (statx(listing.directory, entry.name, AT_NO_AUTOMOUNT, statxMaskFor(listing.anchor->details), &target) != 0)
        return false;
    listing.cachedDetails = target;
    listing.detailsCached = true;
    listing.linkFollowed = true;
    entry.kind = kindOfMode(target.stx_mode);
    return true;
}

EntryIdentity listedDirectoryIdentity(const DirectoryListing& listing) {
    struct stat details;
    if (fstat(listing.directory, &details) != 0) return EntryIdentity{};
    return EntryIdentity{static_cast<std::uint64_t>(details.st_dev), static_cast<std::uint64_t>(details.st_ino)};
}

std::string_view ignoreRuleName(DirectoryListing&, const ListingEntry& entry) {
    return std::string_view(entry.name, entry.nameLength);
}

void closeListing(DirectoryListing& listing) {
    if (listing.directory >= 0) {
        close(listing.directory);
        openListings.fetch_sub(1);
    }
    listing.directory = -1;
    listing.detailsCached = false;
}

}  // namespace ferrow::platform
