// The entry-view delivery: the views show what the records would have held,
// the time texts are made only when asked for, a pre-filter still sees a
// record, the tag applies as before, and an exception or an abort stops the
// search as with records.
#include <ferrow/search_options.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "fixture_tree.h"
#include "search_runner.h"

namespace ferrow::testing {
namespace {

// What a view showed, kept past the call.
struct SeenView {
    // searchViews fills these by position, so a new or moved field must be matched in its brace
    // list.
    std::string fullPath, folder, name, lastWriteText, creationText;
    std::int64_t size = 0;
    std::int64_t lastWriteSeconds = 0;
    bool hasLastWriteTime = false;
    EntryKind kind = EntryKind::regularFile;
    int depth = 0;
};

// Runs one search with the view callback in place and returns what it showed, keyed by full path.
// A path shown twice would leave one entry, so callers compare the map's size with an expected
// count.
std::map<std::string, SeenView> searchViews(const std::string& root, int workers, bool withTimeTexts,
                                            const FileTag& tag = everyFileTag(),
                                            boost::function<int(FoundFile&)> preFilter = {}) {
    // The callback shares ownership of the map, which therefore lives as long as any copy of the
    // callback does.
    auto seen = std::make_shared<std::map<std::string, SeenView>>();
    FileSearch_SetEntryViewCallback(
        [seen](const EntryView& view) {
            SeenView& kept = (*seen)[std::string(view.fullPath)];
            kept = SeenView{std::string(view.fullPath),
                            std::string(view.folder),
                            std::string(view.name),
                            std::string(view.lastWriteText),
                            std::string(view.creationText),
                            view.size,
                            view.lastWriteSeconds,
                            view.hasLastWriteTime,
                            view.info.kind,
                            view.info.depth};
        },
        withTimeTexts);
    SearchConfig config;
    config.workerCount = workers;
    config.preFilter = preFilter;
    FileSearch_Init(config);
    FileSearch_SetScanPath(root);
    FileSearch_SetFileTag(tag);
    FileSearch_Scan();
    // The options are set through free functions and outlast this call, so they are reset here for
    // the next search, which may want records instead of views.
    FileSearch_ResetOptions();
    return *seen;
}

// The two fixed times are 2023-11-14 22:13:20 and 2020-09-13 12:26:40 UTC, on either side of the
// 2023 limit used below. c.txt keeps the time at which it was made.
void buildTree(FixtureTree& tree) {
    tree.addFile("a.txt", "12345");
    tree.addFile("sub/b.log", std::string(300, 'b'));
    tree.addFile("sub/deeper/c.txt", "c");
    tree.setLastWriteTime("a.txt", 1'700'000'000);
    tree.setLastWriteTime("sub/b.log", 1'600'000'000);
}

TEST(EntryView, ViewsShowWhatTheRecordsHold) {
    FixtureTree tree;
    buildTree(tree);
    for (const int workers : kWorkerCounts) {
        for (const bool withTimeTexts : {false, true}) {
            SCOPED_TRACE(std::to_string(workers) + " workers" + (withTimeTexts ? ", with texts" : ""));
            // The same tree is searched for records with no option set, and these are the
            // reference for the views.
            const OptionsSearch records = searchWithOptions(tree.root(), workers, [] {});
            const std::map<std::string, SeenView> views = searchViews(tree.root(), workers, withTimeTexts);
            // Equal sizes, together with the lookup of every record's path below, rule out both
            // missing and extra views.
            ASSERT_EQ(views.size(), records.deliveries.size());
            for (const Delivery& delivery : records.deliveries) {
                const FoundFile& record = delivery.record;
                ASSERT_EQ(views.count(record.fullPath), 1u) << record.fullPath;
                const SeenView& view = views.at(record.fullPath);
                EXPECT_EQ(view.folder, record.folder);
                EXPECT_EQ(view.name, record.name);
                EXPECT_EQ(view.size, record.size);
                // Without a request for texts both must be empty, even though the record has them.
                EXPECT_EQ(view.lastWriteText, withTimeTexts ? record.lastWriteTime : "");
                EXPECT_EQ(view.creationText, withTimeTexts ? record.creationTime : "");
                EXPECT_TRUE(view.hasLastWriteTime);
                EXPECT_EQ(view.depth, delivery.info.depth);
            }
            // Checks the number against the time the fixture set, since the records are compared
            // only by their texts.
            EXPECT_EQ(views.at(tree.path("a.txt")).lastWriteSeconds, 1'700'000'000);
        }
    }
}

TEST(EntryView, TheTagAndAPreFilterApplyAsWithRecords) {
    FixtureTree tree;
    buildTree(tree);
    FileTag tag = everyFileTag();
    tag.lastWriteRange.enabled = true;
    tag.lastWriteRange.mode = 1;  // written after the limit
    // a.txt, written in November 2023, passes this limit, and b.log, written in 2020, does not.
    tag.lastWriteRange.limit = "2023-01-01 00:00:00";
    const std::map<std::string, SeenView> dated = searchViews(tree.root(), 2, false, tag);
    EXPECT_EQ(dated.count(tree.path("a.txt")), 1u);
    EXPECT_EQ(dated.count(tree.path("sub/b.log")), 0u) << "written in 2020";

    // Returning 0 drops the entry and 1 keeps it. Only the name is changed, so the views are still
    // found under their real full paths, and two of the three files remain.
    const auto renaming = [](FoundFile& record) {
        if (record.name == "c.txt") return 0;
        record.name = "seen-" + record.name;
        return 1;
    };
    const std::map<std::string, SeenView> filtered = searchViews(tree.root(), 2, false, everyFileTag(), renaming);
    EXPECT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered.at(tree.path("a.txt")).name, "seen-a.txt");
    // The search ran without time texts, but a pre-filter needs a full record, and the view then
    // shows that record's texts.
    EXPECT_EQ(filtered.at(tree.path("a.txt")).lastWriteText, "2023-11-14 22:13:20") << "a record's texts are shown";
}

TEST(EntryView, AnExceptionOrAnAbortStopsTheSearch) {
    FixtureTree tree;
    // 40 directories of 40 files make 1600 entries, so a stop at the 100th call leaves plenty that
    // must not be delivered.
    for (int directory = 0; directory < 40; ++directory)
        for (int file = 0; file < 40; ++file)
            tree.addFile("d" + std::to_string(directory) + "/f" + std::to_string(file));
    for (const int workers : kWorkerCounts) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        // Atomic because the callback may run on several workers. The callback holds them by
        // reference, so they are declared outside the round that uses them.
        std::atomic<int> calls{0}, afterStop{0};
        std::atomic<bool> stopped{false};
        for (const bool throws : {false, true}) {
            calls = 0;
            afterStop = 0;
            stopped = false;
            FileSearch_SetEntryViewCallback(
                [&](const EntryView&) {
                    // Tested before counting, so the call that stops the search does not count
                    // itself, while a call that begins after the flag was set does.
                    if (stopped.load()) ++afterStop;
                    // The increment returns 100 to exactly one call, so there is a single throw or
                    // abort per round. The flag is set first, so that no later call goes
                    // uncounted.
                    if (++calls == 100) {
                        stopped = true;
                        if (throws) throw std::runtime_error("stop");
                        FileSearch_Abort();
                    }
                },
                false);
            SearchConfig config;
            config.workerCount = workers;
            FileSearch_Init(config);
            FileSearch_SetScanPath(tree.root());
            FileSearch_SetFileTag(everyFileTag());
            // The exception is raised inside the callback and has to reach the thread that called
            // FileSearch_Scan with its type intact.
            if (throws)
                EXPECT_THROW(FileSearch_Scan(), std::runtime_error);
            else
                FileSearch_Scan();
            // Reached after a throw too, because EXPECT_THROW catches it. The callback refers to
            // local variables and must not stay set once they are gone.
            FileSearch_ResetOptions();
            // Each worker handles at most one further entry.
            EXPECT_LE(afterStop.load(), workers) << (throws ? "after the throw" : "after the abort");
            EXPECT_LT(calls.load(), 1600);
        }
    }
}

}  // namespace
}  // namespace ferrow::testing
