// The header-only C++ layer over the C interface (ferrow.hpp): its run and
// its pull form against find, what a host's callable throws, refused
// settings and failed roots as ferrow::Error, how a run ended, and moved
// searches.
#include <gtest/gtest.h>

#include <atomic>
#include <ferrow/ferrow.hpp>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "c_api_hosting.h"
#include "hostile_fixtures.h"

namespace ferrow::testing {
namespace {

using std::chrono::seconds;

// The tables below carry a Form in each case, so one test body covers both ways to read a search:
// run hands entries to a callable, pull lets a range-for loop take them.
enum class Form { run, pull };

const char* nameOf(Form form) { return form == Form::run ? "run" : "pull"; }

// A host's own exception, thrown by its callables.
struct HostFailure {
    // Names the callable that threw, so a test can tell that the very object it threw came back
    // and not some substitute.
    std::string where;
};

// Every path `options` delivers, by either form.
std::set<std::string> pathsOf(Form form, const Options& options) {
    // A set makes the comparison with findFiles independent of the order in which entries arrive.
    // A path delivered twice counts once here.
    std::set<std::string> paths;
    if (form == Form::run) {
        Search search;
        // The callable inserts into a plain set without a lock, so this relies on its calls not
        // overlapping, even with 16 workers. It returns nothing, unlike the one in the endings
        // test, which returns a Flow.
        EXPECT_EQ(search.run(options, [&](const Entry& entry) { paths.emplace(entry.path()); }), Ending::finished);
    } else {
        Pull pull(options);
        for (const Entry& entry : pull) paths.emplace(entry.path());
        // Asked only after the loop has run out. A loop left early has no ending yet, as the
        // endings test shows.
        EXPECT_EQ(pull.ending(), Ending::finished);
    }
    return paths;
}

// Matches the whole name exactly. Tests that set this filter must give findFiles the same word, or
// the two lists differ.
Descent pruneSkip(const Directory& directory) { return directory.name() == "skip" ? Descent::prune : Descent::descend; }

TEST(CppWrapper, BothFormsDeliverWhatFindLists) {
    const Watchdog watchdog("the C++ layer against find", seconds(100));
    // 1 and 16 workers are the two ends of the accepted range; 0 and 17 are refused in a later
    // test. Only the cases with 2 workers set a number of directories in flight.
    struct Case {
        Form form;
        unsigned workers;
        unsigned inFlight;
        bool prune;
    } cases[] = {
        {Form::run, 1, 0, false}, {Form::run, 16, 0, false},  {Form::run, 2, 8, true},
        {Form::pull, 1, 0, true}, {Form::pull, 16, 0, false}, {Form::pull, 2, 8, false},
    };
    // Compared after the loop, when the tree, options and search of every case have been
    // destroyed, so a descriptor that any case leaves open shows as a difference.
    const int descriptorsBefore = openDescriptorCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.form)) + ", workers " + std::to_string(c.workers) + ", in flight " +
                     std::to_string(c.inFlight) + (c.prune ? ", pruning skip" : ""));
        FixtureTree tree;
        fillCApiTree(tree, static_cast<int>(c.workers));
        Options options;
        options.root(tree.root()).workers(c.workers).directoriesInFlight(c.inFlight);
        // Left unset in the other cases, which so cover a search that has no filter at all.
        if (c.prune) options.directoryFilter(pruneSkip);
        EXPECT_EQ(pathsOf(c.form, options), findFiles(tree.root(), c.prune ? "skip" : ""));
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

// Each case lets one kind of callable throw, then checks that the exception arrives unchanged,
// that no entry is delivered once the call is over, and that a search still works afterwards.
TEST(CppWrapper, WhatACallableThrowsStopsTheRunAndComesOutAfterIt) {
    const Watchdog watchdog("exceptions through the C++ layer", seconds(100));
    // The entry thrower appears only with the run form: a pull has no entry callable, as the loop
    // body is the host's own code.
    enum class Thrower { entry, filter, errorHandler };
    struct Case {
        Form form;
        Thrower thrower;
        unsigned workers;
        int throwAt;  // the entry callable throws at this entry
    } cases[] = {
        {Form::run, Thrower::entry, 1, 1},    {Form::run, Thrower::entry, 16, 7},
        {Form::run, Thrower::filter, 16, 0},  {Form::run, Thrower::errorHandler, 2, 0},
        {Form::pull, Thrower::filter, 16, 0}, {Form::pull, Thrower::errorHandler, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.form)) + ", thrower " + std::to_string(static_cast<int>(c.thrower)) +
                     ", workers " + std::to_string(c.workers) + ", at " + std::to_string(c.throwAt));
        FixtureTree tree;
        fillCApiTree(tree, 2);
        Options options;
        // A missing first root gives the error handler a failure to hear.
        if (c.thrower == Thrower::errorHandler) options.root(tree.path("missing"));
        options.root(tree.root()).workers(c.workers);
        if (c.thrower == Thrower::filter)
            options.directoryFilter([](const Directory&) -> Descent { throw HostFailure{"filter"}; });
        if (c.thrower == Thrower::errorHandler)
            options.errorHandler([](const Failure&) { throw HostFailure{"error handler"}; });

        int entries = 0;
        // An entry call arriving after the return would come from another thread while this one
        // goes on, so the flag and the counter beside it are atomic.
        std::atomic<bool> returned{false};
        std::atomic<int> entriesAfterReturn{0};
        std::string caught;
        // Declared outside the try block so that it outlives the exception and can run again at
        // the end of the case.
        Search search;
        try {
            if (c.form == Form::run) {
                search.run(options, [&](const Entry&) {
                    if (returned.load()) entriesAfterReturn.fetch_add(1);
                    // The count is at least 1 here, so cases with throwAt 0 never throw from this
                    // callable. With throwAt 7 the seventh call throws, and a count still at 7
                    // below proves that no eighth call followed.
                    if (++entries == c.throwAt) throw HostFailure{"entry"};
                });
            } else {
                // Unwinding destroys the pull before the catch block is entered, so its destructor
                // has to cope with a search that ended by an exception.
                Pull pull(options);
                for ([[maybe_unused]] const Entry& entry : pull) ++entries;
            }
        } catch (const HostFailure& failure) {
            caught = failure.where;
        }
        returned.store(true);
        EXPECT_EQ(caught, c.thrower == Thrower::entry    ? "entry"
                          : c.thrower == Thrower::filter ? "filter"
                                                         : "error handler");
        if (c.thrower == Thrower::entry) {
            EXPECT_EQ(entries, c.throwAt);
        } else if (c.thrower == Thrower::errorHandler) {
            // The failing root is searched first, and its failure stops the run.
            EXPECT_EQ(entries, 0);
        }
        EXPECT_EQ(entriesAfterReturn.load(), 0);

        // The exception was spent: the same search runs again in full.
        std::set<std::string> paths;
        // Fresh Options leave out the missing root and the throwing callables, so a full result is
        // expected. In the pull cases this is the first run of this search, since the Pull above
        // was an object of its own.
        EXPECT_EQ(search.run(Options().root(tree.root()).workers(c.workers),
                             [&](const Entry& entry) { paths.emplace(entry.path()); }),
                  Ending::finished);
        EXPECT_EQ(paths, findFiles(tree.root()));
    }
}

TEST(CppWrapper, RefusedSettingsAndFailedRootsThrowErrorWithTheirCode) {
    FixtureTree tree;
    tree.addFile("file.txt", "x");
    // Each row spoils one setting of an otherwise empty Options. The worker counts lie just
    // outside 1 to 16, and the byte 0xff cannot occur in valid UTF-8. The version row writes to
    // the underlying record directly.
    struct Case {
        const char* what;
        std::function<void(Options&)> set;
        int code;
    } cases[] = {
        {"no root", [](Options&) {}, FERROW_EINVAL},
        {"no worker", [&](Options& o) { o.root(tree.root()).workers(0); }, FERROW_EINVAL},
        {"17 workers", [&](Options& o) { o.root(tree.root()).workers(17); }, FERROW_EINVAL},
        {"an empty batch", [&](Options& o) { o.root(tree.root()).batchSize(0); }, FERROW_EINVAL},
        {"an unknown version", [&](Options& o) { o.root(tree.root()).record().version = 999; }, FERROW_EVERSION},
        {"a root not UTF-8", [](Options& o) { o.root("\xff"); }, FERROW_EUTF8},
        {"a glob with a slash", [&](Options& o) { o.root(tree.root()).glob("a/b"); }, FERROW_EINVAL},
        {"an ignore file in a folder", [&](Options& o) { o.root(tree.root()).ignoreFiles("a/b"); }, FERROW_EINVAL},
        {"a missing root", [&](Options& o) { o.root(tree.path("missing")); }, FERROW_ENOTFOUND},
        {"a root that is a file", [&](Options& o) { o.root(tree.path("file.txt")); }, FERROW_ENOTDIR},
    };
    for (const Case& c : cases) {
        for (Form form : {Form::run, Form::pull}) {
            SCOPED_TRACE(std::string(c.what) + ", " + nameOf(form));
            Options options;
            // Outside the try block: the setters are expected to accept bad values quietly, and
            // the refusal to come when the options are put to use.
            c.set(options);
            try {
                pathsOf(form, options);
                ADD_FAILURE() << "no Error";
            } catch (const Error& error) {
                EXPECT_EQ(error.code(), c.code);
                // The code's name, then the handle's own message.
                const std::string name = ferrow_strerror(c.code);
                // Searching backwards from position 0 can match only at the start, so this is a
                // test for the prefix.
                EXPECT_EQ(std::string(error.what()).rfind(name + ": ", 0), 0u) << error.what();
                // The 2 stands for the colon and the space, so a greater size means that some
                // message text follows them.
                EXPECT_GT(std::string(error.what()).size(), name.size() + 2) << error.what();
            }
        }
    }

    // Running a search from its own callable is refused there, and the
    // refusal comes out of the outer run.
    Search search;
    const Options options = Options().root(tree.root());
    try {
        // The inner run throws its Error inside the outer callable, so it leaves by the same way
        // as HostFailure in the test above.
        search.run(options, [&](const Entry&) { search.run(options, [](const Entry&) {}); });
        ADD_FAILURE() << "no Error";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), FERROW_EBUSY);
    }
}

TEST(CppWrapper, TheEndingSaysHowARunEnded) {
    const Watchdog watchdog("endings through the C++ layer", seconds(100));
    // Stopping is a return value of the entry callable, so only the run form has it; leaving is a
    // break out of the loop, so only the pull form has it. Cancelling is a call on the object and
    // works in both.
    enum class Way { finish, stopAtThird, cancelAtThird, cancelBefore, leaveAtThird };
    struct Case {
        Form form;
        Way way;
        // Empty for a loop that is left before the search has ended.
        std::optional<Ending> ending;
        int entries;  // -1: every file
    } cases[] = {
        {Form::run, Way::finish, Ending::finished, -1},        {Form::run, Way::stopAtThird, Ending::stopped, 3},
        {Form::run, Way::cancelAtThird, Ending::cancelled, 3}, {Form::run, Way::cancelBefore, Ending::cancelled, 0},
        {Form::pull, Way::finish, Ending::finished, -1},       {Form::pull, Way::cancelAtThird, Ending::cancelled, 3},
        {Form::pull, Way::cancelBefore, Ending::cancelled, 0}, {Form::pull, Way::leaveAtThird, std::nullopt, 3},
    };
    // One tree serves all cases, as none of them changes it, and so one count of its files does
    // too.
    FixtureTree tree;
    fillCApiTree(tree, 4);
    const int files = static_cast<int>(findFiles(tree.root()).size());
    const int descriptorsBefore = openDescriptorCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.form)) + ", way " + std::to_string(static_cast<int>(c.way)));
        // Small batches in the pull form: the run waits while a batch waits
        // for the host, so it cannot end before a cancel at the third entry,
        // and the rest of the batch held then must not reach the host.
        const Options options = Options().root(tree.root()).workers(16).batchSize(8);
        int entries = 0;
        std::optional<Ending> ending;
        if (c.form == Form::run) {
            Search search;
            // A cancel made before the run is not lost: the run that follows ends as cancelled
            // without delivering an entry.
            if (c.way == Way::cancelBefore) search.cancel();
            ending = search.run(options, [&](const Entry&) {
                if (++entries != 3) return Flow::proceed;
                // The callable still returns proceed after this, so the cancelled ending can come
                // only from cancel() and not from the return value.
                if (c.way == Way::cancelAtThird) search.cancel();
                return c.way == Way::stopAtThird ? Flow::stop : Flow::proceed;
            });
        } else {
            Pull pull(options);
            if (c.way == Way::cancelBefore) pull.cancel();
            for ([[maybe_unused]] const Entry& entry : pull) {
                if (++entries != 3) continue;
                if (c.way == Way::cancelAtThird) pull.cancel();
                if (c.way == Way::leaveAtThird) break;
            }
            // Read while the pull still exists. After a break it is empty, and the pull's
            // destructor then has to end the abandoned search, which the descriptor count after
            // the loop checks.
            ending = pull.ending();
        }
        EXPECT_EQ(ending, c.ending);
        EXPECT_EQ(entries, c.entries < 0 ? files : c.entries);
    }
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST(CppWrapper, AMovedSearchOrPullKeepsWorkingAndTheMovedFromRefuses) {
    const Watchdog watchdog("moved searches", seconds(100));
    FixtureTree tree;
    fillCApiTree(tree, 1);
    const std::set<std::string> expected = findFiles(tree.root());
    const Options options = Options().root(tree.root()).workers(4);
    std::set<std::string> paths;
    const auto gather = [&](const Entry& entry) { paths.emplace(entry.path()); };
    // A moved-from object must answer with an Error carrying FERROW_EINVAL, the code that refused
    // settings get too.
    const auto refusesAsMoved = [](const std::function<void()>& use) {
        try {
            use();
            ADD_FAILURE() << "no Error";
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), FERROW_EINVAL);
        }
    };

    Search first;
    // Run once before the move, so that what is moved is a search already used and not just a new
    // one.
    first.run(options, gather);
    Search second(std::move(first));
    paths.clear();
    EXPECT_EQ(second.run(options, gather), Ending::finished);
    EXPECT_EQ(paths, expected);
    refusesAsMoved([&] { first.run(options, gather); });
    first.cancel();  // harmless on a moved-from search

    // Assigning frees the target's own handle and takes the other's.
    Search third;
    third = std::move(second);
    paths.clear();
    EXPECT_EQ(third.run(options, gather), Ending::finished);
    EXPECT_EQ(paths, expected);

    // The filter is set on a temporary copy, which leaves the shared options without one. That
    // copy is gone when this statement ends, so the pull must not depend on it when the loop below
    // runs.
    Pull pull(Options(options).directoryFilter(pruneSkip));
    Pull moved(std::move(pull));
    paths.clear();
    for (const Entry& entry : moved) paths.emplace(entry.path());
    EXPECT_EQ(paths, findFiles(tree.root(), "skip"));
    // Asking for the iterator is enough to be refused; no entry has to be read.
    refusesAsMoved([&] { pull.begin(); });
}

}  // namespace
}  // namespace ferrow::testing
