// The reading pace: which opens make the reading slow, for how long, and
// that only the open ending a quiet spell wakes the resting workers.
#include "shared/reading_pace.h"

#include <gtest/gtest.h>

#include <vector>

namespace ferrow {
namespace {

constexpr std::int64_t kThreshold = 1'000;
constexpr std::int64_t kLasts = ReadingPace::kSlowReadingLasts;
constexpr std::int64_t kStart = 10 * kLasts;

struct Open {
    std::int64_t openedAt;
    std::int64_t took;
    std::size_t entries;
    bool wakes;  // what judgeOpen returns
};

TEST(ReadingPace, FourSlowOpensOfEightMakeTheReadingSlowOnceAfterAQuietSpell) {
    const std::int64_t quick = kThreshold - 1, slow = kThreshold;
    const struct {
        const char* name;
        std::vector<Open> opens;
        std::int64_t askedAt;
        bool slowThen;
    } cases[] = {
        {"quick opens", {{kStart, quick, 1, false}, {kStart + 1, quick, 1, false}}, kStart + 2, false},
        {"three slow of four",
         {{kStart, slow, 1, false},
          {kStart + 1, slow, 1, false},
          {kStart + 2, quick, 1, false},
          {kStart + 3, slow, 1, false}},
         kStart + 4,
         false},
        {"the fourth slow open wakes",
         {{kStart, slow, 1, false},
          {kStart + 1, slow, 1, false},
          {kStart + 2, slow, 1, false},
          {kStart + 3, slow, 1, true}},
         kStart + 4,
         true},
        {"later slow opens do not wake again",
         {{kStart, slow, 1, false},
          {kStart + 1, slow, 1, false},
          {kStart + 2, slow, 1, false},
          {kStart + 3, slow, 1, true},
          {kStart + 4, slow, 1, false}},
         kStart + 5,
         true},
        {"large directories are not judged",
         {{kStart, slow, 257, false},
          {kStart + 1, slow, 257, false},
          {kStart + 2, slow, 257, false},
          {kStart + 3, slow, 257, false}},
         kStart + 4,
         false},
        {"slow only for a while",
         {{kStart, slow, 1, false},
          {kStart + 1, slow, 1, false},
          {kStart + 2, slow, 1, false},
          {kStart + 3, slow, 1, true}},
         kStart + 3 + kLasts,
         false},
        {"a wake again after a quiet spell",
         {{kStart, slow, 1, false},
          {kStart + 1, slow, 1, false},
          {kStart + 2, slow, 1, false},
          {kStart + 3, slow, 1, true},
          {kStart + 3 + kLasts, slow, 1, true}},
         kStart + 4 + kLasts,
         true},
        // An open that began before the latest slow one but ends after it
        // leaves the reading slow from the latest one.
        {"the time never moves back",
         {{kStart, slow, 1, false},
          {kStart + 1, slow, 1, false},
          {kStart + 2, slow, 1, false},
          {kStart + kLasts - 10, slow, 1, true},
          {kStart + 3, slow, 1, false}},
         kStart + 3 + kLasts,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingPace pace;
        pace.begin(true, kThreshold, kStart);
        EXPECT_FALSE(pace.isSlow(kStart));
        ReadingPace::OpenHistory history;
        for (const Open& open : c.opens)
            EXPECT_EQ(pace.judgeOpen(history, open.openedAt, open.took, open.entries), open.wakes) << open.openedAt;
        EXPECT_EQ(pace.isSlow(c.askedAt), c.slowThen);
    }
}

// Where device reads are counted, slow opens make the reading slow only
// once something was read from a device after the search began.
std::int64_t fakeDeviceBytes = 0;
std::int64_t readFakeDeviceBytes() { return fakeDeviceBytes; }

TEST(ReadingPace, SlowOpensCountOnlyAfterADeviceReadWhereReadsAreCounted) {
    const struct {
        const char* name;
        std::int64_t atStart, later;  // the counter at begin, then at the opens
        bool slowThen;
    } cases[] = {
        {"nothing read: a busy machine, not a cold tree", 4096, 4096, false},
        {"read since the start", 4096, 8192, true},
        {"the system stopped saying", 4096, -1, true},
        {"the system never said", -1, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingPace pace;
        fakeDeviceBytes = c.atStart;
        pace.begin(true, kThreshold, kStart, &readFakeDeviceBytes);
        fakeDeviceBytes = c.later;
        ReadingPace::OpenHistory history;
        bool woke = false;
        for (int open = 0; open < 8; ++open) woke |= pace.judgeOpen(history, kStart + open, kThreshold, 1);
        EXPECT_EQ(woke, c.slowThen);
        EXPECT_EQ(pace.isSlow(kStart + 8), c.slowThen);
    }
}

TEST(ReadingPace, WithoutJudgingOrWithAThresholdOfZero) {
    ReadingPace idle;
    idle.begin(false, kThreshold, kStart);
    ReadingPace::OpenHistory history;
    for (int open = 0; open < 8; ++open) EXPECT_FALSE(idle.judgeOpen(history, kStart + open, kThreshold, 1));
    EXPECT_FALSE(idle.isSlow(kStart + 8));

    ReadingPace eager;
    eager.begin(true, 0, kStart);
    EXPECT_TRUE(eager.slowFromTheStart());
    EXPECT_TRUE(eager.isSlow(kStart));
    // Still slow long after the start with no open judged: an in-flight
    // worker that a busy machine starts late must not rest.
    EXPECT_TRUE(eager.isSlow(kStart + 10 * kLasts));
}

}  // namespace
}  // namespace ferrow
