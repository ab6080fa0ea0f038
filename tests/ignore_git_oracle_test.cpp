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
#include <functional>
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

// The rules a search is given beside the .gitignore files.
struct SearchRules {
    std::vector<std::string> hostLists;  // FileSearch_AddIgnoreRules, lowest first
    bool repositoryExcludes = false;     // FileSearch_SetRepositoryExcludes, with
    std::string globalExcludes;          // these global rules
    bool ignoreCase = false;
};

// The files below `root` that the library's search keeps, as paths relative
// to it: .gitignore read in every directory of the work tree, the other
// rules as `rules` gives them, .git pruned (and a ".git" file, which git
// never lists, left out), at `workers` workers (and `inFlight` directories
// in flight).
FileSet filesTheSearchKeeps(const std::string& root, const SearchRules& rules, int workers, int inFlight) {
    const testing::DirectoriesInFlightScope scope(inFlight);
    const testing::OptionsSearch found = testing::searchWithOptions(root, workers, [&rules] {
        FileSearch_SetShowHidden(true);
        FileSearch_SetIgnoreFiles(".gitignore");
        FileSearch_SetGitIgnoreOnlyInWorkTree(true);
        for (const std::string& list : rules.hostLists) FileSearch_AddIgnoreRules(list);
        if (rules.repositoryExcludes) FileSearch_SetRepositoryExcludes(true, rules.globalExcludes);
        // After the lists, which it applies to all the same.
        FileSearch_SetIgnoreCase(rules.ignoreCase);
        FileSearch_SetDirectoryFilter([](const std::string&, const std::string& name, int) { return name != ".git"; });
    });
    FileSet files;
    for (const testing::Delivery& delivery : found.deliveries) {
        std::string relative = delivery.record.fullPath.substr(root.size() + 1);
        if (delivery.record.name != ".git") files.insert(relative);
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
    {"a NUL byte ends a line",
     {{".gitignore", std::string("nul\0after\n\0lead\n", 16)}, {"nul", ""}, {"nulafter", ""}, {"lead", ""}},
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

// The untracked files git does not ignore, read from its NUL-separated list;
// a nested repository shows as its directory with a '/' at the end.
FileSet filesGitKeeps(const std::string& git, const std::string& globalExcludes, const std::string& output,
                      bool ignoreCase = false) {
    std::string command = git;
    if (!globalExcludes.empty()) command += " -c core.excludesFile=" + shellQuoted(globalExcludes);
    if (ignoreCase) command += " -c core.ignorecase=true";
    command += " ls-files --others --exclude-standard -z > " + shellQuoted(output);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    FileSet files;
    std::istringstream listed(readWholeFile(output));
    for (std::string file; std::getline(listed, file, '\0');) files.insert(file);
    return files;
}

// A fresh work tree "repo", made by git init, beside the "home" that git
// runs with.
struct OracleTree {
    OracleTree() : repo(tree.path("repo")), home(tree.path("home")) {
        tree.addDirectory("repo");
        tree.addDirectory("home/config");
        EXPECT_EQ(std::system((gitIn(repo, home) + " init -q").c_str()), 0);
    }
    testing::FixtureTree tree;
    const std::string repo;
    const std::string home;
};

TEST(IgnoreGitOracle, GitIsInstalled) {
    ASSERT_EQ(std::system("git --version > /dev/null 2>&1"), 0)
        << "these tests need git (script/bootstrap installs it)";
}

// Builds the case in a fresh work tree and compares the search with git,
// rooted at the top and in each directory below it that keeps files.
void expectTheFilesGitKeeps(const OracleCase& c, bool ignoreCase) {
    SCOPED_TRACE(c.name);
    OracleTree oracle;
    testing::FixtureTree& tree = oracle.tree;
    const std::string& repo = oracle.repo;
    const std::string& home = oracle.home;
    const std::string git = gitIn(repo, home);
    for (const auto& [path, content] : c.files) tree.addFile("repo/" + path, content);

    // Given as the host's lists, the global excludes file first and
    // .git/info/exclude above it, as git ranks them; or read by the search
    // from the repository, beside the global rules the host gives.
    SearchRules asHostLists;
    asHostLists.ignoreCase = ignoreCase;
    SearchRules perRepository = asHostLists;
    perRepository.repositoryExcludes = true;
    std::string globalExcludes;
    if (c.globalExcludes) {
        tree.addFile("home/excludes", c.globalExcludes);
        globalExcludes = tree.path("home/excludes");
        asHostLists.hostLists.push_back(c.globalExcludes);
        perRepository.globalExcludes = c.globalExcludes;
    }
    if (c.infoExclude) {
        tree.addFile("repo/.git/info/exclude", c.infoExclude);
        asHostLists.hostLists.push_back(c.infoExclude);
    }

    const FileSet kept = filesGitKeeps(git, globalExcludes, tree.path("git-output"), ignoreCase);
    // Every case keeps some files and ignores others.
    EXPECT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), c.files.size());
    struct Pass {
        int workers;
        int inFlight;
    };
    for (const Pass pass : {Pass{1, 0}, Pass{2, 0}, Pass{16, 0}, Pass{16, kMaxDirectoriesInFlight}}) {
        SCOPED_TRACE(std::to_string(pass.workers) + " workers, " + std::to_string(pass.inFlight) + " in flight");
        EXPECT_EQ(filesTheSearchKeeps(repo, asHostLists, pass.workers, pass.inFlight), kept);
        EXPECT_EQ(filesTheSearchKeeps(repo, perRepository, pass.workers, pass.inFlight), kept)
            << "with the excludes per repository";
    }
    // Rooted in a directory below the work tree's top, the ignore files
    // above the root apply too, as git applies them there.
    std::set<std::string> subdirectories;
    for (const std::string& file : kept)
        if (file.find('/') != std::string::npos) subdirectories.insert(file.substr(0, file.find('/')));
    for (const std::string& subdirectory : subdirectories) {
        SCOPED_TRACE("rooted in " + subdirectory);
        const FileSet keptThere =
            filesGitKeeps(gitIn(repo + "/" + subdirectory, home), globalExcludes, tree.path("git-output"), ignoreCase);
        EXPECT_EQ(filesTheSearchKeeps(repo + "/" + subdirectory, asHostLists, 2, 0), keptThere);
        EXPECT_EQ(filesTheSearchKeeps(repo + "/" + subdirectory, perRepository, 2, 0), keptThere)
            << "with the excludes per repository";
    }
}

TEST(IgnoreGitOracle, TheEngineKeepsTheFilesGitKeeps) {
    for (const OracleCase& c : kCases) expectTheFilesGitKeeps(c, false);
}

// git with core.ignorecase, as git for Windows sets it. No two names differ
// in case alone: git then merges them.
const OracleCase kFoldedCases[] = {
    {"letter case ignored",
     {{".gitignore", "*.TXT\nbuild/\nREADME.*\n[a-c]?.log\n[[:upper:]]x\n[Z-y]z\n!Keep.txt\n/Doc/Frotz\nsrc/**/GEN\n"},
      {"A.txt", ""},
      {"b.Txt", ""},
      {"keep.TXT", ""},
      {"Build/x", ""},
      {"readme.md", ""},
      {"Readme", ""},
      {"AB.LOG", ""},
      {"dB.log", ""},
      {"ax", ""},
      {"1x", ""},
      {"Zz", ""},
      {"doc/frotz", ""},
      {"a/Doc/Frotz", ""},
      {"SRC/x/gen", ""},
      {"Src/gen/y", ""},
      {"other/x.o", ""},
      {"other/y.bak", ""},
      {"other/z.c", ""}},
     "*.O\n",
     "*.BAK\n"},
};

TEST(IgnoreGitOracle, IgnoringCaseTheEngineKeepsWhatGitKeeps) {
    for (const OracleCase& c : kFoldedCases) expectTheFilesGitKeeps(c, true);
}

// Where a work tree begins and ends, as git finds it from a root: the top
// above the root, a root inside an ignored directory, a directory that
// holds a repository of its own.
struct WorkTreeCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path in the work tree "repo", content
    std::vector<std::string> emptyDirectories;
    std::vector<std::string> nestedRepositories;  // made by git init
    const char* infoExclude;                      // repo/.git/info/exclude, or none
    std::vector<std::string> roots;               // below repo; "" for its top
};

const WorkTreeCase kWorkTreeCases[] = {
    {"a root inside an ignored directory",
     {{".gitignore", "build/\ngen/**\n"},
      {"build/sub/x", ""},
      {"build/y", ""},
      {"gen/sub/z", ""},
      {"out/sub/w", ""},
      {"src/v", ""}},
     {},
     {},
     "out/\n",
     {"", "build/sub", "build", "gen/sub", "out/sub"}},
    {"an empty .git is no repository",
     {{".gitignore", "*.txt\n"}, {"sub/a.txt", ""}, {"sub/b.c", ""}},
     {"sub/.git"},
     {},
     nullptr,
     {"", "sub"}},
    {"a nested repository starts afresh",
     {{".gitignore", "*.tmp\n"},
      {"a.tmp", ""},
      {"b.c", ""},
      {"nested/x.tmp", ""},
      {"nested/deeper/y.tmp", ""},
      {"nested/.gitignore", "*.o\n"},
      {"nested/z.o", ""}},
     {},
     {"nested"},
     nullptr,
     {"", "nested", "nested/deeper"}},
};

// What git keeps below `directory`, relative to it, a nested repository
// replaced by what git keeps in it.
FileSet filesGitKeepsAcrossRepositories(const std::string& directory, const std::string& home,
                                        const std::string& globalExcludes, const std::string& output) {
    FileSet kept;
    for (const std::string& file : filesGitKeeps(gitIn(directory, home), globalExcludes, output)) {
        if (file.back() != '/') {
            kept.insert(file);
            continue;
        }
        for (const std::string& inner :
             filesGitKeepsAcrossRepositories(directory + "/" + file, home, globalExcludes, output))
            kept.insert(file + inner);
    }
    return kept;
}

TEST(IgnoreGitOracle, TheWorkTreeBeginsAndEndsWhereGitSees) {
    for (const WorkTreeCase& c : kWorkTreeCases) {
        SCOPED_TRACE(c.name);
        OracleTree oracle;
        testing::FixtureTree& tree = oracle.tree;
        const std::string& repo = oracle.repo;
        const std::string& home = oracle.home;
        for (const std::string& nested : c.nestedRepositories) {
            tree.addDirectory("repo/" + nested);
            ASSERT_EQ(std::system((gitIn(tree.path("repo/" + nested), home) + " init -q").c_str()), 0);
        }
        for (const std::string& directory : c.emptyDirectories) tree.addDirectory("repo/" + directory);
        for (const auto& [path, content] : c.files) tree.addFile("repo/" + path, content);
        SearchRules rules;
        if (c.infoExclude) {
            tree.addFile("repo/.git/info/exclude", c.infoExclude);
            rules.hostLists.push_back(c.infoExclude);
        }
        for (const std::string& root : c.roots) {
            SCOPED_TRACE("rooted in \"" + root + "\"");
            const std::string path = root.empty() ? repo : repo + "/" + root;
            EXPECT_EQ(filesTheSearchKeeps(path, rules, 2, 0),
                      filesGitKeepsAcrossRepositories(path, home, "", tree.path("git-output")));
        }
    }
}

// Each repository the search meets has its own excludes: its info/exclude
// (the main repository's for a linked worktree) and the global list, both
// read from its top, and none of another repository's. The search root
// "top" lies in no work tree unless a case makes it one.
struct RepositoryCase {
    const char* name;
    std::vector<std::string> repositories;                       // below top ("" for top itself), made by git init
    std::vector<std::pair<std::string, std::string>> worktrees;  // a linked worktree, its main repository
    std::vector<std::pair<std::string, std::string>> excludes;   // a repository, its info/exclude
    std::vector<std::pair<std::string, std::string>> files;      // path below top, content
    const char* globalExcludes;
    std::vector<std::string> roots;  // below top ("" for top itself)
};

const RepositoryCase kRepositoryCases[] = {
    {"a repository below a root in no work tree",
     {"repo"},
     {},
     {{"repo", "*.in\n!keep.bak\n/c.c\n"}},
     {{"a.bak", ""},
      {"b.in", ""},
      {"c.c", ""},
      {"g.txt", ""},
      {"repo/a.bak", ""},
      {"repo/b.in", ""},
      {"repo/c.c", ""},
      {"repo/g.txt", ""},
      {"repo/keep.bak", ""},
      {"repo/sub/c.c", ""},
      {"repo/sub/d.in", ""},
      {"repo/sub/g.txt", ""},
      {"repo/.gitignore", "!b.in\n"}},
     "*.bak\n/g.txt\n",
     {"", "repo", "repo/sub"}},
    {"a nested repository with an info/exclude of its own",
     {"", "nested"},
     {},
     {{"", "*.out\n"}, {"nested", "*.in\n/here\n"}},
     {{"a.out", ""},
      {"a.in", ""},
      {"g", ""},
      {"here", ""},
      {"nested/b.out", ""},
      {"nested/b.in", ""},
      {"nested/g", ""},
      {"nested/here", ""},
      {"nested/deep/c.out", ""},
      {"nested/deep/c.in", ""},
      {"nested/deep/g", ""}},
     "/g\n",
     {"", "nested", "nested/deep"}},
    {"a linked worktree and a separate git directory named by a relative path",
     {"main", "separate"},
     {{"linked", "main"}},
     {{"main", "*.in\n"}, {"separate", "*.sep\n"}},
     {{"main/x.in", ""},
      {"linked/y.in", ""},
      {"linked/z.c", ""},
      {"linked/w.log", ""},
      {"linked/v.sep", ""},
      {"linked/.gitignore", "*.log\n"},
      {"separate/s.sep", ""},
      {"separate/s.in", ""},
      {"separate/t.bak", ""}},
     "*.bak\n",
     {"", "linked", "separate"}},
};

TEST(IgnoreGitOracle, EachRepositoryAppliesItsOwnExcludes) {
    for (const RepositoryCase& c : kRepositoryCases) {
        SCOPED_TRACE(c.name);
        testing::FixtureTree tree;
        tree.addDirectory("home/config");
        tree.addDirectory("top");
        const std::string home = tree.path("home");
        const std::string top = tree.path("top");
        const auto below = [&top](const std::string& path) { return path.empty() ? top : top + "/" + path; };
        for (const std::string& repository : c.repositories) {
            if (repository == "separate") {
                // Its git directory beside the root, where the search does
                // not list it. git writes the .git file with a whole path;
                // it reads one relative to the work tree as well.
                ASSERT_EQ(
                    std::system((gitIn(top, home) + " init -q --separate-git-dir ../separate.git separate").c_str()),
                    0);
                tree.addFile("top/separate/.git", "gitdir: ../../separate.git\n");
                continue;
            }
            tree.addDirectory("top/" + repository);
            ASSERT_EQ(std::system((gitIn(below(repository), home) + " init -q").c_str()), 0);
        }
        for (const auto& [worktree, main] : c.worktrees)
            ASSERT_EQ(std::system((gitIn(below(main), home) +
                                   " -c user.name=t -c user.email=t@t commit -q --allow-empty -m start && " +
                                   gitIn(below(main), home) + " worktree add -q " + shellQuoted(below(worktree)))
                                      .c_str()),
                      0);
        for (const auto& [repository, rules] : c.excludes)
            tree.addFile(repository == "separate"
                             ? "separate.git/info/exclude"
                             : (repository.empty() ? "top" : "top/" + repository) + "/.git/info/exclude",
                         rules);
        for (const auto& [path, content] : c.files) tree.addFile("top/" + path, content);
        tree.addFile("home/excludes", c.globalExcludes);
        const std::string globalExcludes = tree.path("home/excludes");

        // Whether `directory` lies in a work tree that begins at top or
        // below it.
        const auto inWorkTree = [&top](fs::path directory) {
            for (;; directory = directory.parent_path()) {
                if (fs::exists(directory / ".git")) return true;
                if (directory == fs::path(top)) return false;
            }
        };
        // What git keeps below `directory`: outside every repository
        // everything, and in each repository what git keeps there.
        std::function<FileSet(const std::string&)> gitKeepsBelow = [&](const std::string& directory) {
            if (inWorkTree(directory))
                return filesGitKeepsAcrossRepositories(directory, home, globalExcludes, tree.path("git-output"));
            FileSet kept;
            for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
                const std::string name = entry.path().filename().string();
                if (!entry.is_directory()) {
                    kept.insert(name);
                    continue;
                }
                for (const std::string& inner : gitKeepsBelow(entry.path().string())) kept.insert(name + "/" + inner);
            }
            return kept;
        };
        SearchRules rules;
        rules.repositoryExcludes = true;
        rules.globalExcludes = c.globalExcludes;
        for (const std::string& root : c.roots) {
            SCOPED_TRACE("rooted in \"" + root + "\"");
            const FileSet kept = gitKeepsBelow(below(root));
            for (const int workers : testing::kWorkerCounts)
                EXPECT_EQ(filesTheSearchKeeps(below(root), rules, workers, 0), kept) << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace ferrow::ignore
