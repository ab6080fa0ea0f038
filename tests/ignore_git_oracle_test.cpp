// git is the oracle of the ignore-rule engine: each case builds a tree with
// nested .gitignore files (and, where it says so, .git/info/exclude and a
// global excludes file), asks `git ls-files --others --exclude-standard`
// which files it keeps, and compares with what the library's search with
// those ignore files keeps, at 1, 2 and 16 workers and with directories in
// flight, rooted at the work tree's top and in a directory below it. POSIX only (git run through the shell); a machine
// without git fails these tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixture_tree.h"
#include "ignore/ignore_rules.h"
#include "search_runner.h"

namespace ferrow::ignore {
namespace {

namespace fs = std::filesystem;
using HostLists = std::vector<std::shared_ptr<const IgnoreRules>>;
using FileSet = std::set<std::string>;

std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files below `root` that the library's search keeps, as paths relative
// to it: .gitignore read in every directory of the work tree, the host's
// lists added, .git pruned, at `workers` workers (and `inFlight`
// directories in flight).
FileSet filesTheSearchKeeps(const std::string& root, const std::vector<std::string>& hostLists, int workers,
                            int inFlight) {
    const testing::DirectoriesInFlightScope scope(inFlight);
    const testing::OptionsSearch found = testing::searchWithOptions(root, workers, [&hostLists] {
        FileSearch_SetShowHidden(true);
        FileSearch_SetIgnoreFiles(".gitignore");
        FileSearch_SetGitIgnoreOnlyInWorkTree(true);
        for (const std::string& rules : hostLists) FileSearch_AddIgnoreRules(rules);
        FileSearch_SetDirectoryFilter([](const std::string&, const std::string& name, int) { return name != ".git"; });
    });
    FileSet files;
    for (const testing::Delivery& delivery : found.deliveries) {
        std::string relative = delivery.record.fullPath.substr(root.size() + 1);
        files.insert(relative);
    }
    for (const SearchError& error : found.errors)
        if (error.failure != SearchFailure::readIgnoreFile) ADD_FAILURE() << error.path << ": " << error.message;
    return files;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct OracleCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path in the work tree, content
    const char* infoExclude;                                 // .git/info/exclude, or none
    const char* globalExcludes;                              // core.excludesFile, or none
};

const OracleCase kCases[] = {
    {"the examples of gitignore(5)",
     {{".gitignore", "vmlinux*\n/hello.*\ndoc/frotz/\nfoo/*\n"},
      {"Documentation/.gitignore",
       "# ignore generated html files,\n*.html\n# except foo.html which is maintained by hand\n!foo.html\n"},
      {"Documentation/foo.html", ""},
      {"Documentation/gitignore.html", ""},
      {"file.o", ""},
      {"lib.a", ""},
      {"src/internal.o", ""},
      {"src/main.c", ""},
      {"vmlinux", ""},
      {"arch/foo/vmlinux.lds.S", ""},
      {"arch/foo/kernel/.gitignore", "!/vmlinux*\n"},
      {"arch/foo/kernel/vmlinux.lds.S", ""},
      {"arch/foo/kernel/sub/vmlinux.x", ""},
      {"hello.txt", ""},
      {"hello.c", ""},
      {"a/hello.java", ""},
      {"doc/frotz/x", ""},
      {"a/doc/frotz/y", ""},
      {"doc/frotz2", ""},
      {"foo/test.json", ""},
      {"foo/bar/hello.c", ""}},
     "# ignore objects and archives, anywhere in the tree.\n*.[oa]\n",
     nullptr},
    {"everything except one directory",
     {{".gitignore", "# exclude everything except directory foo/bar\n/*\n!/foo\n/foo/*\n!/foo/bar\n"},
      {"foo/bar/x", ""},
      {"foo/bar/deep/y", ""},
      {"foo/baz", ""},
      {"other", ""},
      {"sub/z", ""}},
     nullptr,
     nullptr},
    {"a negation under an excluded directory",
     {{".gitignore", "foo/\n!foo/bar\nbuild/\n!build/keep.o\nlogs/*\n!logs/keep.log\n"},
      {"foo/bar", ""},
      {"foo/baz", ""},
      {"x/foo/bar", ""},
      {"build/keep.o", ""},
      {"logs/keep.log", ""},
      {"logs/a.log", ""},
      {"logs/sub/keep.log", ""}},
     nullptr,
     nullptr},
    {"every position of **",
     {{".gitignore", "**/node_modules\nabc/**\na/**/b\n**/x/y\n***/triple\nm**n\nq/**/\nr/**/**/s\n"},
      {"node_modules/p", ""},
      {"sub/node_modules/q", ""},
      {"abc/d/e", ""},
      {"abcd", ""},
      {"a/b", ""},
      {"a/x/b", ""},
      {"a/x/y/b", ""},
      {"a/xb", ""},
      {"x/y", ""},
      {"k/x/y", ""},
      {"x/z", ""},
      {"triple", ""},
      {"s/triple", ""},
      {"mxxn", ""},
      {"m/n", ""},
      {"q/f", ""},
      {"q/d/f", ""},
      {"r/s", ""},
      {"r/1/2/s", ""},
      {"r/t", ""}},
     nullptr,
     nullptr},
    {"escaped # and ! and other escapes",
     {{".gitignore", "\\#hash\n\\!bang\n#comment\n\\[x\\]\n\\*star\n!\\!keep\n"},
      {"#hash", ""},
      {"!bang", ""},
      {"bang", ""},
      {"#comment", ""},
      {"comment", ""},
      {"[x]", ""},
      {"x", ""},
      {"*star", ""},
      {"astar", ""},
      {"!keep", ""}},
     nullptr,
     nullptr},
    {"trailing spaces and line endings",
     {{".gitignore", "spaced   \ntail\\ \ntwo\\  \nback\\\\ \ncrlf\r\n\ttab\n lead\n"},
      {"spaced", ""},
      {"spaced ", ""},
      {"tail ", ""},
      {"tail", ""},
      {"two ", ""},
      {"two  ", ""},
      {"back\\", ""},
      {"crlf", ""},
      {"\ttab", ""},
      {"tab", ""},
      {" lead", ""},
      {"lead", ""}},
     nullptr,
     nullptr},
    {"anchored and unanchored patterns",
     {{".gitignore", "/top.txt\nany.txt\ndoc/frotz\n/deep/*.c\n"},
      {"sub/.gitignore", "/local\nnested/x\n"},
      {"top.txt", ""},
      {"sub/top.txt", ""},
      {"any.txt", ""},
      {"sub/any.txt", ""},
      {"doc/frotz", ""},
      {"a/doc/frotz", ""},
      {"deep/a.c", ""},
      {"deep/b/a.c", ""},
      {"sub/local", ""},
      {"sub/a/local", ""},
      {"local", ""},
      {"sub/nested/x", ""},
      {"sub/a/nested/x", ""},
      {"nested/x", ""}},
     nullptr,
     nullptr},
    {"deeper files override shallower ones",
     {{".gitignore", "*.log\n*.txt\n!notes.txt\n"},
      {"sub/.gitignore", "!debug.log\n"},
      {"sub/deeper/.gitignore", "debug.log\n!*.txt\nnotes.txt\n"},
      {"a.log", ""},
      {"debug.log", ""},
      {"notes.txt", ""},
      {"a.txt", ""},
      {"sub/debug.log", ""},
      {"sub/a.log", ""},
      {"sub/a.txt", ""},
      {"sub/deeper/debug.log", ""},
      {"sub/deeper/notes.txt", ""},
      {"sub/deeper/other.txt", ""},
      {"sub/deeper/x.log", ""}},
     nullptr,
     nullptr},
    {"a directory-only rule and a file of that name",
     {{".gitignore", "cache/\nlogs/\n/out/\n"},
      {"cache", ""},
      {"sub/cache/x", ""},
      {"logs/a", ""},
      {"sub/logs", ""},
      {"out/x", ""},
      {"sub/out/x", ""}},
     nullptr,
     nullptr},
    {"info/exclude and a global excludes file",
     {{".gitignore", "!mine.tmp\n"},
      {"sub/.gitignore", "*.swp\n"},
      {"x.bak", ""},
      {"precious.bak", ""},
      {"y.swp", ""},
      {"z.tmp", ""},
      {"mine.tmp", ""},
      {"sub/x.swp", ""},
      {"sub/precious.bak", ""}},
     "!precious.bak\n!*.swp\n",
     "*.bak\n*.swp\n*.tmp\n"},
    {"names with spaces and brackets, ranges and classes",
     {{".gitignore",
       "[ab]*.txt\nmy file.txt\n\\[literal\\].md\n[[:digit:]]*\nfile[!0-9].c\ndir with space/\n"
       "[[:upper:]][[:lower:]]\n[^x-z]?.md\n"},
      {"a1.txt", ""},
      {"c1.txt", ""},
      {"my file.txt", ""},
      {"my  file.txt", ""},
      {"[literal].md", ""},
      {"l.md", ""},
      {"ab.md", ""},
      {"xb.md", ""},
      {"9lives", ""},
      {"file1.c", ""},
      {"filex.c", ""},
      {"dir with space/x", ""},
      {"other dir/[x].txt", ""},
      {"Ab", ""},
      {"AB", ""}},
     nullptr,
     nullptr},
    {"lines that never match",
     {{".gitignore", "[abc\nfoo\\\n[[:nope:]]\nreal\n"},
      {"[abc", ""},
      {"a", ""},
      {"foo\\", ""},
      {"foo", ""},
      {"real", ""},
      {"nope", ""}},
     nullptr,
     nullptr},
};

// git run in the work tree `repo` with HOME and the configuration directory
// inside `home`, so that no configuration of this machine takes part.
std::string gitIn(const std::string& repo, const std::string& home) {
    return "cd " + shellQuoted(repo) +
           " && env -u GIT_DIR -u GIT_WORK_TREE -u GIT_INDEX_FILE -u GIT_CONFIG_GLOBAL GIT_CONFIG_NOSYSTEM=1 HOME=" +
           shellQuoted(home) + " XDG_CONFIG_HOME=" + shellQuoted(home + "/config") + " git";
}

// The untracked files git does not ignore, read from its NUL-separated list.
FileSet filesGitKeeps(const std::string& git, const std::string& globalExcludes, const std::string& output) {
    std::string command = git;
    if (!globalExcludes.empty()) command += " -c core.excludesFile=" + shellQuoted(globalExcludes);
    command += " ls-files --others --exclude-standard -z > " + shellQuoted(output);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    FileSet files;
    std::istringstream listed(readWholeFile(output));
    for (std::string file; std::getline(listed, file, '\0');) files.insert(file);
    return files;
}

TEST(IgnoreGitOracle, GitIsInstalled) {
    ASSERT_EQ(std::system("git --version > /dev/null 2>&1"), 0)
        << "these tests need git (script/bootstrap installs it)";
}

TEST(IgnoreGitOracle, TheEngineKeepsTheFilesGitKeeps) {
    for (const OracleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        testing::FixtureTree tree;
        const std::string repo = tree.path("repo");
        const std::string home = tree.path("home");
        tree.addDirectory("repo");
        tree.addDirectory("home/config");
        const std::string git = gitIn(repo, home);
        ASSERT_EQ(std::system((git + " init -q").c_str()), 0);
        for (const auto& [path, content] : c.files) tree.addFile("repo/" + path, content);

        // The global excludes file first, .git/info/exclude above it, as
        // git ranks them.
        std::vector<std::string> hostLists;
        std::string globalExcludes;
        if (c.globalExcludes) {
            tree.addFile("home/excludes", c.globalExcludes);
            globalExcludes = tree.path("home/excludes");
            hostLists.push_back(c.globalExcludes);
        }
        if (c.infoExclude) {
            tree.addFile("repo/.git/info/exclude", c.infoExclude);
            hostLists.push_back(c.infoExclude);
        }

        const FileSet kept = filesGitKeeps(git, globalExcludes, tree.path("git-output"));
        // Every case keeps some files and ignores others.
        EXPECT_FALSE(kept.empty());
        EXPECT_LT(kept.size(), c.files.size());
        struct Pass {
            int workers;
            int inFlight;
        };
        for (const Pass pass : {Pass{1, 0}, Pass{2, 0}, Pass{16, 0}, Pass{16, kMaxDirectoriesInFlight}}) {
            SCOPED_TRACE(std::to_string(pass.workers) + " workers, " + std::to_string(pass.inFlight) + " in flight");
            EXPECT_EQ(filesTheSearchKeeps(repo, hostLists, pass.workers, pass.inFlight), kept);
        }
        // Rooted in a directory below the work tree's top, the ignore files
        // above the root apply too, as git applies them there.
        std::set<std::string> subdirectories;
        for (const std::string& file : kept)
            if (file.find('/') != std::string::npos) subdirectories.insert(file.substr(0, file.find('/')));
        for (const std::string& subdirectory : subdirectories) {
            SCOPED_TRACE("rooted in " + subdirectory);
            const FileSet keptThere =
                filesGitKeeps(gitIn(repo + "/" + subdirectory, home), globalExcludes, tree.path("git-output"));
            EXPECT_EQ(filesTheSearchKeeps(repo + "/" + subdirectory, hostLists, 2, 0), keptThere);
        }
    }
}

}  // namespace
}  // namespace ferrow::ignore
