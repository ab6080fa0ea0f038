// Concurrent change: while searches run, other threads create and remove
// files and directories in every directory of the tree. Every file that
// exists unchanged for the whole search is delivered exactly once, and no
// path is ever delivered twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "hostile_fixtures.h"
#include "search_runner.h"

namespace ferrow::testing {
namespace {

// Runs repeated searches over a tree with a fixed set of files while three threads keep altering
// the directories around those files. Each result is checked against the fixed set and then for
// any path that came twice. The threads share the directory list, a stop flag and a change tally
// with the test, all of them its locals. They therefore have to be stopped and joined before the
// test returns.
constexpr int kChurners = 3;

// Creates and removes files and directories (with a file inside) beside the
// stable entries of `directories`, keeping a few dozen alive at any time.
void churn(const std::vector<std::string>& directories, int seed, const std::atomic<bool>& finished,
           std::atomic<long>& changes) {
    std::mt19937 random(seed);
    std::vector<std::string> alive;
    long serial = 0;
    while (!finished.load()) {
        // With 49 paths alive it must remove and with none it must create; from 1 to 48 the odds
        // are even.
        if (alive.size() > 48 || (!alive.empty() && random() % 2)) {
            const std::size_t victim = random() % alive.size();
            const std::string path = alive[victim];
            alive[victim] = alive.back();
            alive.pop_back();
            // unlink fails on a directory, which then has to lose its inner file first because
            // rmdir takes only empty ones.
            if (unlink(path.c_str()) != 0) {
                unlink((path + "/inner").c_str());
                rmdir(path.c_str());
            }
        } else {
            // The seed keeps threads apart and the serial never repeats, so a path delivered twice
            // cannot be a file that was removed and made again.
            const std::string path = directories[random() % directories.size()] + "/churn-" + std::to_string(seed) +
                                     "-" + std::to_string(serial++);
            if (random() % 2) {
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) close(fd);
            } else if (mkdir(path.c_str(), 0755) == 0) {
                const int fd = open((path + "/inner").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) close(fd);
            }
            alive.push_back(path);
        }
        // Relaxed is enough for a tally that orders no other data.
        changes.fetch_add(1, std::memory_order_relaxed);
    }
}

// Searched with the kernel's confined open, and with the component walk,
// whose every step can meet a directory that has just gone.
class ConcurrentChangeTest : public ::testing::TestWithParam<bool> {};

TEST_P(ConcurrentChangeTest, UnchangedFilesArriveExactlyOnceWhileOthersComeAndGo) {
    const bool componentWalk = GetParam();
    HostileTree tree;
    const std::set<std::string> stable = buildBalanced(tree, "tree", 60, 30);
    std::vector<std::string> directories;
    for (const std::string& file : stable) {
        const std::string directory = file.substr(0, file.rfind('/'));
        // Comparing with the last entry drops repeats that sort side by side; one that slipped
        // through would only be churned more often.
        if (directories.empty() || directories.back() != directory) directories.push_back(directory);
    }

    // Taken before the churners start and compared after they are joined, since they open
    // descriptors too.
    const int descriptorsBefore = openDescriptorCount();
    const ComponentWalkScope walk(componentWalk);
    std::atomic<bool> finished{false};
    std::atomic<long> changes{0};
    std::vector<std::thread> churners;
    for (int seed = 0; seed < kChurners; ++seed)
        churners.emplace_back(churn, std::cref(directories), seed, std::cref(finished), std::ref(changes));

    const long searches = testRounds(60, 12);
    long missing = 0, duplicated = 0;
    {
        const Watchdog watchdog("searches under concurrent change", std::chrono::seconds(100));
        for (long round = 0; round < searches; ++round) {
            const int workers = kWorkerCounts[round % std::size(kWorkerCounts)];
            const std::vector<FoundFile> found = searchTree(tree.root(), workers);
            // A multiset keeps repeats, so a stable file can count 0 when lost or 2 when doubled.
            const std::multiset<std::string> paths = fullPaths(found);
            for (const std::string& file : stable)
                if (paths.count(file) != 1) {
                    ++missing;
                    ADD_FAILURE() << file << " delivered " << paths.count(file) << " times with " << workers
                                  << " workers";
                }
            // Covers churned paths as well, which the loop over stable files does not look at.
            const std::vector<std::string> duplicates = duplicatePaths(found);
            duplicated += static_cast<long>(duplicates.size());
            // The message is evaluated only on failure, so front() is never called on an empty
            // vector.
            EXPECT_TRUE(duplicates.empty()) << duplicates.front();
        }
    }
    // The checks above do not return on failure, so this is reached and no thread is left
    // joinable.
    finished = true;
    for (std::thread& churner : churners) churner.join();
    const int descriptorsLeaked = openDescriptorCount() - descriptorsBefore;
    EXPECT_EQ(descriptorsLeaked, 0);
    reportFigure(std::string("concurrent_change ") + (componentWalk ? "component_walk" : "confined_open"),
                 {{"searches", searches},
                  {"stable_files", static_cast<long long>(stable.size())},
                  {"changes", changes.load()},
                  {"missing", missing},
                  {"duplicated", duplicated},
                  {"descriptors_leaked", descriptorsLeaked}});
}

INSTANTIATE_TEST_SUITE_P(Resolution, ConcurrentChangeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "component_walk" : "confined_open";
                         });

}  // namespace
}  // namespace ferrow::testing
