// Ignore rules on Windows test the real name of every entry in UTF-8, the
// encoding git reads ignore files in, whatever the host's code page: a name
// the code page cannot hold (delivered by its short name), one it holds in
// bytes of its own, and the names of the directories above, up to the work
// tree's top. git is the oracle of each case's answer. The host's own lists
// stay in its code page, as every string it gives.
//
// script/stages/30-windows runs these under Wine in code pages 1252 and 932;
// under the UTF-8 manifest they held before, as names were UTF-8 already.
// Built everywhere; the cases exist only in Windows builds.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <ferrow/search_options.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "search_runner.h"
#include "windows_fixtures.h"

#if defined(_WIN32)
namespace ferrow::testing {
namespace {

// A .git that git would take for a repository; an empty one is none.
void addRepository(WideTree& tree) {
    tree.addFile(".git/HEAD");
    tree.addDirectory(".git/objects");
    tree.addDirectory(".git/refs");
}

// What a search kept of a WideTree: the UTF-8 relative path each delivered
// file holds, read through the path the host received, which may be a short
// name.
std::set<std::string> keptFiles(const OptionsSearch& found) {
    std::set<std::string> kept;
    for (const Delivery& delivery : found.deliveries) {
        std::string content;
        EXPECT_TRUE(readThroughHostPath(delivery.record.fullPath, content)) << delivery.record.fullPath;
        kept.insert(content);
    }
    return kept;
}

struct RuleCase {
    const char* what;
    const char* gitIgnore;  // UTF-8, at the top of the work tree
    std::vector<std::string> files;
    std::set<std::string> kept;  // git's answer
};

TEST(WindowsIgnoreNames, RulesMatchTheUtf8FormOfTheRealName) {
    const RuleCase cases[] = {
        {"a name the code page may hold", "café.txt\n", {"café.txt", "cafe.txt"}, {"cafe.txt"}},
        {"a directory the code page may not hold",
         "日本/\n",
         {"日本/x.txt", "日本語/y.txt", "a.txt"},
         {"日本語/y.txt", "a.txt"}},
        {"'?' is one byte of UTF-8, as git reads it", "caf?.txt\n", {"café.txt", "cafe.txt"}, {"café.txt"}},
        {"the path of the directory above",
         "/日本/*.c\n/é/*.c\n",
         {"日本/a.c", "日本/b.txt", "é/c.c", "é/d.txt"},
         {"日本/b.txt", "é/d.txt"}},
        {"a double-byte character whose trail byte is a backslash in code page 932",
         "/表/*.c\n",
         {"表/a.c", "表/b.txt"},
         {"表/b.txt"}},
        {"a character no code page holds but UTF-8", "*😀*\n", {"😀.txt", "x😀/y.txt", "z.txt"}, {"z.txt"}},
    };
    for (const RuleCase& c : cases) {
        WideTree tree;
        addRepository(tree);
        tree.addFile(".gitignore", c.gitIgnore);
        for (const std::string& file : c.files) tree.addFile(file);
        for (int workers : kWorkerCounts) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(workers) + " workers");
            const OptionsSearch found =
                searchWithOptions(tree.root(), workers, [] { FileSearch_SetIgnoreFiles(".gitignore"); });
            EXPECT_TRUE(found.errors.empty());
            EXPECT_EQ(keptFiles(found), c.kept);
        }
    }
}

// The root below the work tree's top: the names between them are read in
// UTF-8 as well, so the top's rule anchored through them applies.
TEST(WindowsIgnoreNames, NamesFromTheTopDownToTheRootAreUtf8) {
    for (const std::string& above : {std::string("é"), std::string("日本")}) {
        std::string hostAbove;
        if (!toHostCodePage(utf16(above), hostAbove)) continue;  // the host could not name the root
        SCOPED_TRACE(above);
        WideTree tree;
        addRepository(tree);
        tree.addFile(".gitignore", "/" + above + "/sub/*.c\n");
        tree.addFile(above + "/sub/a.c");
        tree.addFile(above + "/sub/b.txt");
        const OptionsSearch found = searchWithOptions(tree.root() + "\\" + hostAbove + "\\sub", 1,
                                                      [] { FileSearch_SetIgnoreFiles(".gitignore"); });
        EXPECT_TRUE(found.errors.empty());
        EXPECT_EQ(keptFiles(found), std::set<std::string>{above + "/sub/b.txt"});
    }
}

// A list the host gives is text of its code page, like every string it
// gives: it means the same names as before.
TEST(WindowsIgnoreNames, HostListsAreInTheHostsCodePage) {
    for (const std::string& name : {std::string("é.txt"), std::string("日本.txt")}) {
        std::string hostRule;
        if (!toHostCodePage(utf16(name), hostRule)) continue;
        SCOPED_TRACE(name);
        WideTree tree;
        tree.addFile(name);
        tree.addFile("other.txt");
        const OptionsSearch found =
            searchWithOptions(tree.root(), 1, [&hostRule] { FileSearch_AddIgnoreRules(hostRule + "\n"); });
        EXPECT_EQ(keptFiles(found), std::set<std::string>{"other.txt"});
    }
}

}  // namespace
}  // namespace ferrow::testing
#endif
