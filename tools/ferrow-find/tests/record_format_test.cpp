/*
 * Pins the exact bytes of the long listing, the JSON Lines form and the count summary. The record
 * tests start from one sample record, change single fields and append the result to a string, so
 * the output of several records accumulates until the string is cleared.
 */
#include "output/record_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ferrow_find {
namespace {

// Owner and group ids are not set here; the expected 'root' columns rely on their defaults being
// 0. The details flags tell the formatters which parts of info are known.
ResultRecord sampleRecord() {
    ResultRecord record;
    record.file.folder = "dir/";
    record.file.name = "a.txt";
    record.file.fullPath = "dir/a.txt";
    record.file.size = 1234;
    record.file.lastWriteTime = "2024-01-02 03:04:05";
    record.file.creationTime = "2023-06-07 08:09:10";
    record.info.details = kEntryMode | kEntryOwner;
    record.info.mode = S_IFREG | 0644;
    record.info.depth = 2;
    return record;
}

// ls -l's columns; uid and gid 0 are root on every system the tests run on.
TEST(FerrowFindRecordFormat, LongRecordsAreLikeLsMinusL) {
    ResultRecord unknown = sampleRecord();
    unknown.file.size = 0;
    unknown.file.lastWriteTime.clear();
    unknown.info.details = 0;  // as on Windows: no mode, no owner
    ResultRecord otherYear = sampleRecord();
    // A five-digit year makes the time one character longer; the column is padded on the left, so
    // the paths still line up.
    otherYear.file.lastWriteTime = "10000-01-01 00:00:00";
    otherYear.file.size = 5000000000;
    ResultRecord directory = sampleRecord();
    directory.info.kind = EntryKind::directory;
    // The sticky bit in 01777 turns the last x into t, and the directory type gives the leading d.
    directory.info.mode = S_IFDIR | 01777;
    OwnerNames owners;
    std::string out;
    for (const ResultRecord& record : {sampleRecord(), unknown, otherYear, directory})
        appendLongRecord(out, record, {}, owners);
    EXPECT_EQ(out,
              "-rw-r--r-- root     root             1234   2024-01-02 03:04:05  dir/a.txt\n"
              "-????????? -        -                   0                     -  dir/a.txt\n"
              "-rw-r--r-- root     root       5000000000  10000-01-01 00:00:00  dir/a.txt\n"
              "drwxrwxrwt root     root             1234   2024-01-02 03:04:05  dir/a.txt\n");
    out.clear();
    LongListingStyle human;
    human.human = true;
    appendLongRecord(out, otherYear, human, owners);
    // 5000000000 / 2^30 is about 4.66, shown as 4.7G, and the size column is narrower than the one
    // for plain bytes.
    EXPECT_EQ(out, "-rw-r--r-- root     root       4.7G  10000-01-01 00:00:00  dir/a.txt\n");
}

TEST(FerrowFindRecordFormat, JsonCarriesEveryFieldAndExactBytesOfBadNames) {
    std::string out;
    appendJsonRecord(out, sampleRecord());
    EXPECT_EQ(out,
              "{\"fullPath\":\"dir/a.txt\",\"name\":\"a.txt\",\"folder\":\"dir/\",\"size\":1234,"
              "\"creationTime\":\"2023-06-07 08:09:10\",\"lastWriteTime\":\"2024-01-02 03:04:05\","
              "\"preFilterResult\":0,\"kind\":\"file\",\"depth\":2,\"mode\":\"0644\"}\n");

    ResultRecord badName = sampleRecord();
    // E9 on its own is not valid UTF-8, so it is shown as U+FFFD (EF BF BD) and the exact bytes
    // follow in base64. The folder is valid, so it gets no base64 key.
    badName.file.name = "caf\xE9";
    badName.file.fullPath = "dir/caf\xE9";
    badName.file.creationTime.clear();
    badName.info.kind = EntryKind::symbolicLink;
    // With no details flag set, mode must come out as null even though the field still holds 0644.
    badName.info.details = 0;
    out.clear();
    appendJsonRecord(out, badName);
    EXPECT_EQ(out,
              "{\"fullPath\":\"dir/caf\xEF\xBF\xBD\",\"name\":\"caf\xEF\xBF\xBD\",\"folder\":\"dir/\",\"size\":1234,"
              "\"creationTime\":null,\"lastWriteTime\":\"2024-01-02 03:04:05\",\"preFilterResult\":0,"
              "\"kind\":\"symlink\",\"depth\":2,\"mode\":null,"
              "\"fullPathBase64\":\"ZGlyL2NhZuk=\",\"nameBase64\":\"Y2Fm6Q==\"}\n");
}

TEST(FerrowFindRecordFormat, CountSummary) {
    EXPECT_EQ(countSummary(0, 0), "0 files, 0 bytes\n");
    EXPECT_EQ(countSummary(1, 1), "1 file, 1 byte\n");
    EXPECT_EQ(countSummary(3, 5000000000u), "3 files, 5000000000 bytes\n");
    EXPECT_EQ(countSummary(1, 10, true), "1 entry, 10 bytes\n");
    // The third argument switches from files to entries, the fourth to scaled sizes: 1536 / 1024
    // is 1.5K.
    EXPECT_EQ(countSummary(4, 1536, true, true), "4 entries, 1.5K\n");
}

}  // namespace
}  // namespace ferrow_find
