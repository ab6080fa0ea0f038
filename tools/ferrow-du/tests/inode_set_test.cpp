// The linked-file set against a model (a map of keys to the links still to
// be met), over keys drawn from a small range so that files share blocks and
// probes collide, wrap around the table and are shifted back when a block is
// forgotten, and from a wide one so that blocks hold a single file.
#include "tally/inode_set.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>

namespace ferrow_du {
namespace {

TEST(InodeSet, MeetsEachFileFirstOnceAndForgetsItAfterItsLastLink) {
    for (const bool forgets : {false, true}) {
        SCOPED_TRACE(forgets ? "forgetting" : "keeping");
        InodeSet set(forgets);
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> linksLeft;  // the model
        std::map<std::pair<std::uint64_t, std::uint64_t>, bool> everMet;
        std::mt19937_64 random(7);
        for (int round = 0; round < 200000; ++round) {
            // Three devices, inode 0 among them, and a range small enough
            // that the table fills, grows and keeps long runs; one key in
            // four from a wide range, alone in its block.
            const std::uint64_t inode = random() % 4 == 0 ? random() : random() % 5000;
            const InodeKey key{random() % 3, inode};
            const std::uint64_t linkCount = 2 + random() % 4;
            const auto model = std::make_pair(key.device, key.inode);
            const auto held = linksLeft.find(model);
            bool expected;
            if (held != linksLeft.end()) {
                expected = false;
                if (forgets && --held->second == 0) linksLeft.erase(held);
            } else if (!forgets && everMet[model]) {
                expected = false;
            } else {
                expected = true;
                if (forgets) linksLeft[model] = linkCount - 1;
            }
            everMet[model] = true;
            ASSERT_EQ(set.meet(key, linkCount), expected)
                << "device " << key.device << ", inode " << key.inode << ", round " << round;
        }
        EXPECT_EQ(set.size(), forgets ? linksLeft.size() : everMet.size());
    }
}

TEST(InodeSet, AFileWithOneLinkOrAnUnknownCountIsNeverHeldWhenForgetting) {
    InodeSet set(true);
    for (const std::uint64_t linkCount : {0u, 1u}) {
        EXPECT_TRUE(set.meet({1, 42}, linkCount));
        EXPECT_TRUE(set.meet({1, 42}, linkCount));
    }
    EXPECT_EQ(set.size(), 0u);
}

}  // namespace
}  // namespace ferrow_du
