// Following links: a link to a directory is descended, a link to a file is
// delivered with its target's kind, a link that points nowhere stays a link,
// and a link that leads back above itself is reported once as a loop and not
// descended. GNU find -L is the oracle, at 1, 2 and 16 workers and with
// directories in flight. Links are only ever read, never written through.
#include <ferrow/search_options.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "find_oracle.h"
#include "fixture_tree.h"
#include "search_runner.h"

namespace ferrow::testing {
namespace {

// A tree of every kind of link, one of them leading out of the tree.
struct LinkTrees {
    FixtureTree tree;
    FixtureTree outside;
    LinkTrees() {
        tree.addFile("real/a.txt", "a");
        tree.addFile("real/sub/b.txt", "bb");
        outside.addFile("o.txt", "ooo");
        tree.addLink("link-dir", "real");
        tree.addLink("link-file", "real/a.txt");
        tree.addLink("dangling", "missing");
        tree.addLink("real/sub/up", "..");
        tree.addLink("self", ".");
        tree.addLink("chain1", "chain2");
        tree.addLink("chain2", "chain1");
        tree.addLink("outside", outside.root());
    }
};

// What find -L says: the entries it printed with their kinds, the
// directories it found to be loops, and the links it could not resolve.
struct FindVerdict {
    std::map<std::string, char> kinds;
    std::set<std::string> loops;
    std::set<std::string> unresolved;
};

FindVerdict findFollowing(const std::string& root) {
    const FindOutput output = runFind({"-L", root, "-mindepth", "1", "-printf", "%y %p\\n"});
    FindVerdict verdict;
    for (const std::string& line : output.lines) verdict.kinds[line.substr(2)] = line[0];
    const std::regex loop("File system loop detected; '(.+)' is part of the same file system loop");
    const std::regex unresolved("find: '(.+)': Too many levels of symbolic links");
    for (const std::string& error : output.errors) {
        std::smatch match;
        if (std::regex_search(error, match, loop))
            verdict.loops.insert(match[1]);
        else if (std::regex_search(error, match, unresolved))
            verdict.unresolved.insert(match[1]);
        else
            ADD_FAILURE() << "find said: " << error;
    }
    return verdict;
}

TEST(FollowLinks, EveryEntryFindFollowsIsDeliveredAndEachLoopIsReportedOnce) {
    LinkTrees trees;
    const FindVerdict find = findFollowing(trees.tree.root());
    ASSERT_EQ(find.loops.size(), 3u) << "the fixture's loops: self, real/sub/up, link-dir/sub/up";
    ASSERT_EQ(find.unresolved.size(), 2u);
    // The loop directories and the links of the link loop are entries of
    // their parents: delivered, as a directory and as links.
    std::map<std::string, char> expected = find.kinds;
    for (const std::string& path : find.loops) expected[path] = 'd';
    for (const std::string& path : find.unresolved) expected[path] = 'l';

    struct Pass {
        int workers;
        int directoriesInFlight;
    };
    for (const Pass pass : {Pass{1, 0}, Pass{2, 0}, Pass{16, 0}, Pass{16, kMaxDirectoriesInFlight}}) {
        SCOPED_TRACE(std::to_string(pass.workers) + " workers, " + std::to_string(pass.directoriesInFlight) +
                     " in flight");
        const DirectoriesInFlightScope inFlight(pass.directoriesInFlight);
        const OptionsSearch found = searchWithOptions(trees.tree.root(), pass.workers, [] {
            FileSearch_SetFollowLinks(true);
            FileSearch_SetEntryKinds(kAllEntryKinds);
        });
        std::map<std::string, char> kinds;
        for (const Delivery& delivery : found.deliveries)
            EXPECT_TRUE(kinds.emplace(delivery.record.fullPath, findTypeLetter(delivery.info.kind)).second)
                << delivery.record.fullPath << " delivered twice";
        EXPECT_EQ(kinds, expected);
        std::multiset<std::string> loops;
        for (const SearchError& error : found.errors) {
            EXPECT_EQ(error.failure, SearchFailure::directoryLoop) << error.path << ": " << error.message;
            loops.insert(error.path);
        }
        EXPECT_EQ(loops, std::multiset<std::string>(find.loops.begin(), find.loops.end()));
    }
}

TEST(FollowLinks, AFollowedLinkToAFileCarriesItsTargetsSizeAndWithoutTheOptionNothingIsFollowed) {
    LinkTrees trees;
    const auto search = [&](bool follow) {
        std::map<std::string, std::pair<EntryKind, std::int64_t>> found;
        for (const Delivery& delivery :
             searchWithOptions(trees.tree.root(), 2, [follow] { FileSearch_SetFollowLinks(follow); }).deliveries)
            found[delivery.record.name] = {delivery.info.kind, delivery.record.size};
        return found;
    };
    const auto followed = search(true);
    EXPECT_EQ(followed.at("link-file"), std::make_pair(EntryKind::regularFile, std::int64_t{1}));
    EXPECT_EQ(followed.at("o.txt").second, 3);
    EXPECT_EQ(followed.at("dangling").first, EntryKind::symbolicLink);

    const auto plain = search(false);
    EXPECT_EQ(plain.at("link-file").first, EntryKind::symbolicLink);
    EXPECT_EQ(plain.count("o.txt"), 0u) << "the default search left the tree";
    EXPECT_EQ(plain.count("b.txt"), 1u) << "found once, under real/ only";
}

}  // namespace
}  // namespace ferrow::testing
