#include "output/record_format.h"

#include <gtest/gtest.h>

namespace ferrow_find {
namespace {

FoundFile sampleFile() {
    FoundFile file;
    file.folder = "dir/";
    file.name = "a.txt";
    file.fullPath = "dir/a.txt";
    file.size = 1234;
    file.lastWriteTime = "2024-01-02 03:04:05";
    file.creationTime = "2023-06-07 08:09:10";
    return file;
}

TEST(FerrowFindRecordFormat, LongRecordsHaveAlignedColumns) {
    FoundFile unknownTimes = sampleFile();
    unknownTimes.size = 0;
    unknownTimes.creationTime.clear();
    unknownTimes.lastWriteTime.clear();
    std::string out;
    FoundFile otherYears = sampleFile();
    otherYears.lastWriteTime = "10000-01-01 00:00:00";
    otherYears.creationTime = "999-12-31 23:59:59";
    appendLongRecord(out, sampleFile());
    appendLongRecord(out, unknownTimes);
    appendLongRecord(out, otherYears);
    EXPECT_EQ(out,
              "        1234   2024-01-02 03:04:05   2023-06-07 08:09:10  dir/a.txt\n"
              "           0                     -                     -  dir/a.txt\n"
              "        1234  10000-01-01 00:00:00    999-12-31 23:59:59  dir/a.txt\n");
}

TEST(FerrowFindRecordFormat, JsonCarriesEveryFieldAndExactBytesOfBadNames) {
    std::string out;
    appendJsonRecord(out, sampleFile());
    EXPECT_EQ(out,
              "{\"fullPath\":\"dir/a.txt\",\"name\":\"a.txt\",\"folder\":\"dir/\",\"size\":1234,"
              "\"creationTime\":\"2023-06-07 08:09:10\",\"lastWriteTime\":\"2024-01-02 03:04:05\","
              "\"preFilterResult\":0}\n");

    FoundFile badName = sampleFile();
    badName.name = "caf\xE9";
    badName.fullPath = "dir/caf\xE9";
    badName.creationTime.clear();
    out.clear();
    appendJsonRecord(out, badName);
    EXPECT_EQ(out,
              "{\"fullPath\":\"dir/caf\xEF\xBF\xBD\",\"name\":\"caf\xEF\xBF\xBD\",\"folder\":\"dir/\",\"size\":1234,"
              "\"creationTime\":null,\"lastWriteTime\":\"2024-01-02 03:04:05\",\"preFilterResult\":0,"
              "\"fullPathBase64\":\"ZGlyL2NhZuk=\",\"nameBase64\":\"Y2Fm6Q==\"}\n");
}

TEST(FerrowFindRecordFormat, CountSummary) {
    EXPECT_EQ(countSummary(0, 0), "0 files, 0 bytes\n");
    EXPECT_EQ(countSummary(1, 1), "1 file, 1 byte\n");
    EXPECT_EQ(countSummary(3, 5000000000u), "3 files, 5000000000 bytes\n");
}

}  // namespace
}  // namespace ferrow_find
