/*
 * Checks how search options become a FileTag, and which files must be dropped because a time they
 * are tested on is unknown. The first two tests build tags with buildFileTag and read the ranges
 * back; the last calls lacksTestedTime on hand-made files, so no search runs.
 */
#include "filter/file_tag_builder.h"

#include <gtest/gtest.h>

namespace ferrow_find {
namespace {

TEST(FerrowFindFileTag, WithoutCriteriaEveryTestIsOffButTheTagIsActive) {
    const FileTag tag = buildFileTag(Options{}, "");
    EXPECT_TRUE(tag.active);
    EXPECT_FALSE(tag.nameTagsEnabled);
    EXPECT_FALSE(tag.lastWriteRange.enabled);
    EXPECT_FALSE(tag.creationRange.enabled);
    EXPECT_FALSE(tag.sizeRange.enabled);
}

TEST(FerrowFindFileTag, BoundsChooseTheRangeMode) {
    const std::string early = "2024-01-01 00:00:00", late = "2024-12-31 23:59:59";
    struct Case {
        std::string after, before;
        int modeSign;
        // With one bound, limit holds it whichever side it is on; with both, limit is the lower
        // and upperLimit the upper.
        std::string limit, upperLimit;
    } cases[] = {
        {early, "", 1, early, ""},
        {"", late, -1, late, ""},
        {early, late, 0, early, late},
    };
    for (const Case& c : cases) {
        Options options;
        options.modifiedAfter = c.after;
        options.modifiedBefore = c.before;
        // The creation options get the same bounds as the last-write ones, so one expectation
        // serves both ranges below.
        options.createdAfter = c.after;
        options.createdBefore = c.before;
        const FileTag tag = buildFileTag(options, "");
        for (const FileTag::DateRange& range : {tag.lastWriteRange, tag.creationRange}) {
            EXPECT_TRUE(range.enabled);
            // Reduces the mode to its sign, so its magnitude is free: a mode of 5 gives 1 - 0 = 1.
            EXPECT_EQ((range.mode > 0) - (range.mode < 0), c.modeSign);
            EXPECT_EQ(range.limit, c.limit);
            // With a single bound upperLimit is not compared, and the table's value for it is only
            // a filler.
            if (c.modeSign == 0) {
                EXPECT_EQ(range.upperLimit, c.upperLimit);
            }
        }
    }

    struct SizeCase {
        std::optional<std::uint64_t> minSize, maxSize;
        int modeSign;
        std::uint32_t limit, upperLimit;
    } sizeCases[] = {
        {10u, std::nullopt, 1, 10, 0},
        {std::nullopt, 20u, -1, 20, 0},
        {10u, 20u, 0, 10, 20},
    };
    for (const SizeCase& c : sizeCases) {
        Options options;
        options.minSize = c.minSize;
        options.maxSize = c.maxSize;
        const FileTag::SizeRange range = buildFileTag(options, "").sizeRange;
        EXPECT_TRUE(range.enabled);
        EXPECT_EQ((range.mode > 0) - (range.mode < 0), c.modeSign);
        EXPECT_EQ(range.limit, c.limit);
        if (c.modeSign == 0) {
            EXPECT_EQ(range.upperLimit, c.upperLimit);
        }
    }
}

TEST(FerrowFindFileTag, AFileWithAnUnknownTestedTimeIsDropped) {
    FoundFile known;
    known.lastWriteTime = known.creationTime = "2020-01-01 00:00:00";
    FoundFile noCreation = known;
    // An empty time string stands for an unknown time; the last-write time stays set, so the two
    // files differ in this alone.
    noCreation.creationTime.clear();

    Options byCreation;
    byCreation.createdBefore = "2024-01-01 00:00:00";
    Options byLastWrite;
    byLastWrite.modifiedBefore = "2024-01-01 00:00:00";

    EXPECT_FALSE(lacksTestedTime(byCreation, known));
    EXPECT_TRUE(lacksTestedTime(byCreation, noCreation));
    EXPECT_FALSE(lacksTestedTime(byLastWrite, noCreation));  // the creation time is not tested
    EXPECT_FALSE(lacksTestedTime(Options{}, noCreation));
}

}  // namespace
}  // namespace ferrow_find
