// The entries handed to the tally's own thread reach the tally as they would
// directly: over many batches, with failures among them in their places, and
// with the kept files and hard-link owners of a direct tally.
#include "tally/queued_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrow_du {
namespace {

// One delivery of a synthetic walk: `top` holds 40 directories of 150
// entries each; some files share an inode (hard links), some directories
// cannot be read whole.
struct Delivery {
    std::string fullPath, folder, name;
    EntryInfo info;
    std::int64_t size = 0;
    bool unreadable = false;  // a failure of the directory at fullPath, not an entry
};

std::vector<Delivery> syntheticWalk() {
    std::vector<Delivery> walk;
    for (int d = 0; d < 40; ++d) {
        Delivery directory;
        directory.folder = "top/";
        directory.name = "d" + std::to_string(d);
        directory.fullPath = directory.folder + directory.name;
        directory.info.kind = EntryKind::directory;
        directory.info.depth = 1;
        directory.info.details = kEntryIdentity | kEntryLinkCount | kEntryAllocated;
        directory.info.device = 1;
        directory.info.inode = 100000 + d;
        directory.info.linkCount = 2;
        directory.info.allocatedSize = 4096;
        walk.push_back(directory);
        if (d % 7 == 3) {
            Delivery failure;
            failure.fullPath = directory.fullPath;
            failure.unreadable = true;
            walk.push_back(failure);
        }
    }
    for (int d = 0; d < 40; ++d)
        for (int f = 0; f < 150; ++f) {
            Delivery file;
            file.folder = "top/d" + std::to_string(d) + "/";
            file.name = "file" + std::to_string(f) + std::string(static_cast<std::size_t>(f % 60), 'x');
            file.fullPath = file.folder + file.name;
            file.info.kind = EntryKind::regularFile;
            file.info.depth = 2;
            file.info.details = kEntryIdentity | kEntryLinkCount | kEntryAllocated;
            file.info.device = 1;
            file.info.inode = f % 10 == 0 ? 50 + f : 1000 * d + f;  // every tenth linked across all 40
            file.info.linkCount = f % 10 == 0 ? 40 : 1;
            file.info.allocatedSize = 4096 * static_cast<std::uint64_t>(1 + f % 3);
            file.size = 100 + f;
            walk.push_back(file);
        }
    return walk;
}

EntryView viewOf(const Delivery& delivery) {
    EntryView view;
    view.fullPath = delivery.fullPath;
    view.folder = delivery.folder;
    view.name = delivery.name;
    view.size = delivery.size;
    view.lastWriteSeconds = delivery.size * 3;
    view.hasLastWriteTime = true;
    view.info = delivery.info;
    return view;
}

// Every directory's totals and kept files, as text to compare.
std::string summary(const DirectoryUsage& directory) {
    std::string text = directory.name + " " + std::to_string(directory.diskBytes) + " " +
                       std::to_string(directory.apparentBytes) + " " + std::to_string(directory.entries) + " " +
                       std::to_string(directory.inodes) + " " + std::to_string(directory.latestWrite) +
                       (directory.readError ? " unreadable" : "") + "\n";
    for (const FileUsage& file : directory.files)
        text += "  " + std::string(file.name) + (file.counted ? " counted\n" : "\n");
    for (const DirectoryUsage* child : directory.children) text += summary(*child);
    return text;
}

TEST(QueuedTally, TheTallyHearsWhatItWouldHearDirectly) {
    const std::vector<Delivery> walk = syntheticWalk();
    RootStatus rootStatus;
    rootStatus.found = rootStatus.isDirectory = rootStatus.hasIdentity = true;
    rootStatus.device = 1;
    TallySettings settings;
    settings.keepFiles = true;
    const auto tallied = [&](bool throughTheQueue) {
        LinkedInodes linkedInodes(true);
        UsageTally tally("top", rootStatus, settings, linkedInodes);
        QueuedTally queued(tally, true);
        for (const Delivery& delivery : walk) {
            if (delivery.unreadable && throughTheQueue)
                queued.markUnreadable(delivery.fullPath);
            else if (delivery.unreadable)
                tally.markUnreadable(delivery.fullPath);
            else if (throughTheQueue)
                queued.add(viewOf(delivery));
            else
                tally.add(viewOf(delivery));
        }
        queued.finish();
        return summary(tally.sumTotals());
    };
    const std::string direct = tallied(false);
    EXPECT_NE(direct.find(" unreadable"), std::string::npos);
    EXPECT_EQ(tallied(true), direct);
}

}  // namespace
}  // namespace ferrow_du
