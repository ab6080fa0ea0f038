// The packed file records: every field comes back as written, over lists
// whose files arrive interleaved and over the end of a block, and the marks
// made after a record was written are read back.
#include "tally/file_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ferrow_du {
namespace {

std::vector<FileUsage> read(const FileList& list) {
    std::vector<FileUsage> files;
    for (const FileUsage& file : list) files.push_back(file);
    return files;
}

void expectSame(const FileUsage& got, const FileUsage& wanted) {
    EXPECT_EQ(got.name, wanted.name);
    EXPECT_EQ(got.apparentBytes, wanted.apparentBytes);
    EXPECT_EQ(got.diskBytes, wanted.diskBytes);
    EXPECT_EQ(got.device, wanted.device);
    EXPECT_EQ(got.inode, wanted.inode);
    EXPECT_EQ(got.lastWriteSeconds, wanted.lastWriteSeconds);
    EXPECT_EQ(got.linkCount, wanted.linkCount);
    EXPECT_EQ(got.counted, wanted.counted);
    EXPECT_EQ(got.sharedByInode, wanted.sharedByInode);
    EXPECT_EQ(got.notRegular, wanted.notRegular);
    EXPECT_EQ(got.unreachable, wanted.unreachable);
    EXPECT_EQ(got.excluded, wanted.excluded);
    EXPECT_EQ(got.otherFileSystem, wanted.otherFileSystem);
}

FileUsage fileOf(std::string_view name, std::uint64_t bytes, std::uint64_t device, std::uint32_t links,
                 std::int64_t lastWrite) {
    FileUsage file;
    file.name = name;
    file.apparentBytes = bytes;
    file.diskBytes = bytes * 3;
    file.device = device;
    file.inode = bytes + 7;
    file.linkCount = links;
    file.lastWriteSeconds = lastWrite;
    return file;
}

TEST(FileStore, EveryFieldComesBackAsWritten) {
    const std::string longName(4000, 'n');  // longer than any file system allows: an export may hold it
    std::vector<FileUsage> cases = {
        fileOf("plain", 4096, 2049, 1, 1767000000),
        fileOf("", 0, 2049, 1, 0),
        fileOf("on another device", 1, 77, 1, -1),
        fileOf("linked", 123456789, 2049, 2, -2208988800),
        fileOf("many links", UINT64_MAX / 3, 2049, UINT32_MAX, INT64_MAX),
        fileOf(longName, UINT64_MAX / 3, UINT64_MAX, 0, INT64_MIN),
        fileOf(std::string_view("a\0\xff", 3), 1u << 20, 2049, 1, 1),
    };
    cases[0].counted = true;
    cases[1].sharedByInode = cases[1].notRegular = true;
    cases[2].unreachable = cases[2].excluded = true;
    cases[3].otherFileSystem = cases[3].counted = true;
    cases[5].inode = UINT64_MAX;
    FileStore store;
    FileList list;
    for (const FileUsage& file : cases) store.add(list, file);
    const std::vector<FileUsage> got = read(list);
    ASSERT_EQ(got.size(), cases.size());
    ASSERT_EQ(list.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        expectSame(got[i], cases[i]);
    }
}

TEST(FileStore, InterleavedListsAndFullBlocksKeepEachListsFilesInOrder) {
    // Three directories whose files arrive in turns, long names filling
    // several blocks, so that runs break at each turn and at each block end.
    FileStore store;
    FileList lists[3];
    std::vector<std::string> names;
    std::vector<FileUsage> written[3];
    for (int i = 0; i < 30000; ++i) names.push_back(std::string(100 + i % 150, static_cast<char>('a' + i % 26)));
    for (int i = 0; i < 30000; ++i) {
        const int list = (i / 7) % 3;
        const FileUsage file = fileOf(names[i], static_cast<std::uint64_t>(i), 10 + (i % 5 == 0), 1, i);
        store.add(lists[list], file);
        written[list].push_back(file);
    }
    for (int list = 0; list < 3; ++list) {
        const std::vector<FileUsage> got = read(lists[list]);
        ASSERT_EQ(got.size(), written[list].size());
        for (std::size_t i = 0; i < got.size(); ++i) expectSame(got[i], written[list][i]);
    }
    EXPECT_TRUE(read(FileList()).empty());
}

TEST(FileStore, MarksMadeAfterTheRecordAreReadBack) {
    FileStore store;
    FileList list;
    const KeptFile single = store.add(list, fileOf("single", 10, 1, 1, 5));
    const KeptFile linked = store.add(list, fileOf("linked", 20, 9, 0, 5));  // on another device, links unknown
    single.setCounted(true);
    linked.setCounted(true);
    linked.setLinkCount(3);
    linked.setCounted(false);
    single.setLinkCount(4);  // written with one link: no room, nothing changes
    const KeptFile roomy = store.add(list, fileOf("room for a count", 30, 1, 1, 5), true);
    roomy.setLinkCount(7);
    std::vector<FileUsage> got = read(list);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].linkCount, 7u);
    EXPECT_EQ(roomy.name(), "room for a count");
    EXPECT_TRUE(got[0].counted);
    EXPECT_EQ(got[0].linkCount, 1u);
    EXPECT_FALSE(got[1].counted);
    EXPECT_EQ(got[1].linkCount, 3u);
    EXPECT_EQ(got[1].device, 9u);
    EXPECT_EQ(got[1].name, "linked");
    // Marks reached through a list's reading, as the export reader makes them.
    for (auto file = list.begin(); file != list.end(); ++file) file.kept().setCounted(file->name == "linked");
    got = read(list);
    EXPECT_FALSE(got[0].counted);
    EXPECT_TRUE(got[1].counted);
}

}  // namespace
}  // namespace ferrow_du
