#include "tally/usage_tally.h"

#include <algorithm>

#include "filter/glob_pattern.h"

namespace ferrow_du {

UsageTally::UsageTally(const std::string& root, const RootStatus& rootStatus, const TallySettings& settings,
                       LinkedInodes& linkedInodes)
    : settings_(settings),
      linkedInodes_(linkedInodes),
      rootHasIdentity_(rootStatus.hasIdentity),
      rootDevice_(rootStatus.device) {
    root_.name = root.empty() ? "." : root;
    root_.device = rootStatus.device;
    root_.inode = rootStatus.inode;
    root_.selfApparentBytes = rootStatus.apparentBytes;
    root_.selfDiskBytes = rootStatus.diskBytes;
}

bool UsageTally::excludes(const std::string& name) const {
    for (const std::string& pattern : settings_.excludes)
        if (ferrow_find::globMatches(pattern, name, false, settings_.encoding)) return true;
    return false;
}

DirectoryUsage& UsageTally::folderOf(const FoundFile& file, const EntryInfo& info) {
    if (info.depth == 1) return root_;
    if (lastFolder_ != nullptr && *lastFolder_ == file.folder) return *lastUsage_;
    // The directory's own entry normally came first and made the record.
    auto found = directories_.try_emplace(file.folder).first;
    lastFolder_ = &found->first;
    lastUsage_ = &found->second;
    return found->second;
}

bool UsageTally::countsOnce(const EntryInfo& info) {
    if (settings_.countLinks || (info.details & kEntryIdentity) == 0) return true;
    // Following links, anything may be met twice; otherwise only a file with
    // several links can be (a directory's links are its entries).
    const bool linkedFile = info.kind != EntryKind::directory && info.linkCount > 1;
    if (!settings_.followLinks && !linkedFile) return true;
    return linkedInodes_.insert({info.device, info.inode}).second;
}

void UsageTally::add(const FoundFile& file, const EntryInfo& info) {
    entriesSeen_.fetch_add(1, std::memory_order_relaxed);
    DirectoryUsage& folder = folderOf(file, info);
    ++folder.directEntries;
    const std::uint64_t apparent = file.size > 0 ? static_cast<std::uint64_t>(file.size) : 0;
    const std::uint64_t disk = (info.details & kEntryAllocated) != 0 ? info.allocatedSize : 0;
    const bool isDirectory = info.kind == EntryKind::directory;
    const bool excluded = !settings_.excludes.empty() && excludes(file.name);
    // As du -x, a directory on another file system is left out whole, its
    // own blocks too (the library does not descend it).
    const bool otherFileSystem = settings_.oneFileSystem && rootHasIdentity_ && (info.details & kEntryIdentity) != 0 &&
                                 info.device != rootDevice_;
    const bool counted = !excluded && !otherFileSystem && countsOnce(info);

    if (isDirectory && !excluded && !otherFileSystem) {
        const std::string key = file.fullPath + kSeparator;
        DirectoryUsage& directory = directories_[key];
        directory.name = file.name;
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
            exported.name = file.name;
            exported.apparentBytes = apparent;
            exported.diskBytes = disk;
            exported.inode = info.inode;
            exported.linkCount = settings_.countLinks ? 1 : info.linkCount;
            exported.notRegular = !isDirectory && info.kind != EntryKind::regularFile;
            exported.excluded = excluded;
            exported.otherFileSystem = otherFileSystem;
            folder.files.push_back(std::move(exported));
        }
    }
    if (counted) bytesSeen_.fetch_add(settings_.apparentSize ? apparent : disk, std::memory_order_relaxed);
}

void UsageTally::markUnreadable(const std::string& path) {
    if (path == root_.name || (path.empty() && root_.name == ".")) {
        root_.readError = true;
        return;
    }
    const auto found = directories_.find(path + kSeparator);
    if (found != directories_.end()) found->second.readError = true;
}

DirectoryUsage& UsageTally::sumTotals() {
    std::vector<DirectoryUsage*> deepestFirst;
    deepestFirst.reserve(directories_.size());
    for (auto& [key, directory] : directories_) {
        // A directory whose own entry never came (it cannot, but the totals
        // must stay whole) is counted under the root.
        if (directory.parent == nullptr) directory.parent = &root_;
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
