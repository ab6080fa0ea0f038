/*
 * Checks the final decision on a found entry, which combines depth limits, size bounds and the
 * name criteria, and the separate question of which directories are worth entering. A NameFilter
 * is built first and handed to ResultFilter together with the same Options.
 */
#include "filter/result_filter.h"

#include <gtest/gtest.h>

namespace ferrow_find {
namespace {

// Both times get the same fixed value, so a test varies just the name and the size.
FoundFile named(const std::string& name, std::int64_t size = 0) {
    FoundFile file;
    file.name = name;
    file.fullPath = "dir/" + name;
    file.folder = "dir/";
    file.size = size;
    file.lastWriteTime = file.creationTime = "2024-01-01 00:00:00";
    return file;
}

TEST(FerrowFindResultFilter, DepthsExcludesAndPruning) {
    Options options;
    options.minDepth = 2;
    options.maxDepth = 3;
    options.excludes = {"build", "*.o"};
    NameFilter names;
    std::string error;
    ASSERT_TRUE(names.build(options, error));
    const ResultFilter filter(options, names);
    // Both depth limits are inclusive: with 2 to 3, 'a.c' fails at 1 and 4. Excludes match the
    // whole name, so 'builder' passes although 'build' does not.
    struct Case {
        const char* name;
        int depth;
        bool accepted;
    } cases[] = {
        {"a.c", 1, false}, {"a.c", 2, true},    {"a.c", 3, true},     {"a.c", 4, false},
        {"a.o", 2, false}, {"build", 2, false}, {"builder", 2, true},
    };
    for (const Case& c : cases) {
        EntryInfo info;
        info.depth = c.depth;
        EXPECT_EQ(filter.accepts(named(c.name), info), c.accepted) << c.name << " at " << c.depth;
    }
    EXPECT_TRUE(filter.prunes());
    EXPECT_TRUE(filter.descends("src", "src", 1));
    EXPECT_TRUE(filter.descends("src", "src", 2));
    EXPECT_FALSE(filter.descends("src", "src", 3));  // its entries would be at depth 4
    EXPECT_FALSE(filter.descends("build", "build", 1));

    const Options none;
    NameFilter noNames;
    ASSERT_TRUE(noNames.build(none, error));
    const ResultFilter everything(none, noNames);
    EXPECT_FALSE(everything.prunes());
    EXPECT_TRUE(everything.accepts(named(" "), EntryInfo{}));  // no name criterion: blank names too
}

TEST(FerrowFindResultFilter, SizesBeyondTheTagAndNameCriteria) {
    Options options;
    // 5 GiB does not fit in 32 bits, so the shift has to be done on a 64-bit value.
    options.minSize = std::uint64_t{5} << 30;
    options.globs = {"*.bin"};
    NameFilter names;
    std::string error;
    ASSERT_TRUE(names.build(options, error));
    const ResultFilter filter(options, names);
    EXPECT_TRUE(filter.accepts(named("a.bin", std::int64_t{5} << 30), EntryInfo{}));
    // One byte below the bound fails, as the minimum is inclusive; the 6 GiB file below fails on
    // its name alone.
    EXPECT_FALSE(filter.accepts(named("a.bin", (std::int64_t{5} << 30) - 1), EntryInfo{}));
    EXPECT_FALSE(filter.accepts(named("a.txt", std::int64_t{6} << 30), EntryInfo{}));
    // Size and name criteria say nothing about what lies below a directory, so none may be skipped
    // for them.
    EXPECT_FALSE(filter.prunes());
}

}  // namespace
}  // namespace ferrow_find
