#include "tally/usage_tally.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/filter/glob_pattern.h"
#include "system/link_count.h"
#include "tally/path_patterns.h"

namespace ferrow_du {
namespace {

// The progress counters have one writer at a time (the delivery lock), so a
// plain load and store will do where an atomic addition would lock the bus
// for every entry; the progress line reads them from another thread.
void addSeen(std::atomic<std::uint64_t>& counter, std::uint64_t amount) {
    counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

}  // namespace

UsageTally::UsageTally(const std::string& root, const RootStatus& rootStatus, const TallySettings& settings,
                       LinkedInodes& linkedInodes, const SeenDirectories* seenDirectories)
    : settings_(settings),
      linkedInodes_(linkedInodes),
      seenDirectories_(seenDirectories),
      rootHasIdentity_(rootStatus.hasIdentity),
      rootDevice_(rootStatus.device),
      linkedOwners_(
          linkedInodes.forgetsFilesMetWhole(),
          [this](const InodeKey& key, std::uint64_t linkCount, const LinkPlace& owner) {
              settleOwner(key, linkCount, owner);
          },
          uncountedLinksFor(settings)) {
    root_.name = root.empty() ? "." : root;
    root_.device = rootStatus.device;
    root_.inode = rootStatus.inode;
    root_.selfApparentBytes = rootStatus.apparentBytes;
    root_.selfDiskBytes = rootStatus.diskBytes;
    root_.directInodes = 1;
    root_.apparentBytes = root_.selfApparentBytes;
    root_.diskBytes = root_.selfDiskBytes;
    root_.inodes = 1;
}

bool UsageTally::excludes(std::string_view path, std::string_view name) const {
    for (const std::string& pattern : settings_.excludes)
        if (ferrow_tools::globMatches(pattern, name, false, settings_.encoding)) return true;
    if (settings_.pathExcludes.empty()) return false;
    if (settings_.pathPrefix.empty()) return pathExcluded(settings_.pathExcludes, path, settings_.encoding);
    return pathExcluded(settings_.pathExcludes, settings_.pathPrefix + std::string(path), settings_.encoding);
}

std::string_view UsageTally::stableFolderOf(const EntryView& entry) {
    if (entry.info.depth > 1) return lastFolder_;
    if (rootFolder_.empty()) rootFolder_.assign(entry.folder);
    return rootFolder_;
}

DirectoryUsage& UsageTally::folderOf(const EntryView& entry) {
    if (entry.info.depth == 1) return root_;
    if (lastUsage_ != nullptr && lastFolder_ == entry.folder) return *lastUsage_;
    // The directory's own entry normally came first and made the record.
    auto& found = directories_.findOrAdd(entry.folder);
    lastFolder_ = found.key;
    lastUsage_ = &found.record;
    return found.record;
}

bool UsageTally::ownerDecides(const EntryInfo& info) const {
    if (settings_.countLinks || (info.details & kEntryIdentity) == 0) return false;
    if (settings_.linkCountsRead) return info.kind != EntryKind::directory && info.linkCount > 1;
    // Without counts, any file may have other links (linked_file_owners.h);
    // a file ID of 0 is one the volume does not give.
    return info.kind == EntryKind::regularFile && info.inode != 0;
}

bool UsageTally::countsOnce(const EntryInfo& info) {
    if (settings_.countLinks || (info.details & kEntryIdentity) == 0) return true;
    // Following links, any file may be met twice; otherwise only a file with
    // several links can be. A directory met twice is refused by
    // seenDirectories_ and left out by sumTotals, where the directory filter
    // decided which path meets it first.
    const bool isDirectory = info.kind == EntryKind::directory;
    if (isDirectory) return true;
    if (!settings_.anyFileMetTwice && info.linkCount <= 1) return true;
    return linkedInodes_.meet({info.device, info.inode}, info.linkCount);
}

void UsageTally::countFile(DirectoryUsage& folder, std::uint64_t apparent, std::uint64_t disk, std::int64_t lastWrite) {
    folder.filesApparentBytes += apparent;
    folder.filesDiskBytes += disk;
    ++folder.directInodes;
    folder.directLatestWrite = std::max(folder.directLatestWrite, lastWrite);
    if (!settings_.live) return;
    for (DirectoryUsage* above = &folder; above != nullptr; above = above->parent) {
        above->apparentBytes += apparent;
        above->diskBytes += disk;
        ++above->inodes;
        above->latestWrite = std::max(above->latestWrite, lastWrite);
    }
}

void UsageTally::settleOwner(const InodeKey& key, std::uint64_t linkCount, const LinkPlace& owner) {
    // A later root meets it as counted already.
    if (linkedInodes_.keepsRootsApart()) linkedInodes_.meet(key, linkCount);
    countFile(*owner.folder, owner.apparentBytes, owner.diskBytes, owner.lastWriteSeconds);
    if (owner.kept) owner.kept.setCounted(true);
    if (settings_.linkCountsRead) addSeen(bytesSeen_, settings_.apparentSize ? owner.apparentBytes : owner.diskBytes);
}

LinkedFileOwners::UncountedLinks UsageTally::uncountedLinksFor(const TallySettings& settings) {
    LinkedFileOwners::UncountedLinks links;
    links.shared = [](const LinkPlace& path, std::uint64_t linkCount) {
        if (path.kept)
            path.kept.setLinkCount(static_cast<std::uint32_t>(std::min<std::uint64_t>(linkCount, UINT32_MAX)));
    };
    // Where any file may be met twice, the paths of one identity are one
    // file whatever their counts, as they are with counts.
    if (!settings.anyFileMetTwice)
        links.read = [this, followLinks = settings.followLinks](std::string_view folder, std::string_view name) {
            linkCountPath_.assign(folder).append(name);
            return readLinkCount(linkCountPath_, followLinks);
        };
    return links;
}

void UsageTally::add(const EntryView& entry) {
    if (!settings_.live) return addEntry(entry);
    std::lock_guard<std::mutex> live(liveLock_);
    addEntry(entry);
}

void UsageTally::addEntry(const EntryView& entry) {
    const EntryInfo& info = entry.info;
    addSeen(entriesSeen_, 1);
    DirectoryUsage& folder = folderOf(entry);
    const std::uint64_t apparent = entry.size > 0 ? static_cast<std::uint64_t>(entry.size) : 0;
    const std::uint64_t disk = (info.details & kEntryAllocated) != 0 ? info.allocatedSize : 0;
    const std::int64_t lastWrite = entry.hasLastWriteTime ? entry.lastWriteSeconds : 0;
    const bool isDirectory = info.kind == EntryKind::directory;
    const bool excluded =
        (!settings_.excludes.empty() || !settings_.pathExcludes.empty()) && excludes(entry.fullPath, entry.name);
    if (!excluded) {
        ++folder.directEntries;
        if (settings_.live)
            for (DirectoryUsage* above = &folder; above != nullptr; above = above->parent) ++above->entries;
    }
    // As du -x, a directory on another file system is left out whole, its
    // own blocks too (the library does not descend it).
    const bool otherFileSystem = settings_.oneFileSystem && rootHasIdentity_ && (info.details & kEntryIdentity) != 0 &&
                                 info.device != rootDevice_;
    // du -L tells such a link and counts nothing for it.
    const bool unreachable = settings_.followLinks && info.kind == EntryKind::symbolicLink;
    const bool countable = !excluded && !otherFileSystem && !unreachable;
    // A file met in an earlier root counts there; one with several links
    // waits for the owner of its links to be known.
    const bool metEarlier = countable && ownerDecides(info) && linkedInodes_.keepsRootsApart() &&
                            linkedInodes_.holds({info.device, info.inode});
    const bool waitsForOwner = countable && !metEarlier && ownerDecides(info);
    const bool counted = countable && !metEarlier && !waitsForOwner && countsOnce(info);

    if (isDirectory && !excluded && !otherFileSystem) {
        directoryKey_.assign(entry.fullPath).push_back(kSeparator);
        DirectoryUsage& directory = directories_.findOrAdd(directoryKey_).record;
        directory.name = entry.name;
        directory.parent = &folder;
        directory.depth = info.depth;
        directory.device = info.device;
        directory.inode = info.inode;
        directory.directLatestWrite = std::max(directory.directLatestWrite, lastWrite);
        if (counted) {
            directory.selfApparentBytes = apparent;
            directory.selfDiskBytes = disk;
            directory.directInodes += 1;
        }
        if (settings_.live) {
            directory.apparentBytes += directory.selfApparentBytes;
            directory.diskBytes += directory.selfDiskBytes;
            directory.inodes += counted ? 1 : 0;
            directory.latestWrite = std::max(directory.latestWrite, lastWrite);
            for (DirectoryUsage* above = &folder; above != nullptr; above = above->parent) {
                above->apparentBytes += directory.selfApparentBytes;
                above->diskBytes += directory.selfDiskBytes;
                above->inodes += counted ? 1 : 0;
                above->latestWrite = std::max(above->latestWrite, lastWrite);
            }
        }
        // Linked here, during the walk, where the tally's thread has time
        // to spare, rather than all at once after it.
        folder.children.push_back(&directory);
    } else {
        KeptFile keptFile;
        if (settings_.keepFiles) {
            FileUsage kept;
            kept.name = entry.name;
            kept.apparentBytes = apparent;
            kept.diskBytes = disk;
            kept.device = info.device;
            kept.inode = info.inode;
            kept.linkCount = settings_.countLinks || !settings_.linkCountsRead
                                 ? 1
                                 : static_cast<std::uint32_t>(std::min<std::uint64_t>(info.linkCount, UINT32_MAX));
            kept.lastWriteSeconds = lastWrite;
            kept.counted = counted;
            kept.sharedByInode =
                !settings_.countLinks && settings_.followLinks && !unreachable && (info.details & kEntryIdentity) != 0;
            kept.notRegular = !isDirectory && info.kind != EntryKind::regularFile;
            kept.unreachable = unreachable;
            kept.excluded = excluded;
            kept.otherFileSystem = otherFileSystem;
            // Where counts are not read, settling the owners writes the count
            // of the files with other links.
            keptFile = keptFiles_.add(folder.files, kept, waitsForOwner && !settings_.linkCountsRead);
        }
        if (counted) countFile(folder, apparent, disk, lastWrite);
        const LinkPlace place{&folder, keptFile, apparent, disk, lastWrite};
        if (waitsForOwner && settings_.linkCountsRead)
            linkedOwners_.meet({info.device, info.inode}, info.linkCount, stableFolderOf(entry), entry.name, place);
        else if (waitsForOwner)
            linkedOwners_.meetUncounted({info.device, info.inode}, stableFolderOf(entry),
                                        keptFile ? keptFile.name() : uncountedNames_.keep(entry.name), place);
    }
    // Where counts are not read, nearly every file waits for its owner until
    // the end: the progress line counts it at each path, since hard links
    // are rare there, rather than show no bytes until the walk is done.
    if (counted || (waitsForOwner && !settings_.linkCountsRead))
        addSeen(bytesSeen_, settings_.apparentSize ? apparent : disk);
}

void UsageTally::markUnreadable(const std::string& path) {
    std::unique_lock<std::mutex> live(liveLock_, std::defer_lock);
    if (settings_.live) live.lock();
    markReadError(path);
}

void UsageTally::markReadError(const std::string& path) {
    if (path == root_.name || (path.empty() && root_.name == ".")) {
        root_.readError = true;
        return;
    }
    if (DirectoryUsage* found = directories_.find(path + kSeparator)) found->readError = true;
}

void UsageTally::markUnexamined(const std::string& path) {
    std::unique_lock<std::mutex> live(liveLock_, std::defer_lock);
    if (settings_.live) live.lock();
    const std::size_t separator = path.rfind(kSeparator);
    if (separator == std::string::npos) {
        root_.readError = true;  // an entry of the current directory
        return;
    }
    markReadError(path.substr(0, separator == 0 ? 1 : separator));
}

DirectoryUsage& UsageTally::sumTotals() {
    std::unique_lock<std::mutex> live(liveLock_, std::defer_lock);
    if (settings_.live) live.lock();
    linkedOwners_.settleAll();
    // A directory met again through a link is refused by the filter after
    // the walk linked it to its parent: the links are made again without
    // the refused ones.
    const bool mayBeRefused = seenDirectories_ != nullptr;
    if (mayBeRefused) {
        root_.children.clear();
        for (auto& entry : directories_.entries()) entry.record.children.clear();
    }
    const auto startTotals = [](DirectoryUsage& directory) {
        directory.apparentBytes = directory.selfApparentBytes + directory.filesApparentBytes;
        directory.diskBytes = directory.selfDiskBytes + directory.filesDiskBytes;
        directory.entries = directory.directEntries;
        directory.inodes = directory.directInodes;
        directory.latestWrite = directory.directLatestWrite;
    };
    // The directories summed, with their depths read once here, in the
    // records' own order, where the sums below reach them out of order.
    std::vector<std::pair<int, DirectoryUsage*>> summed;
    summed.reserve(directories_.size());
    int deepest = 0;
    for (auto& [key, directory] : directories_.entries()) {
        // A directory whose own entry never came (it cannot, but the totals
        // must stay whole) is counted under the root.
        if (directory.parent == nullptr) {
            directory.parent = &root_;
            if (!mayBeRefused) root_.children.push_back(&directory);
        }
        if (mayBeRefused) {
            // Met again through a link: neither listed nor counted here.
            if (seenDirectories_->wasRefused(std::string_view(key).substr(0, key.size() - 1))) {
                --directory.parent->directEntries;
                continue;
            }
            directory.parent->children.push_back(&directory);
        }
        startTotals(directory);
        summed.emplace_back(directory.depth, &directory);
        deepest = std::max(deepest, directory.depth);
    }
    startTotals(root_);
    // Deepest first, so that each directory is whole before it is added to
    // its parent: sorted by depth by counting.
    std::vector<std::size_t> nextAtDepth(static_cast<std::size_t>(deepest) + 2, 0);
    for (const auto& [depth, directory] : summed) ++nextAtDepth[static_cast<std::size_t>(deepest - depth) + 1];
    for (std::size_t depth = 1; depth < nextAtDepth.size(); ++depth) nextAtDepth[depth] += nextAtDepth[depth - 1];
    std::vector<DirectoryUsage*> deepestFirst(summed.size());
    for (const auto& [depth, directory] : summed)
        deepestFirst[nextAtDepth[static_cast<std::size_t>(deepest - depth)]++] = directory;
    for (DirectoryUsage* directory : deepestFirst) {
        DirectoryUsage& parent = *directory->parent;
        parent.apparentBytes += directory->apparentBytes;
        parent.diskBytes += directory->diskBytes;
        parent.entries += directory->entries;
        parent.inodes += directory->inodes;
        parent.latestWrite = std::max(parent.latestWrite, directory->latestWrite);
    }
    return root_;
}

}  // namespace ferrow_du
