/*
 * Turns a command's words and a result path into the words to run, and compares them with
 * written-out lists. One test fills the placeholders for a single path; the other builds a batch
 * from three parts: the words before the placeholders, those repeated for each path, and those
 * after. No command is run.
 */
#include "exec/command_template.h"

#include <gtest/gtest.h>

namespace ferrow_find {
namespace {

using Words = std::vector<std::string>;

// Without a placeholder after the program, the path goes last. {.} drops only the last extension
// of the name: a.tar.gz gives a.tar, while .profile and dir.d/file stay whole.
TEST(FerrowFindCommandTemplate, FillsPlaceholdersForOnePath) {
    struct Case {
        Words command;
        const char* path;
        Words words;
    } cases[] = {
        {{"echo"}, "dir/a.txt", {"echo", "dir/a.txt"}},
        {{"echo", "{}", "{/}", "{//}", "{.}", "{/.}"},
         "dir/sub/a.tar.gz",
         {"echo", "dir/sub/a.tar.gz", "a.tar.gz", "dir/sub", "dir/sub/a.tar", "a.tar"}},
        {{"echo", "{//}", "{.}"}, "a", {"echo", ".", "a"}},
        {{"echo", "{.}", "{/.}"}, "dir/.profile", {"echo", "dir/.profile", ".profile"}},
        {{"echo", "{.}"}, "dir.d/file", {"echo", "dir.d/file"}},
        {{"mv", "{}", "{.}.bak"}, "x.txt", {"mv", "x.txt", "x.bak"}},
        {{"echo", "{}"}, "-rf", {"echo", "./-rf"}},
        {{"echo"}, "-n", {"echo", "./-n"}},
        {{"echo", "{/}", "{/.}", "{//}"}, "dir/-n.txt", {"echo", "./-n.txt", "./-n", "dir"}},
        {{"echo", "{x}", "{", "}{"}, "p", {"echo", "{x}", "{", "}{", "p"}},
        {{"{}"}, "p", {"{}", "p"}},  // the program itself is never a placeholder
        {{"echo", "{//}"}, "/top", {"echo", "/"}},
    };
    for (const Case& c : cases) EXPECT_EQ(commandForPath(c.command, c.path), c.words) << c.command.back();
}

TEST(FerrowFindCommandTemplate, BatchWordsRepeatThePlaceholdersForEachPath) {
    struct Case {
        Words command;
        Words leading, perPath, trailing;
    } cases[] = {
        {{"rm", "--"}, {"rm", "--"}, {"a/x.c", "./-y"}, {}},
        {{"cp", "-t", "dest", "{}"}, {"cp", "-t", "dest"}, {"a/x.c", "./-y"}, {}},
        {{"tar", "cf", "out.tar", "{}", "--", "end"}, {"tar", "cf", "out.tar"}, {"a/x.c", "./-y"}, {"--", "end"}},
        {{"printf", "%s\\n", "{/}", "{//}"}, {"printf", "%s\\n"}, {"x.c", "a", "./-y", "."}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(batchLeadingWords(c.command), c.leading) << c.command[0];
        EXPECT_EQ(batchTrailingWords(c.command), c.trailing) << c.command[0];
        Words words;
        // Both calls append to the same vector, so the order of paths is checked too: for {/} {//}
        // the first adds x.c and a, the second ./-y and its directory, a single dot.
        appendBatchWords(c.command, "a/x.c", words);
        appendBatchWords(c.command, "-y", words);
        EXPECT_EQ(words, c.perPath) << c.command[0];
    }
}

}  // namespace
}  // namespace ferrow_find
