// Bad input to the C interface gets its code, never a crash: null handles
// and pointers, records of a wrong version or too short, values out of
// range, strings that are not UTF-8, and calls a search's own callback may
// not make.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "c_api/c_entries.h"
#include "c_api_hosting.h"
#include "hostile_fixtures.h"

namespace ferrow::testing {
namespace {

// Returning 0 lets a run go on. A real function is passed where a null search or a busy one must
// be the only reason for a refusal.
int acceptEntry(void*, const ferrow_entry*) { return 0; }

TEST(CApiInput, EveryCallRefusesANullSearch) {
    const ferrow_entry* entries = nullptr;
    std::uint32_t count = 0;
    ferrow_options options;
    // The options are valid, so the null search alone explains the refusal of
    // ferrow_search_set_options below.
    ASSERT_EQ(ferrow_options_init(&options, FERROW_OPTIONS_VERSION), FERROW_OK);
    const int codes[] = {
        ferrow_search_new(nullptr),
        ferrow_search_set_options(nullptr, &options),
        ferrow_search_add_root(nullptr, "x", -1),
        ferrow_search_clear_roots(nullptr),
        ferrow_search_set_name_tags(nullptr, ".txt", -1),
        ferrow_search_add_glob(nullptr, "*", -1),
        ferrow_search_clear_globs(nullptr),
        ferrow_search_set_ignore_files(nullptr, ".gitignore", -1),
        ferrow_search_add_ignore_rules(nullptr, "*.o", -1),
        ferrow_search_clear_ignore_rules(nullptr),
        ferrow_search_set_entry_callback(nullptr, acceptEntry, nullptr),
        ferrow_search_set_batch_callback(nullptr, nullptr, nullptr),
        ferrow_search_set_directory_filter(nullptr, nullptr, nullptr),
        ferrow_search_set_error_callback(nullptr, nullptr, nullptr),
        ferrow_search_run(nullptr),
        ferrow_search_start(nullptr),
        ferrow_search_next(nullptr, &entries, &count, 0),
        ferrow_search_cancel(nullptr),
        ferrow_options_init(nullptr, FERROW_OPTIONS_VERSION),
    };
    // The message gives the position in the list, counted from 0: "call 14" is ferrow_search_run.
    // A call added in the middle shifts the numbers after it.
    for (std::size_t call = 0; call < std::size(codes); ++call)
        EXPECT_EQ(codes[call], FERROW_EINVAL) << "call " << call;
    // Free takes null as nothing to do, unlike the calls above, and CSearch relies on that once
    // its handle is released. The error text also has an answer for null instead of a null
    // pointer.
    EXPECT_EQ(ferrow_search_free(nullptr), FERROW_OK);
    EXPECT_STREQ(ferrow_search_last_error(nullptr), "no search");
}

TEST(CApiInput, OptionsOfAWrongVersionTooShortOrOutOfRange) {
    CSearch search;
    ferrow_options unknown;
    EXPECT_EQ(ferrow_options_init(&unknown, FERROW_OPTIONS_VERSION + 1), FERROW_EVERSION);
    // Each case changes the default options in one respect, so the code it gets belongs to that
    // change. The lambdas capture nothing, which is what lets them convert to the plain function
    // pointer. The limits are tested from both sides where it matters: 129 directories in flight
    // are refused and the named maximum is taken, and a record 8 bytes short is refused while one
    // 8 bytes longer passes.
    struct Case {
        const char* what;
        void (*change)(ferrow_options&);
        int code;
    } cases[] = {
        {"version 0", [](ferrow_options& o) { o.version = 0; }, FERROW_EVERSION},
        {"a later version", [](ferrow_options& o) { o.version = FERROW_OPTIONS_VERSION + 1; }, FERROW_EVERSION},
        {"too short", [](ferrow_options& o) { o.size = sizeof(ferrow_options) - 8; }, FERROW_EINVAL},
        {"no worker", [](ferrow_options& o) { o.workers = 0; }, FERROW_EINVAL},
        {"17 workers", [](ferrow_options& o) { o.workers = 17; }, FERROW_EINVAL},
        {"129 in flight", [](ferrow_options& o) { o.directories_in_flight = 129; }, FERROW_EINVAL},
        {"the most in flight", [](ferrow_options& o) { o.directories_in_flight = FERROW_MAX_DIRECTORIES_IN_FLIGHT; },
         FERROW_OK},
        {"an unknown kind", [](ferrow_options& o) { o.kinds = 0x100; }, FERROW_EINVAL},
        {"an unknown flag", [](ferrow_options& o) { o.flags = 0x100; }, FERROW_EINVAL},
        {"an unknown detail", [](ferrow_options& o) { o.details = 0x40; }, FERROW_EINVAL},
        {"an empty batch", [](ferrow_options& o) { o.batch_size = 0; }, FERROW_EINVAL},
        {"a negative size", [](ferrow_options& o) { o.min_size = -1; }, FERROW_EINVAL},
        {"an empty size range", [](ferrow_options& o) { o.min_size = 10, o.max_size = 9; }, FERROW_EINVAL},
        {"a second of nanoseconds", [](ferrow_options& o) { o.last_write_range.until_nanoseconds = 1000000000u; },
         FERROW_EINVAL},
        {"a longer record", [](ferrow_options& o) { o.size = sizeof(ferrow_options) + 8; }, FERROW_OK},
        {"the defaults", [](ferrow_options&) {}, FERROW_OK},
    };
    for (const Case& c : cases) {
        ferrow_options options;
        // The options are filled anew for each case, or one bad value would carry over into the
        // next. The search is shared, so the accepted cases also show that earlier refusals leave
        // it usable.
        ASSERT_EQ(ferrow_options_init(&options, FERROW_OPTIONS_VERSION), FERROW_OK);
        c.change(options);
        EXPECT_EQ(ferrow_search_set_options(search.get(), &options), c.code) << c.what;
        // Only a refusal has to leave a text behind; nothing is asked of the text after a success.
        if (c.code != FERROW_OK) {
            EXPECT_STRNE(ferrow_search_last_error(search.get()), "") << c.what;
        }
    }
    EXPECT_EQ(ferrow_search_set_options(search.get(), nullptr), FERROW_EINVAL);
}

TEST(CApiInput, StringsMustBeUtf8AndAGlobMustBeAbleToMatch) {
    CSearch search;
    // One text goes through three calls that take strings and through the library's own check, and
    // all four must agree. The search never runs, so the accepted texts need not name a directory
    // that exists.
    struct Case {
        const char* what;
        std::string text;
        int code;
    } cases[] = {
        {"ASCII", "plain", FERROW_OK},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", FERROW_OK},
        {"a stray continuation", "\x80", FERROW_EUTF8},
        {"an overlong slash", "\xC0\xAF", FERROW_EUTF8},
        {"an overlong three bytes", "\xE0\x80\xAF", FERROW_EUTF8},
        {"a surrogate", "\xED\xA0\x80", FERROW_EUTF8},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", FERROW_EUTF8},
        {"cut short", "\xE2\x82", FERROW_EUTF8},
        {"0xFF", "\xFF", FERROW_EUTF8},
    };
    for (const Case& c : cases) {
        // The length is passed explicitly, so the bytes are judged exactly as counted here, with
        // no reliance on a terminator.
        const auto length = static_cast<std::int64_t>(c.text.size());
        EXPECT_EQ(ferrow_search_add_root(search.get(), c.text.data(), length), c.code) << c.what;
        EXPECT_EQ(ferrow_search_set_name_tags(search.get(), c.text.data(), length), c.code) << c.what;
        EXPECT_EQ(ferrow_search_add_ignore_rules(search.get(), c.text.data(), length), c.code) << c.what;
        EXPECT_EQ(c_api::isValidUtf8(c.text), c.code == FERROW_OK) << c.what;
    }
    EXPECT_EQ(ferrow_search_add_root(search.get(), nullptr, 3), FERROW_EINVAL);
    // The explicit length of 3 carries the zero byte into the call. With -1 the string would end
    // at it and read as a plain "a".
    EXPECT_EQ(ferrow_search_add_root(search.get(), "a\0b", 3), FERROW_EINVAL);
    EXPECT_EQ(ferrow_search_add_glob(search.get(), "[a-", -1), FERROW_EINVAL);
    // The text is valid UTF-8 and the brackets are not at issue here; it is the slash that sets
    // this glob apart from the accepted ones.
    EXPECT_EQ(ferrow_search_add_glob(search.get(), "a/b", -1), FERROW_EINVAL);
    // The run tests set ".gitignore" alone and get FERROW_OK, so the refusal comes from what
    // follows it.
    EXPECT_EQ(ferrow_search_set_ignore_files(search.get(), ".gitignore conf/rules", -1), FERROW_EINVAL);
    // A proper glob is still taken after the refusals before it.
    EXPECT_EQ(ferrow_search_add_glob(search.get(), "*.txt", -1), FERROW_OK);
}

TEST(CApiInput, ARunNeedsARootAndNextNeedsAStart) {
    CSearch search;
    // No root has been added to this search, and a run without one is refused instead of ending at
    // once with nothing found.
    EXPECT_EQ(ferrow_search_run(search.get()), FERROW_EINVAL);
    const ferrow_entry* entries = nullptr;
    std::uint32_t count = 0;
    EXPECT_EQ(ferrow_search_next(search.get(), &entries, &count, 0), FERROW_EINVAL);
    EXPECT_EQ(ferrow_search_next(search.get(), nullptr, &count, 0), FERROW_EINVAL);
}

// What a search's own callback was told when it called back into it.
struct Reentry {
    ferrow_search* search = nullptr;
    // A valid record, the same one the run uses, so that setting it again can fail only because
    // the search is busy.
    ferrow_options options{};
    // A set folds equal codes together: if it ends up holding FERROW_EBUSY alone, each of the
    // calls returned just that.
    std::set<int> codes;
    int entries = 0;
};

int callBackIn(void* user, const ferrow_entry*) {
    auto& reentry = *static_cast<Reentry*>(user);
    // Only the first entry calls back in. The increment comes first in effect, so later entries
    // are counted too and the total can be held against find.
    if (reentry.entries++ > 0) return 0;
    const ferrow_entry* entries = nullptr;
    std::uint32_t count = 0;
    const int codes[] = {
        ferrow_search_run(reentry.search),
        ferrow_search_start(reentry.search),
        ferrow_search_free(reentry.search),
        ferrow_search_next(reentry.search, &entries, &count, 0),
        ferrow_search_set_options(reentry.search, &reentry.options),
        ferrow_search_add_root(reentry.search, "x", -1),
        ferrow_search_set_entry_callback(reentry.search, acceptEntry, nullptr),
    };
    reentry.codes.insert(std::begin(codes), std::end(codes));
    // Going on after the refused calls lets the test see that they left the run as it was.
    return 0;
}

TEST(CApiInput, ASearchsOwnCallbackCannotRunFreeOrChangeIt) {
    const Watchdog watchdog("a C callback calling back in", std::chrono::seconds(60));
    FixtureTree tree;
    fillCApiTree(tree, 1);
    // One worker and sixteen are the two ends of the accepted range, since 0 and 17 are refused.
    for (unsigned workers : {1u, 16u}) {
        CSearch search;
        Reentry reentry;
        // The callback calls in through this pointer, so it has to be set before the run starts.
        reentry.search = search.get();
        reentry.options = optionsWith(workers);
        ASSERT_TRUE(setUpSearch(search.get(), reentry.options, tree.root()));
        ASSERT_EQ(ferrow_search_set_entry_callback(search.get(), callBackIn, &reentry), FERROW_OK);
        EXPECT_EQ(ferrow_search_run(search.get()), FERROW_OK);
        EXPECT_EQ(reentry.codes, std::set<int>{FERROW_EBUSY});
        // Seed 1 makes 3 branches of 6 + 15 = 21 files, and three more: 66 entries. A root added
        // or a callback replaced by one of the refused calls would upset this count.
        EXPECT_EQ(reentry.entries, static_cast<int>(findFiles(tree.root()).size()));
    }
}

// Holds the first delivery until released, so that the test calls in while
// the run is surely under way.
struct Holding {
    // Guards both flags. The one condition variable serves both directions, the callback telling
    // the test that it has entered and the test telling the callback to go on, so each wait names
    // the flag it is for.
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

int holdFirst(void* user, const ferrow_entry*) {
    auto& holding = *static_cast<Holding*>(user);
    std::unique_lock<std::mutex> guard(holding.lock);
    // Once the first delivery has set the flag, later ones pass straight through. The wait gives
    // up the lock, which is how the test can take it to set released.
    if (!holding.entered) {
        holding.entered = true;
        holding.changed.notify_all();
        holding.changed.wait(guard, [&holding] { return holding.released; });
    }
    return 0;
}

TEST(CApiInput, ConfiguringOrRunningFromAnotherThreadDuringARunIsBusy) {
    const Watchdog watchdog("a C search changed while it runs", std::chrono::seconds(60));
    FixtureTree tree;
    fillCApiTree(tree, 0);
    CSearch search;
    const ferrow_options options = optionsWith(2);
    ASSERT_TRUE(setUpSearch(search.get(), options, tree.root()));
    Holding holding;
    ASSERT_EQ(ferrow_search_set_entry_callback(search.get(), holdFirst, &holding), FERROW_OK);
    // Written by the running thread and read only after the join. The starting value is not a code
    // of the library, so it cannot pass for a result.
    int code = 1;
    std::thread running([&] { code = ferrow_search_run(search.get()); });
    {
        std::unique_lock<std::mutex> guard(holding.lock);
        // From here until released is set, the run is inside its first delivery and cannot end, so
        // the calls below surely meet a busy search.
        holding.changed.wait(guard, [&holding] { return holding.entered; });
    }
    EXPECT_EQ(ferrow_search_run(search.get()), FERROW_EBUSY);
    EXPECT_EQ(ferrow_search_start(search.get()), FERROW_EBUSY);
    EXPECT_EQ(ferrow_search_set_options(search.get(), &options), FERROW_EBUSY);
    EXPECT_EQ(ferrow_search_add_root(search.get(), "x", -1), FERROW_EBUSY);
    // The text belongs to the latest refusal, that of the root just above.
    EXPECT_STREQ(ferrow_search_last_error(search.get()), "a run is under way");
    {
        // This must come before the join: the run cannot return while its callback waits for the
        // flag.
        std::lock_guard<std::mutex> guard(holding.lock);
        holding.released = true;
        holding.changed.notify_all();
    }
    running.join();
    EXPECT_EQ(code, FERROW_OK);
}

TEST(CApiInput, EveryCodeHasItsOwnText) {
    std::set<std::string> texts;
    // The codes run without a gap from FERROW_EINTERNAL, the lowest, up to FERROW_OK. If the
    // lowest were -15, the loop would visit 16 codes and 1 - (-15) = 16 texts would be expected;
    // two codes sharing a text would leave fewer.
    for (int code = FERROW_EINTERNAL; code <= FERROW_OK; ++code) texts.insert(ferrow_strerror(code));
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(1 - FERROW_EINTERNAL));
    // A code outside the range still gets a text, and not one that a real code uses.
    EXPECT_EQ(texts.count(ferrow_strerror(-1000)), 0u);
    EXPECT_EQ(ferrow_version(), static_cast<std::uint32_t>(FERROW_C_VERSION));
}

}  // namespace
}  // namespace ferrow::testing
