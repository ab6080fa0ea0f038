#include "tally/usage_tally.h"

#include <algorithm>

#include "common/filter/glob_pattern.h"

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
      rootDevice_(rootStatus.device) {
    root_.name = root.empty() ? "." : root;
    root_.device = rootStatus.device;
    root_.inode = rootStatus.inode;
    root_.selfApparentBytes = rootStatus.apparentBytes;
    root_.selfDiskBytes = rootStatus.diskBytes;
}

bool UsageTally::excludes(std::string_view name) const {
    for (const std::string& pattern : settings_.excludes)
        if (ferrow_tools::globMatches(pattern, name, false, settings_.encoding)) return true;
    return false;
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

void UsageTally::add(const EntryView& entry) {
    const EntryInfo& info = entry.info;
    addSeen(entriesSeen_, 1);
    DirectoryUsage& folder = folderOf(entry);
    ++folder.directEntries;
    const std::uint64_t apparent = entry.size > 0 ? static_cast<std::uint64_t>(entry.size) : 0;
    const std::uint64_t disk = (info.details & kEntryAllocated) != 0 ? info.allocatedSize : 0;
    const bool isDirectory = info.kind == EntryKind::directory;
    const bool excluded = !settings_.excludes.empty() && excludes(entry.name);
    // As du -x, a directory on another file system is left out whole, its
    // own blocks too (the library does not descend it).
    const bool otherFileSystem = settings_.oneFileSystem && rootHasIdentity_ && (info.details & kEntryIdentity) != 0 &&
                                 info.device != rootDevice_;
    // du -L tells such a link and counts nothing for it.
    const bool unreachable = settings_.followLinks && info.kind == EntryKind::symbolicLink;
    const bool counted = !excluded && !otherFileSystem && !unreachable && countsOnce(info);

    if (isDirectory && !excluded && !otherFileSystem) {
        directoryKey_.assign(entry.fullPath).push_back(kSeparator);
        DirectoryUsage& directory = directories_.findOrAdd(directoryKey_).record;
        directory.name = entry.name;
        directory.parent = &folder;
        directory.depth = info.depth;
        directory.device = info.device;
        directory.inode = info.inode;
        if (counted) {
            directory.selfApparentBytes = apparent;
            directory.selfDiskBytes = disk;
        }
    } else {
        if (counted) {
            folder.filesApparentBytes += apparent;
            folder.filesDiskBytes += disk;
        }
        if (settings_.keepFiles) {
            ExportedFile exported;
            exported.name = entry.name;
            exported.apparentBytes = apparent;
            exported.diskBytes = disk;
            exported.device = info.device;
            exported.inode = info.inode;
            exported.linkCount = settings_.countLinks ? 1 : info.linkCount;
            exported.sharedByInode =
                !settings_.countLinks && settings_.followLinks && !unreachable && (info.details & kEntryIdentity) != 0;
            exported.notRegular = !isDirectory && info.kind != EntryKind::regularFile;
            exported.unreachable = unreachable;
            exported.excluded = excluded;
            exported.otherFileSystem = otherFileSystem;
            folder.files.push_back(std::move(exported));
        }
    }
    if (counted) addSeen(bytesSeen_, settings_.apparentSize ? apparent : disk);
}

void UsageTally::markUnreadable(const std::string& path) {
    if (path == root_.name || (path.empty() && root_.name == ".")) {
        root_.readError = true;
        return;
    }
    if (DirectoryUsage* found = directories_.find(path + kSeparator)) found->readError = true;
}

void UsageTally::markUnexamined(const std::string& path) {
    const std::size_t separator = path.rfind(kSeparator);
    if (separator == std::string::npos) {
        root_.readError = true;  // an entry of the current directory
        return;
    }
    markUnreadable(path.substr(0, separator == 0 ? 1 : separator));
}

DirectoryUsage& UsageTally::sumTotals() {
    std::vector<DirectoryUsage*> deepestFirst;
    deepestFirst.reserve(directories_.size());
    for (auto& [key, directory] : directories_.entries()) {
        // A directory whose own entry never came (it cannot, but the totals
        // must stay whole) is counted under the root.
        if (directory.parent == nullptr) directory.parent = &root_;
        // Met again through a link: neither listed nor counted here.
        if (seenDirectories_ != nullptr &&
            seenDirectories_->wasRefused(std::string_view(key).substr(0, key.size() - 1))) {
            --directory.parent->directEntries;
            continue;
        }
        directory.parent->children.push_back(&directory);
        deepestFirst.push_back(&directory);
    }
    const auto startTotals = [](DirectoryUsage& directory) {
        directory.apparentBytes = directory.selfApparentBytes + directory.filesApparentBytes;
        directory.diskBytes = directory.selfDiskBytes + directory.filesDiskBytes;
        directory.entries = directory.directEntries;
    };
    for (DirectoryUsage* directory : deepestFirst) startTotals(*directory);
    startTotals(root_);
    std::sort(deepestFirst.begin(), deepestFirst.end(),
              [](const DirectoryUsage* a, const DirectoryUsage* b) { return a->depth > b->depth; });
    for (DirectoryUsage* directory : deepestFirst) {
        DirectoryUsage& parent = *directory->parent;
        parent.apparentBytes += directory->apparentBytes;
        parent.diskBytes += directory->diskBytes;
        parent.entries += directory->entries;
    }
    return root_;
}

}  // namespace ferrow_du
