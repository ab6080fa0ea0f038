// Abort torture: searches stopped at random moments, from another thread,
// from inside the k-th callback, and by a pre-filter or found-file callback
// that throws, at 1, 2 and 16 workers, under a watchdog, while another
// thread keeps asking for the current search path. For every round it
// measures what a stop may get wrong: descriptors left open (from
// /proc/self/fd), deliveries after FileSearch_Scan returned, directories
// taken after an abort, and entries (files begun, directories pushed)
// handled after the stop: with one worker at most the entry in hand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

#include "hostile_fixtures.h"
#include "search_runner.h"
#include "shared/search_state.h"

namespace ferrow::testing {
namespace {

enum class StopSource { otherThread, kthCallback, throwingCallback };

struct TortureCase {
    const char* name;
    StopSource source;
    int workers;
    int directoriesInFlight = 0;
    bool breadthFirst = false;
};

const TortureCase kCases[] = {
    {"thread_1", StopSource::otherThread, 1},
    {"thread_2", StopSource::otherThread, 2},
    {"thread_16", StopSource::otherThread, 16},
    {"callback_1", StopSource::kthCallback, 1},
    {"callback_2", StopSource::kthCallback, 2},
    {"callback_16", StopSource::kthCallback, 16},
    {"throw_1", StopSource::throwingCallback, 1},
    {"throw_2", StopSource::throwingCallback, 2},
    {"throw_16", StopSource::throwingCallback, 16},
    {"thread_16_in_flight", StopSource::otherThread, 16, kMaxDirectoriesInFlight},
    {"callback_16_in_flight", StopSource::kthCallback, 16, kMaxDirectoriesInFlight},
    {"throw_16_in_flight", StopSource::throwingCallback, 16, kMaxDirectoriesInFlight},
    {"thread_16_breadth_first", StopSource::otherThread, 16, 0, true},
    {"callback_16_breadth_first", StopSource::kthCallback, 16, 0, true},
    {"throw_16_breadth_first", StopSource::throwingCallback, 16, 0, true},
};

// What the callbacks of one round see; reset before each round.
struct Round {
    std::atomic<long> deliveries{0};
    std::atomic<long> preFilterCalls{0};
    std::atomic<bool> throwFromPreFilter{false};  // else from the found-file callback
    std::atomic<long> stopAt{0};                  // the delivery that stops the search, 0 for none
    std::atomic<bool> stopIssued{false};          // set once the abort has returned or the throw left
    std::atomic<long> afterStop{0};               // deliveries begun once stopIssued was set
    std::atomic<long> stackAtStop{-1};            // pending directories when the stop was issued
    std::atomic<bool> scanReturned{false};
    std::atomic<long> afterReturn{0};
    std::atomic<bool> heldAtTheEnd{false};  // the last delivery waited for a stop from another thread
};

struct Figures {
    long rounds = 0, stopsLanded = 0, stopsHeldAtTheEnd = 0, descriptorsLeaked = 0, afterReturn = 0, maxAfterStop = 0,
         exceptionsRethrown = 0, exceptionsLost = 0, takenAfterAbort = 0;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TortureCase& value, std::ostream* out) { *out << value.name; }

class AbortTortureTest : public ::testing::TestWithParam<TortureCase> {};

TEST_P(AbortTortureTest, EveryStopEndsCleanly) {
    const TortureCase& torture = GetParam();
    HostileTree tree;
    const std::set<std::string> files = buildBalanced(tree, "tree", 30, 10);
    const long fileCount = static_cast<long>(files.size());
    SearchState& state = searchState();
    const DirectoriesInFlightScope inFlight(torture.directoriesInFlight);
    FileSearch_SetBreadthFirst(torture.breadthFirst);

    Round round;
    // Notes the stack as the stop is issued: once an abort has been
    // requested no worker takes a directory, so whatever the stack gains
    // afterwards are the directory entries handled after the stop.
    const auto markStop = [&round, &state] {
        round.stackAtStop = static_cast<long>(state.traversal.pendingCount());
        round.stopIssued = true;
    };
    SearchConfig config;
    config.workerCount = torture.workers;
    config.preFilter = [&round, &torture, &markStop](FoundFile&) {
        if (round.scanReturned.load()) round.afterReturn.fetch_add(1);
        if (round.stopIssued.load()) round.afterStop.fetch_add(1);
        const long call = round.preFilterCalls.fetch_add(1) + 1;
        if (torture.source == StopSource::throwingCallback && round.throwFromPreFilter.load() &&
            call == round.stopAt.load()) {
            markStop();
            throw std::runtime_error("stop at " + std::to_string(call));
        }
        return 1;
    };
    config.foundFileCallback = [&round, &torture, &markStop, fileCount](FoundFile) {
        const long delivery = round.deliveries.fetch_add(1) + 1;
        if (torture.source == StopSource::otherThread && delivery == fileCount && !round.stopIssued.load()) {
            // The last file waits for the stop from the other thread, which
            // therefore always lands, however late that thread runs; the
            // search cannot end while its delivery is under way.
            round.heldAtTheEnd = true;
            while (!round.stopIssued.load()) std::this_thread::yield();
        }
        if (delivery != round.stopAt.load()) return;
        if (torture.source == StopSource::kthCallback) {
            FileSearch_Abort();
            markStop();
        } else if (torture.source == StopSource::throwingCallback && !round.throwFromPreFilter.load()) {
            markStop();
            throw std::runtime_error("stop at " + std::to_string(delivery));
        }
    };

    // How long an unstopped search takes, so the random moments fall inside.
    const auto start = std::chrono::steady_clock::now();
    searchTree(tree.root(), torture.workers);
    const auto searchTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    // The stop from another thread comes after a random delay below maxDelay,
    // which shrinks after a stop that came too late (the last file had to
    // wait for it) and grows after one that landed sooner, so that most stops
    // land wherever the build spends its time.
    long maxDelay = searchTime.count();
    std::mt19937 random(20261222u + static_cast<unsigned>(torture.workers));
    Figures figures;
    // Every source stops at least this many searches.
    // A search at the most directories in flight starts kMaxDirectoriesInFlight threads,
    // which is most of a round's time; fewer rounds keep it within the watchdog.
    const long stopsWanted = torture.directoriesInFlight > 0 ? testRounds(1200, 120) : testRounds(3400, 340);
    // Bounds each round, not the loop: a loaded machine makes the rounds
    // slower, a hang makes one of them never end.
    Watchdog watchdog(std::string("a round of abort torture ") + torture.name, std::chrono::seconds(60));
    // A host may ask for the current path at any moment, during a search or
    // between two; every answer is empty or a directory of the tree.
    std::atomic<bool> finished{false};
    std::atomic<long> pathPolls{0}, strangePaths{0};
    std::thread poller([&] {
        std::string path;
        while (!finished.load()) {
            FileSearch_GetCurrentSearchPath(path);
            if (!path.empty() && path.rfind(tree.root(), 0) != 0) strangePaths.fetch_add(1);
            pathPolls.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    while (figures.stopsLanded < stopsWanted && figures.rounds < 4 * stopsWanted) {
        watchdog.rearm();
        round.deliveries = 0;
        round.preFilterCalls = 0;
        round.throwFromPreFilter = random() % 2 == 0;
        round.stopIssued = false;
        round.afterStop = 0;
        round.stackAtStop = -1;
        round.scanReturned = false;
        round.afterReturn = 0;
        round.heldAtTheEnd = false;
        round.stopAt = torture.source == StopSource::otherThread ? 0 : 1 + static_cast<long>(random() % fileCount);
        const auto delay = std::chrono::microseconds(random() % (maxDelay + 1));
        const int descriptorsBefore = openDescriptorCount();

        FileSearch_Init(config);
        FileSearch_SetScanPath(tree.root());
        FileSearch_SetFileTag(everyFileTag());
        std::thread aborter;
        if (torture.source == StopSource::otherThread) {
            aborter = std::thread([&] {
                // A small search may start and end before this thread runs.
                while (!state.traversal.searchRunning() && !round.scanReturned.load()) std::this_thread::yield();
                std::this_thread::sleep_for(delay);
                FileSearch_Abort();
                markStop();
            });
        }
        bool rethrown = false;
        try {
            FileSearch_Scan();
        } catch (const std::runtime_error& error) {
            rethrown = error.what() == "stop at " + std::to_string(round.stopAt.load());
        }
        round.scanReturned = true;
        if (aborter.joinable()) aborter.join();

        ++figures.rounds;
        if (!state.traversal.done()) ++figures.stopsLanded;
        if (round.heldAtTheEnd.load()) {
            ++figures.stopsHeldAtTheEnd;
            maxDelay -= maxDelay / 4;
        } else if (torture.source == StopSource::otherThread) {
            maxDelay += maxDelay / 16 + 1;
        }
        if (torture.source == StopSource::throwingCallback)
            (rethrown ? figures.exceptionsRethrown : figures.exceptionsLost)++;
        figures.descriptorsLeaked += openDescriptorCount() - descriptorsBefore;
        figures.afterReturn += round.afterReturn.load();
        // Entries handled after the stop: files begun and directories pushed.
        // (A throwing callback stops the search only once it has thrown, so
        // other workers may still take directories in between.)
        const long stackAfterScan = static_cast<long>(state.traversal.pendingCount());
        const long pushedAfterStop = round.stackAtStop < 0 ? 0 : stackAfterScan - round.stackAtStop;
        if (pushedAfterStop < 0 && torture.source != StopSource::throwingCallback) ++figures.takenAfterAbort;
        figures.maxAfterStop = std::max(figures.maxAfterStop, round.afterStop.load() + std::max(0L, pushedAfterStop));
        ASSERT_FALSE(state.traversal.done()) << "a stop that did not land";
    }

    finished = true;
    poller.join();
    EXPECT_EQ(strangePaths.load(), 0);
    EXPECT_EQ(figures.descriptorsLeaked, 0);
    EXPECT_EQ(figures.afterReturn, 0);
    EXPECT_EQ(figures.exceptionsLost, 0);
    EXPECT_EQ(figures.takenAfterAbort, 0);
    if (torture.workers == 1) {
        EXPECT_LE(figures.maxAfterStop, 1);
    }
    EXPECT_GE(figures.stopsLanded, stopsWanted);
    reportFigure(std::string("abort_torture ") + torture.name, {{"workers", torture.workers},
                                                                {"rounds", figures.rounds},
                                                                {"stops_landed", figures.stopsLanded},
                                                                {"stops_held_at_the_end", figures.stopsHeldAtTheEnd},
                                                                {"hangs", 0},
                                                                {"descriptors_leaked", figures.descriptorsLeaked},
                                                                {"deliveries_after_return", figures.afterReturn},
                                                                {"max_entries_after_stop", figures.maxAfterStop},
                                                                {"taken_after_abort", figures.takenAfterAbort},
                                                                {"exceptions_rethrown", figures.exceptionsRethrown},
                                                                {"exceptions_lost", figures.exceptionsLost},
                                                                {"path_polls", pathPolls.load()}});
}

// The bound itself: whatever order the workers take the directories in,
// each delivers at most one entry after the abort from the k-th callback,
// so a stop sees at most one entry per worker. Directories of many files
// with subdirectories keep the workers listing while others wait for work.
TEST(AbortFromTheKthCallback, EachWorkerDeliversAtMostOneEntryAfterIt) {
    FixtureTree tree;
    for (int directory = 0; directory < 16; ++directory) {
        const std::string name = "d" + std::to_string(directory);
        for (int file = 0; file < 200; ++file) tree.addFile(name + "/f" + std::to_string(file));
        for (int sub = 0; sub < 4; ++sub)
            for (int file = 0; file < 20; ++file)
                tree.addFile(name + "/s" + std::to_string(sub) + "/g" + std::to_string(file));
    }
    const struct {
        int workers;
        bool breadthFirst;
    } passes[] = {{16, true}, {16, false}, {2, true}};
    struct Stop {
        long abortAt = 0;
        long deliveries = 0;
        bool aborted = false;
        std::map<std::thread::id, long> afterAbort;  // per worker
    } stop;
    SearchConfig config;
    // Deliveries are one at a time, so the record needs no lock of its own.
    config.foundFileCallback = [&stop](FoundFile) {
        if (stop.aborted) ++stop.afterAbort[std::this_thread::get_id()];
        if (++stop.deliveries != stop.abortAt) return;
        FileSearch_Abort();
        stop.aborted = true;
    };
    for (const auto& pass : passes) {
        FileSearch_SetBreadthFirst(pass.breadthFirst);
        config.workerCount = pass.workers;
        for (const long abortAt : {1L, 20L, 100L, 400L, 1000L, 2500L, 4000L}) {
            for (int round = 0; round < 10; ++round) {
                SCOPED_TRACE(std::to_string(pass.workers) + " workers" + (pass.breadthFirst ? ", breadth-first" : "") +
                             ", abort at " + std::to_string(abortAt) + ", round " + std::to_string(round));
                stop = Stop{};
                stop.abortAt = abortAt;
                FileSearch_Init(config);
                FileSearch_SetScanPath(tree.root());
                FileSearch_SetFileTag(everyFileTag());
                FileSearch_Scan();
                ASSERT_TRUE(stop.aborted);
                long total = 0;
                for (const auto& [worker, count] : stop.afterAbort) {
                    EXPECT_LE(count, 1) << "one worker delivered " << count << " entries after the abort";
                    total += count;
                }
                EXPECT_LE(total, pass.workers);
            }
        }
    }
    FileSearch_SetBreadthFirst(false);
}

INSTANTIATE_TEST_SUITE_P(Stops, AbortTortureTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TortureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ferrow::testing
