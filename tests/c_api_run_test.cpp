// Runs of the C interface: several searches at once, each against find on a
// tree of its own; the batch and pull forms; pruning; the root's failure;
// stopping from a callback, cancelling from every side, and freeing a search
// that runs, with nothing delivered after the run returns and no descriptor
// left open.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "c_api/search_handle.h"
#include "c_api_hosting.h"
#include "hostile_fixtures.h"

namespace ferrow::testing {
namespace {

using std::chrono::seconds;

// What an entry callback gathered. Calls of one search never overlap.
struct Gathered {
    // Kept beside the count below: a path delivered twice raises the count but not the size of the
    // set.
    std::set<std::string> paths;
    int entries = 0;
    int stopAt = 0;  // returns non-zero at this entry; 0 never
    // Atomic, because the thread that ran the search sets it while a stray delivery could be
    // reading it on another thread.
    std::atomic<bool> runReturned{false};
    std::atomic<int> entriesAfterReturn{0};
};

// Copies each path into a string of its own and counts the call. The comparison at the end becomes
// 1 or 0: with stopAt 7 the seventh entry returns 1, which stops the run, and with stopAt 0 no
// entry does.
int gather(void* user, const ferrow_entry* entry) {
    auto& gathered = *static_cast<Gathered*>(user);
    if (gathered.runReturned.load()) gathered.entriesAfterReturn.fetch_add(1);
    gathered.paths.insert(pathOf(*entry));
    ++gathered.entries;
    return gathered.stopAt != 0 && gathered.entries == gathered.stopAt;
}

// A search over one fixture tree of its own, gathering every entry.
struct TreeSearch {
    // Declared first and so destroyed last: the directories outlive the handle that searches them.
    FixtureTree tree;
    CSearch search;
    Gathered gathered;
    int code = 1;

    // The search is given the address of gathered, so the object must stay where it was built.
    // Tests that need several hold them by pointer.
    TreeSearch(int seed, const ferrow_options& options) {
        fillCApiTree(tree, seed);
        EXPECT_EQ(ferrow_search_set_options(search.get(), &options), FERROW_OK);
        EXPECT_EQ(ferrow_search_add_root(search.get(), tree.root().c_str(), -1), FERROW_OK);
        EXPECT_EQ(ferrow_search_set_entry_callback(search.get(), gather, &gathered), FERROW_OK);
    }
    void run() {
        code = ferrow_search_run(search.get());
        // Set only once the run has returned, so a delivery that sees it is one that came too
        // late.
        gathered.runReturned.store(true);
    }
};

TEST(CApiRun, EightSearchesAtOnceEachDeliverWhatFindLists) {
    const Watchdog watchdog("eight C searches at once", seconds(100));
    // The last case adds directories in flight to two workers; the others leave that at 0.
    struct Case {
        unsigned workers;
        unsigned inFlight;
    } cases[] = {{1, 0}, {2, 0}, {16, 0}, {2, 8}};
    // Taken before the first search exists and compared after the last is destroyed, so a
    // descriptor that a run or a free leaves open shows as a difference.
    const int descriptorsBefore = openDescriptorCount();
    for (const Case& c : cases) {
        // Growing the vector moves the pointers and not the searches, whose gathered addresses the
        // library already holds. The vector ends with each case, which frees its eight searches
        // before the next case begins.
        std::vector<std::unique_ptr<TreeSearch>> searches;
        for (int seed = 0; seed < 8; ++seed) {
            searches.push_back(std::make_unique<TreeSearch>(seed, optionsWith(c.workers, c.inFlight)));
            // The in-flight workers take directories from the start, as on a
            // cold tree.
            if (c.inFlight) searches.back()->search.get()->search.seam.slowOpenNanoseconds = 0;
        }
        std::vector<std::thread> threads;
        // Each lambda refers to an element of the vector, which therefore must not change until
        // the threads are joined.
        for (auto& search : searches) threads.emplace_back([&search] { search->run(); });
        // The results are plain fields written by these threads, so they are read only after all
        // the joins.
        for (std::thread& thread : threads) thread.join();
        for (auto& search : searches) {
            SCOPED_TRACE("workers " + std::to_string(c.workers) + ", in flight " + std::to_string(c.inFlight) +
                         ", root " + search->tree.root());
            EXPECT_EQ(search->code, FERROW_OK);
            EXPECT_EQ(search->gathered.paths, findFiles(search->tree.root()));
            // Equal counts rule out duplicates, which the comparison of sets above cannot see.
            EXPECT_EQ(search->gathered.entries, static_cast<int>(search->gathered.paths.size()));
        }
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST(CApiRun, AStopAtTheKthEntryDeliversExactlyKAndNothingAfterTheRun) {
    const Watchdog watchdog("C search stopped at the k-th entry", seconds(60));
    const int descriptorsBefore = openDescriptorCount();
    for (unsigned workers : {1u, 16u}) {
        // Seed 3 makes 49 files, so even the largest k is reached before the tree runs out and the
        // run is stopped instead of ending by itself.
        for (int k : {1, 2, 7, 40}) {
            SCOPED_TRACE("workers " + std::to_string(workers) + ", k " + std::to_string(k));
            TreeSearch search(3, optionsWith(workers));
            search.gathered.stopAt = k;
            search.run();
            EXPECT_EQ(search.code, FERROW_ESTOPPED);
            // With sixteen workers others may hold entries ready when the callback returns
            // non-zero; none of those may still be delivered.
            EXPECT_EQ(search.gathered.entries, k);
            EXPECT_EQ(search.gathered.entriesAfterReturn.load(), 0);
        }
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

// Blocks the first delivery until the test lets it go.
struct Gate {
    // Guards the flags, and the count where holdFirstEntry uses it. The other callback counts
    // without it, since calls of one search never overlap.
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    int entries = 0;
    // Only the callback that cancels needs the handle.
    ferrow_search* search = nullptr;

    // The flag is tested before waiting, so an entry that happened earlier is not missed.
    void waitEntered() {
        std::unique_lock<std::mutex> holding(lock);
        changed.wait(holding, [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> holding(lock);
        released = true;
        changed.notify_all();
    }
};

// Each call waits for released, but once that is set the wait returns at once, so only deliveries
// before the release are held. The count tells how many began.
int holdFirstEntry(void* user, const ferrow_entry*) {
    auto& gate = *static_cast<Gate*>(user);
    std::unique_lock<std::mutex> holding(gate.lock);
    ++gate.entries;
    gate.entered = true;
    gate.changed.notify_all();
    gate.changed.wait(holding, [&gate] { return gate.released; });
    return 0;
}

int cancelAtThirdEntry(void* user, const ferrow_entry*) {
    auto& gate = *static_cast<Gate*>(user);
    // Cancels from within the delivery and still returns 0, so the run's end is due to the cancel,
    // reported as FERROW_ECANCELED, and not to a stop by the callback, which would be
    // FERROW_ESTOPPED.
    if (++gate.entries == 3) {
        EXPECT_EQ(ferrow_search_cancel(gate.search), FERROW_OK);
    }
    return 0;
}

TEST(CApiRun, CancelFromAnotherThreadFromTheCallbackAndBeforeTheRun) {
    const Watchdog watchdog("C search cancelled", seconds(60));
    FixtureTree tree;
    fillCApiTree(tree, 2);
    // The listing does not change between runs, so one serves all the worker counts.
    const std::set<std::string> expected = findFiles(tree.root());
    const int descriptorsBefore = openDescriptorCount();
    for (unsigned workers : {1u, 2u, 16u}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        // One handle makes four runs, each with its own callback state. A cancel left over from
        // one run would show in the next as fewer entries than expected.
        CSearch search;
        const ferrow_options options = optionsWith(workers);
        ASSERT_TRUE(setUpSearch(search.get(), options, tree.root()));

        // From another thread, while a delivery is under way: that one
        // completes, and none begins after the cancel.
        Gate gate;
        ASSERT_EQ(ferrow_search_set_entry_callback(search.get(), holdFirstEntry, &gate), FERROW_OK);
        int code = 1;
        std::thread running([&] { code = ferrow_search_run(search.get()); });
        gate.waitEntered();
        // The cancel has to land while the delivery is still held. Released first, the run could
        // deliver more entries before the cancel came, and the count of 1 would no longer be
        // certain.
        EXPECT_EQ(ferrow_search_cancel(search.get()), FERROW_OK);
        gate.release();
        running.join();
        EXPECT_EQ(code, FERROW_ECANCELED);
        EXPECT_EQ(gate.entries, 1);

        // From the callback itself.
        Gate counting;
        // Seed 2 makes 4 * 22 + 3 = 91 files, so there is a third entry to cancel at and plenty
        // after it that must not come.
        counting.search = search.get();
        ASSERT_EQ(ferrow_search_set_entry_callback(search.get(), cancelAtThirdEntry, &counting), FERROW_OK);
        EXPECT_EQ(ferrow_search_run(search.get()), FERROW_ECANCELED);
        EXPECT_EQ(counting.entries, 3);

        // Before the run: kept for it, and spent by it.
        Gathered gathered;
        ASSERT_EQ(ferrow_search_set_entry_callback(search.get(), gather, &gathered), FERROW_OK);
        EXPECT_EQ(ferrow_search_cancel(search.get()), FERROW_OK);
        // This run finds the cancel waiting and delivers nothing. The next one starts without it
        // and delivers the whole tree, into the same set because that is still empty.
        EXPECT_EQ(ferrow_search_run(search.get()), FERROW_ECANCELED);
        EXPECT_EQ(gathered.entries, 0);
        EXPECT_EQ(ferrow_search_run(search.get()), FERROW_OK);
        EXPECT_EQ(gathered.paths, expected);
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

// Waits in the first delivery until a free has begun on another thread.
struct FreeWatch {
    // Atomics in place of a lock, since the test thread and the thread that delivers both use
    // these fields while the run goes on.
    std::atomic<ferrow_search*> search{nullptr};
    std::atomic<bool> entered{false};
    std::atomic<bool> freed{false};
    std::atomic<int> entriesAfterFree{0};
};

int waitForTheFree(void* user, const ferrow_entry*) {
    auto& watch = *static_cast<FreeWatch*>(user);
    if (watch.freed.load()) watch.entriesAfterFree.fetch_add(1);
    // The exchange lets just one delivery through to the wait. It reads the handle's own cancel
    // flag, which the free on the other thread sets; the handle still exists then, because the
    // free waits for the run that this callback is part of.
    if (!watch.entered.exchange(true))
        while (!watch.search.load()->search.cancelRequested.load()) std::this_thread::yield();
    return 0;
}

TEST(CApiRun, FreeDuringARunCancelsItAndWaitsForItsEnd) {
    const Watchdog watchdog("C search freed while it runs", seconds(60));
    FixtureTree tree;
    fillCApiTree(tree, 4);
    const int descriptorsBefore = openDescriptorCount();
    for (unsigned workers : {1u, 16u}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        // The handle is taken from its owner at once, because the test frees it itself; the
        // owner's destructor is then left with null. After the free below, the pointer must not be
        // used again.
        CSearch owned;
        ferrow_search* search = owned.release();
        FreeWatch watch;
        watch.search.store(search);
        const ferrow_options options = optionsWith(workers);
        ASSERT_TRUE(setUpSearch(search, options, tree.root()));
        ASSERT_EQ(ferrow_search_set_entry_callback(search, waitForTheFree, &watch), FERROW_OK);
        int code = 1;
        std::thread running([&] { code = ferrow_search_run(search); });
        while (!watch.entered.load()) std::this_thread::yield();
        // Called only once the first delivery is waiting. The free requests the cancel, which lets
        // the callback return, the run ends, and only then does the free come back.
        EXPECT_EQ(ferrow_search_free(search), FERROW_OK);
        // Set after the free has returned, so a delivery that reads it as true would have outlived
        // the handle.
        watch.freed.store(true);
        running.join();
        EXPECT_EQ(code, FERROW_ECANCELED);
        EXPECT_EQ(watch.entriesAfterFree.load(), 0);
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

struct Batches {
    std::set<std::string> paths;
    // The largest batch seen, to hold against the batch size that was set.
    std::uint32_t largest = 0;
    int calls = 0;
};

int gatherBatch(void* user, const ferrow_entry* entries, std::uint32_t count) {
    auto& batches = *static_cast<Batches*>(user);
    ++batches.calls;
    batches.largest = std::max(batches.largest, count);
    for (std::uint32_t index = 0; index < count; ++index) {
        const ferrow_entry& entry = entries[index];
        const std::string path = pathOf(entry);
        // The folder part includes its closing slash, so cutting it off leaves the name exactly.
        // For "/r/d0/f1.txt" the folder length is 6 and the rest is "f1.txt".
        EXPECT_EQ(std::string(entry.name, static_cast<std::size_t>(entry.name_length)),
                  path.substr(static_cast<std::size_t>(entry.folder_length)));
        batches.paths.insert(path);
    }
    return 0;
}

int pruneSkip(void*, const ferrow_directory* directory) {
    // The name is compared by its length and in full, so a directory called "skipped" would still
    // be entered.
    return std::string(directory->name, static_cast<std::size_t>(directory->name_length)) == "skip" ? FERROW_PRUNE
                                                                                                    : FERROW_DESCEND;
}

TEST(CApiRun, BatchesAndAPrunedDirectoryMatchFind) {
    const Watchdog watchdog("C search in batches", seconds(60));
    FixtureTree tree;
    fillCApiTree(tree, 5);
    for (unsigned workers : {1u, 2u, 16u}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        CSearch search;
        ferrow_options options = optionsWith(workers);
        // Seed 5 makes 4 * 25 + 3 = 103 files, so batches of at most 7 need 15 calls or more. The
        // tree is not a multiple of 7, so a last batch that is not full must be delivered too.
        options.batch_size = 7;
        ASSERT_TRUE(setUpSearch(search.get(), options, tree.root()));
        Batches batches;
        ASSERT_EQ(ferrow_search_set_batch_callback(search.get(), gatherBatch, &batches), FERROW_OK);
        EXPECT_EQ(ferrow_search_run(search.get()), FERROW_OK);
        EXPECT_EQ(batches.paths, findFiles(tree.root()));
        EXPECT_LE(batches.largest, 7u);

        // A fresh record, since the paths of the first run would otherwise hide what the pruning
        // left out.
        Batches pruned;
        ASSERT_EQ(ferrow_search_set_batch_callback(search.get(), gatherBatch, &pruned), FERROW_OK);
        // Set after the unpruned run, because the filter stays with the search. It leaves out
        // skip/inside.txt and d0/skip/inside.dat, at the root and one level down, so 101 of the
        // 103 files remain.
        ASSERT_EQ(ferrow_search_set_directory_filter(search.get(), pruneSkip, nullptr), FERROW_OK);
        EXPECT_EQ(ferrow_search_run(search.get()), FERROW_OK);
        EXPECT_EQ(pruned.paths, findFiles(tree.root(), "skip"));
    }
}

// The ignore settings reach the run: ignore files, the repository's own
// excludes with the global rules, and letter case folded.
TEST(CApiRun, IgnoreFilesRepositoryExcludesAndLetterCaseApply) {
    const Watchdog watchdog("C search with ignore rules", seconds(60));
    FixtureTree tree;
    // HEAD, objects and refs give the directory the outline of a git repository, whose
    // info/exclude can then be looked for.
    tree.addFile("repo/.git/HEAD", "ref: refs/heads/main\n");
    tree.addDirectory("repo/.git/objects");
    tree.addDirectory("repo/.git/refs");
    tree.addFile("repo/.git/info/exclude", "*.log\n");
    tree.addFile("repo/.gitignore", "*.tmp\n");
    for (const char* name : {"a.log", "b.tmp", "C.TMP", "d.c", "e.txt"}) tree.addFile(std::string("repo/") + name);
    // Each case adds one source of rules to the case before, and the names kept shrink
    // accordingly. First *.tmp removes b.tmp, then *.log removes a.log, then *.c removes d.c, and
    // with letter case folded *.tmp removes C.TMP as well. The files whose names begin with a dot,
    // and those inside .git, are expected in no case.
    const struct {
        const char* what;
        bool repositoryExcludes;
        const char* globalRules;
        bool ignoreCase;
        std::set<std::string> kept;
    } cases[] = {
        {"the .gitignore", false, "", false, {"a.log", "C.TMP", "d.c", "e.txt"}},
        {"and info/exclude", true, "", false, {"C.TMP", "d.c", "e.txt"}},
        {"and the global rules", true, "*.c\n", false, {"C.TMP", "e.txt"}},
        {"and either letter case", true, "*.c\n", true, {"e.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSearch search;
        ferrow_options options = optionsWith(2);
        // Added to the flags that the defaults set, not put in their place.
        if (c.ignoreCase) options.flags |= FERROW_OPTION_IGNORE_CASE;
        ASSERT_TRUE(setUpSearch(search.get(), options, tree.path("repo")));
        ASSERT_EQ(ferrow_search_set_ignore_files(search.get(), ".gitignore", -1), FERROW_OK);
        ASSERT_EQ(ferrow_search_set_repository_excludes(search.get(), c.repositoryExcludes, c.globalRules, -1),
                  FERROW_OK);
        Gathered gathered;
        ASSERT_EQ(ferrow_search_set_entry_callback(search.get(), gather, &gathered), FERROW_OK);
        EXPECT_EQ(ferrow_search_run(search.get()), FERROW_OK);
        std::set<std::string> names;
        // Cuts each path after its last slash. The files expected all lie directly in the
        // repository, so no two share a name.
        for (const std::string& path : gathered.paths) names.insert(path.substr(path.rfind('/') + 1));
        EXPECT_EQ(names, c.kept);
    }
}

// Pulls every entry, ferrow_search_next after ferrow_search_next.
int pullAll(ferrow_search* search, std::set<std::string>& paths, std::uint32_t& largest) {
    // Ends at the first code other than FERROW_OK and returns it, which tells how the run ended:
    // FERROW_EITEROVER when everything was pulled, FERROW_ECANCELED after a cancel. The paths are
    // copied before the next pull, and the caller sets the starting value of largest.
    for (;;) {
        const ferrow_entry* entries = nullptr;
        std::uint32_t count = 0;
        const int code = ferrow_search_next(search, &entries, &count, -1);
        if (code != FERROW_OK) return code;
        largest = std::max(largest, count);
        for (std::uint32_t index = 0; index < count; ++index) paths.insert(pathOf(entries[index]));
    }
}

TEST(CApiRun, PulledEntriesMatchFindAndAPullCanBeCancelled) {
    const Watchdog watchdog("C search pulled", seconds(60));
    FixtureTree tree;
    fillCApiTree(tree, 6);
    const int descriptorsBefore = openDescriptorCount();
    for (unsigned workers : {1u, 2u, 16u}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        CSearch search;
        ferrow_options options = optionsWith(workers);
        options.batch_size = 5;
        ASSERT_TRUE(setUpSearch(search.get(), options, tree.root()));
        ASSERT_EQ(ferrow_search_start(search.get()), FERROW_OK);
        // A pull run counts as under way from its start, before anything has been pulled.
        EXPECT_EQ(ferrow_search_start(search.get()), FERROW_EBUSY);
        std::set<std::string> paths;
        std::uint32_t largest = 0;
        EXPECT_EQ(pullAll(search.get(), paths, largest), FERROW_EITEROVER);
        EXPECT_EQ(paths, findFiles(tree.root()));
        EXPECT_LE(largest, 5u);

        // A run pulled to its end leaves the search ready for another start, with no further
        // setting up.
        ASSERT_EQ(ferrow_search_start(search.get()), FERROW_OK);
        const ferrow_entry* entries = nullptr;
        std::uint32_t count = 0;
        // Seed 6 makes 55 files, at least 11 batches of 5, so one pull cannot exhaust the run and
        // the cancel still has something to cut short.
        ASSERT_EQ(ferrow_search_next(search.get(), &entries, &count, -1), FERROW_OK);
        EXPECT_EQ(ferrow_search_cancel(search.get()), FERROW_OK);
        paths.clear();
        // Only the final code is checked. Batches may still come before it, as pullAll takes in
        // whatever arrives.
        EXPECT_EQ(pullAll(search.get(), paths, largest), FERROW_ECANCELED);

        // A started run that is never pulled is cancelled by the free.
        ASSERT_EQ(ferrow_search_start(search.get()), FERROW_OK);
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

// Holds the walk at the only subdirectory of the root until released.
int holdAtTheDirectory(void* user, const ferrow_directory*) {
    // The test plays the other side here: it sets entered itself when the walk may go on, and no
    // entry callback touches the gate.
    static_cast<Gate*>(user)->waitEntered();
    return FERROW_DESCEND;
}

TEST(CApiRun, NextTimesOutWhileNothingComes) {
    const Watchdog watchdog("C search pull timeout", seconds(60));
    FixtureTree tree;
    // Both files lie below the one directory, so nothing can be delivered while the filter holds
    // the walk there.
    tree.addFile("only/a.txt");
    tree.addFile("only/b.txt");
    CSearch search;
    const ferrow_options options = optionsWith(2);
    ASSERT_TRUE(setUpSearch(search.get(), options, tree.root()));
    Gate gate;
    ASSERT_EQ(ferrow_search_set_directory_filter(search.get(), holdAtTheDirectory, &gate), FERROW_OK);
    ASSERT_EQ(ferrow_search_start(search.get()), FERROW_OK);
    const ferrow_entry* entries = nullptr;
    // Starts at 7 to show that a pull that times out sets the count to 0 and does not just leave
    // it alone.
    std::uint32_t count = 7;
    EXPECT_EQ(ferrow_search_next(search.get(), &entries, &count, 10), FERROW_ETIMEDOUT);
    EXPECT_EQ(count, 0u);
    {
        std::lock_guard<std::mutex> holding(gate.lock);
        gate.entered = true;
        gate.changed.notify_all();
    }
    std::set<std::string> paths;
    std::uint32_t largest = 0;
    // Pulling to the end also finishes the run before the gate goes, which was declared after the
    // search and so is destroyed first.
    EXPECT_EQ(pullAll(search.get(), paths, largest), FERROW_EITEROVER);
    EXPECT_EQ(paths, findFiles(tree.root()));
}

struct Failures {
    // Filled in step with the codes: the same index in both belongs to the same error.
    std::vector<int> failures;
    std::vector<int> codes;
};

int gatherFailure(void* user, const ferrow_error* error) {
    auto& failures = *static_cast<Failures*>(user);
    failures.failures.push_back(error->failure);
    failures.codes.push_back(error->code);
    // Returning 0 lets the run go on to the next root after a failure.
    return 0;
}

TEST(CApiRun, ARunReturnsTheFirstRootsFailureAndSearchesTheOthers) {
    FixtureTree tree;
    tree.addFile("a-file");
    tree.addFile("tree/x.txt");
    // The bad root is added before the good one, so an entry from the second shows that the first
    // failure did not end the run.
    struct Case {
        const char* root;
        int code;
        int failure;
    } cases[] = {
        {"missing", FERROW_ENOTFOUND, FERROW_FAILURE_OPEN_ROOT},
        {"a-file", FERROW_ENOTDIR, FERROW_FAILURE_ROOT_NOT_DIRECTORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        CSearch search;
        const ferrow_options options = optionsWith(2);
        ASSERT_EQ(ferrow_search_set_options(search.get(), &options), FERROW_OK);
        ASSERT_EQ(ferrow_search_add_root(search.get(), tree.path(c.root).c_str(), -1), FERROW_OK);
        ASSERT_EQ(ferrow_search_add_root(search.get(), tree.path("tree").c_str(), -1), FERROW_OK);
        Gathered gathered;
        Failures failures;
        ASSERT_EQ(ferrow_search_set_entry_callback(search.get(), gather, &gathered), FERROW_OK);
        ASSERT_EQ(ferrow_search_set_error_callback(search.get(), gatherFailure, &failures), FERROW_OK);
        EXPECT_EQ(ferrow_search_run(search.get()), c.code);
        // The text must name the root that failed, not just say what went wrong.
        EXPECT_NE(std::string(ferrow_search_last_error(search.get())).find(c.root), std::string::npos);
        // A vector compared whole: the failure has to be reported exactly once, and no other along
        // with it.
        EXPECT_EQ(failures.failures, std::vector<int>{c.failure});
        EXPECT_EQ(failures.codes, std::vector<int>{c.code});
        EXPECT_EQ(gathered.paths, std::set<std::string>{tree.path("tree/x.txt")});
    }
}

}  // namespace
}  // namespace ferrow::testing
