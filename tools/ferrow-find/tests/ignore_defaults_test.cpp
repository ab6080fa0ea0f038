// Ignore files by default, as fd's users expect: inside a git work tree
// ferrow-find lists what git itself would call untracked and not ignored
// (git is the oracle: .gitignore at every level, .git/info/exclude and a
// global excludes file), .ignore applies everywhere, and -I,
// --no-ignore-vcs, --ignore-file, -u and an -E anchored with a '/' change
// that as their help says. HOME and XDG_CONFIG_HOME point into the test's
// own directory, so no file of this machine takes part.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/testing/tool_process.h"
#include "fixture_tree.h"

namespace {

using ferrow::testing::FixtureTree;
using namespace ferrow_tools_testing;

class IgnoreDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        tree.addDirectory("home/config/git");
        tree.addFile("home/config/git/ignore", "*.swp\n");
        for (const char* name : {"repo/a.txt", "repo/a.log", "repo/x.swp", "repo/build/out.o", "repo/src/main.c",
                                 "repo/src/main.o", "repo/src/keep.o", "repo/src/gen/g.c", "repo/notes.tmp",
                                 "repo/lib/a/node_modules/m.js", "repo/lib/b/a/node_modules/n.js"})
            tree.addFile(name);
        tree.addFile("repo/.gitignore", "*.log\n/build/\n");
        tree.addFile("repo/src/.gitignore", "*.o\n!keep.o\ngen/\n");
        tree.addFile("repo/.ignore", "*.tmp\n");
        tree.addFile("extra-rules", "a.txt\n");
        ASSERT_EQ(std::system((git() + " init -q").c_str()), 0);
        tree.addFile("repo/.git/info/exclude", "lib/b/\n");
    }

    std::string home() const { return tree.path("home"); }
    // git run in `directory` with `homeDirectory` as HOME (home() when
    // empty) and its "config" as XDG_CONFIG_HOME.
    std::string git(const std::string& directory = "repo", const std::string& homeDirectory = "") const {
        const std::string homePath = homeDirectory.empty() ? home() : homeDirectory;
        return "cd '" + tree.path(directory) + "' && env GIT_CONFIG_NOSYSTEM=1 HOME='" + homePath +
               "' XDG_CONFIG_HOME='" + homePath + "/config' git";
    }

    // What git keeps in `directory`, relative to it.
    Lines gitKeeps(const std::string& directory, const std::string& homeDirectory = "") const {
        const std::string output = tree.path("git-output");
        EXPECT_EQ(
            std::system(
                (git(directory, homeDirectory) + " ls-files --others --exclude-standard > '" + output + "'").c_str()),
            0);
        std::string listed;
        if (std::FILE* file = std::fopen(output.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) listed.append(buffer, got);
            std::fclose(file);
        }
        return splitRecords(listed, '\n');
    }

    Lines listed(const std::string& directory, std::vector<std::string> arguments, const char* workers,
                 const std::string& homeDirectory = "") {
        arguments.insert(arguments.begin(), {"-j", workers, "-t", "f", "-E", ".git"});
        SCOPED_TRACE(commandLine(arguments));
        Launch launch = launchIn(tree.path(directory));
        const std::string homePath = homeDirectory.empty() ? home() : homeDirectory;
        launch.environment = {"HOME=" + homePath, "XDG_CONFIG_HOME=" + homePath + "/config"};
        const RunResult result = runTool(arguments, launch);
        EXPECT_EQ(result.status, 0) << result.err;
        return splitRecords(result.out, '\n');
    }

    FixtureTree tree;
};

TEST_F(IgnoreDefaults, InAWorkTreeTheToolKeepsWhatGitKeepsAndWhatDotIgnoreAllows) {
    for (const char* workers : {"1", "2", "16"}) {
        for (const char* directory : {"repo", "repo/src"}) {
            SCOPED_TRACE(std::string(directory) + ", " + workers + " workers");
            Lines expected = gitKeeps(directory);
            // .ignore is no git file: what it ignores git keeps.
            expected.erase(std::string(directory) == "repo" ? "notes.tmp" : "");
            EXPECT_EQ(listed(directory, {"-H"}, workers), expected);
        }
    }
}

TEST_F(IgnoreDefaults, TheOptionsThatTurnIgnoringOffOrAddRules) {
    const Lines everything = {"a.txt",
                              "a.log",
                              "x.swp",
                              "build/out.o",
                              "src/main.c",
                              "src/main.o",
                              "src/keep.o",
                              "src/gen/g.c",
                              "notes.tmp",
                              "lib/a/node_modules/m.js",
                              "lib/b/a/node_modules/n.js"};
    const Lines byDefault = {"a.txt", "src/main.c", "src/keep.o", "lib/a/node_modules/m.js"};
    Lines withoutVcs = everything;
    withoutVcs.erase("notes.tmp");
    Lines withExtraRules = byDefault;
    withExtraRules.erase("a.txt");
    const struct {
        std::vector<std::string> arguments;
        Lines paths;
    } cases[] = {
        {{}, byDefault},
        {{"-I"}, everything},
        {{"--no-ignore"}, everything},
        {{"--no-ignore-vcs"}, withoutVcs},
        {{"--ignore-file", "../extra-rules"}, withExtraRules},
        {{"-I", "--ignore-file", "../extra-rules"},
         [&] {
             Lines lines = everything;
             lines.erase("a.txt");
             return lines;
         }()},
        {{"-u"},
         [&] {
             Lines lines = everything;
             lines.insert({".gitignore", ".ignore", "src/.gitignore"});
             return lines;
         }()},
        // Anchored at the ROOT as a .gitignore line: only the first of the
        // two node_modules; without a '/', a name anywhere.
        {{"-I", "-E", "lib/a/node_modules"},
         [&] {
             Lines lines = everything;
             lines.erase("lib/a/node_modules/m.js");
             return lines;
         }()},
        {{"-I", "-E", "node_modules/"},
         [&] {
             Lines lines = everything;
             lines.erase("lib/a/node_modules/m.js");
             lines.erase("lib/b/a/node_modules/n.js");
             return lines;
         }()},
        {{"-I", "-E", "/src"},
         [&] {
             Lines lines;
             for (const std::string& path : everything)
                 if (path.rfind("src/", 0) != 0) lines.insert(path);
             return lines;
         }()},
    };
    for (const char* workers : {"1", "16"})
        for (const auto& c : cases) EXPECT_EQ(listed("repo", c.arguments, workers), c.paths);
}

// When ~/.gitconfig and $XDG_CONFIG_HOME/git/config both set
// core.excludesFile, git reads the XDG file first and takes the later value.
TEST_F(IgnoreDefaults, TheGlobalExcludesFileIsTheOneGitReads) {
    const struct {
        bool inHomeConfig;
        bool inXdgConfig;
        bool withTilde;  // "~/from-home" rather than the whole path
    } cases[] = {
        {true, true, false}, {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false},
    };
    int caseNumber = 0;
    for (const auto& c : cases) {
        const std::string homeName = "home-" + std::to_string(++caseNumber);
        const std::string homePath = tree.path(homeName);
        tree.addFile(homeName + "/from-home", "a.txt\n");
        tree.addFile(homeName + "/from-xdg", "main.c\n");
        tree.addFile(homeName + "/config/git/ignore", "*.swp\n");
        if (c.inHomeConfig)
            tree.addFile(homeName + "/.gitconfig",
                         std::string("[core]\n\texcludesFile = ") + (c.withTilde ? "~" : homePath) + "/from-home\n");
        if (c.inXdgConfig)
            tree.addFile(homeName + "/config/git/config", "[Core]\n    excludesfile = " + homePath + "/from-xdg\n");
        SCOPED_TRACE(homeName);
        Lines expected = gitKeeps("repo", homePath);
        expected.erase("notes.tmp");
        EXPECT_EQ(listed("repo", {"-H"}, "1", homePath), expected);
    }
}

// A linked worktree (its .git a file naming .git/worktrees/NAME, which
// names the main repository in "commondir") and a work tree whose .git file
// names a separate git directory: their own .gitignore applies, and the
// info/exclude git reads for them, the main repository's for a worktree.
TEST_F(IgnoreDefaults, AWorkTreeWhoseGitIsAFileReadsTheExcludeGitReads) {
    ASSERT_EQ(std::system((git() + " -c user.name=t -c user.email=t@t commit -q --allow-empty -m start && " + git() +
                           " worktree add -q ../linked")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("cd '" + tree.root() + "' && env GIT_CONFIG_NOSYSTEM=1 HOME='" + home() +
                           "' git init -q --separate-git-dir separate.git separate")
                              .c_str()),
              0);
    tree.addFile("separate.git/info/exclude", "lib/b/\n");
    for (const char* directory : {"linked", "separate"}) {
        SCOPED_TRACE(directory);
        const std::string top = directory;
        for (const char* name : {"keep.c", "a.log", "x.swp", "lib/b/excluded.c", "lib/a/kept.c"})
            tree.addFile(top + "/" + name);
        tree.addFile(top + "/.gitignore", "*.log\n");
        const Lines expected = gitKeeps(directory);
        ASSERT_EQ(expected.count("lib/b/excluded.c"), 0u);
        for (const char* workers : {"1", "16"}) EXPECT_EQ(listed(directory, {"-H"}, workers), expected);
    }
}

// git's excludes apply repository by repository: to a repository below a
// ROOT that lies in no work tree, to a linked worktree of it (the main
// repository's info/exclude), and to one nested in a work tree, whose own
// info/exclude replaces the outer one. The global excludes (*.swp) apply in
// each of them, and outside every repository nothing does.
TEST_F(IgnoreDefaults, EachRepositoryTheSearchMeetsHasItsOwnExcludes) {
    for (const char* repository : {"outer/main", "work", "work/nested"}) {
        tree.addDirectory(repository);
        ASSERT_EQ(std::system((git(repository) + " init -q").c_str()), 0);
    }
    ASSERT_EQ(
        std::system((git("outer/main") + " -c user.name=t -c user.email=t@t commit -q --allow-empty -m start && " +
                     git("outer/main") + " worktree add -q ../linked")
                        .c_str()),
        0);
    tree.addFile("outer/main/.git/info/exclude", "*.in\n");
    tree.addFile("work/.git/info/exclude", "*.out\n");
    tree.addFile("work/nested/.git/info/exclude", "*.in\n");
    for (const char* name : {"outer/x.in", "outer/x.swp", "outer/main/a.in", "outer/main/a.swp", "outer/main/a.c",
                             "outer/linked/b.in", "outer/linked/b.c", "work/a.out", "work/a.in", "work/nested/b.out",
                             "work/nested/b.in", "work/nested/b.swp", "work/nested/b.c"})
        tree.addFile(name);
    const struct {
        const char* root;
        std::vector<std::string> repositories;  // below the ROOT, "" for the ROOT itself
        Lines outside;                          // the files in no repository
        const char* keptByGit;                  // what the outer rules, or none, would leave out
    } cases[] = {
        {"outer", {"main", "linked"}, {"x.in", "x.swp"}, "linked/b.c"},
        {"work", {"", "nested"}, {}, "nested/b.out"},
        {"work/nested", {""}, {}, "b.out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        Lines expected = c.outside;
        for (const std::string& repository : c.repositories) {
            const std::string prefix = repository.empty() ? "" : repository + "/";
            for (const std::string& path : gitKeeps(repository.empty() ? c.root : c.root + ("/" + repository)))
                if (path.back() != '/') expected.insert(prefix + path);  // a nested repository has its own turn
        }
        ASSERT_EQ(expected.count(c.keptByGit), 1u);
        for (const char* workers : {"1", "16"}) EXPECT_EQ(listed(c.root, {"-H"}, workers), expected);
    }
}

// An --ignore-file is read as a .gitignore in the working directory would
// be, however the ROOT is spelled and whether or not it lies in a work tree:
// git, with the same rules in the .gitignore of that directory, is the
// oracle. The ROOT itself is searched, never tested.
TEST_F(IgnoreDefaults, AnIgnoreFileIsAnchoredAtTheWorkingDirectory) {
    const char* const files[] = {"one/x",        "sub/one/x",     "sub/y",        "sub/z/w",        "sub/q/r/deep.log",
                                 "sub/keep/k.o", "sub/keep/k2.o", "sub/keep/k.c", "sub/keep/t.tmp", "y"};
    const std::string rules =
        "/one/x\n/sub/y\ns?b/z/\n/**/deep.log\nsub/keep/*.o\n!/sub/keep/k.o\n*.tmp\n# a comment\n/y\n";
    tree.addFile("rules", rules);
    for (const char* copy : {"plain", "work", "oracle-top", "oracle-sub"})
        for (const char* file : files) tree.addFile(std::string(copy) + "/" + file);
    for (const char* repository : {"work", "oracle-top", "oracle-sub"})
        ASSERT_EQ(std::system((git(repository) + " init -q").c_str()), 0);
    tree.addFile("oracle-top/.gitignore", rules);
    tree.addFile("oracle-sub/sub/.gitignore", rules);
    // What git keeps below `below` with the rules in the .gitignore of
    // the oracle `anchor`, as paths below `below`.
    auto gitKeepsBelow = [&](const std::string& anchor, const std::string& below) {
        Lines kept;
        for (const std::string& path : gitKeeps("oracle-" + anchor))
            if (path.find(".gitignore") == std::string::npos && (below.empty() || path.rfind(below + "/", 0) == 0))
                kept.insert(below.empty() ? path : path.substr(below.size() + 1));
        return kept;
    };
    const struct Case {
        const char* copy;
        const char* workingDirectory;  // below the copy, and the anchor
        std::string root;
        const char* searched;  // the directory the root names, below the copy
    } cases[] = {
        {"plain", "", "sub", "sub"}, {"plain", "", tree.path("plain/sub"), "sub"},
        {"plain", "", ".", ""},      {"plain", "sub", ".", "sub"},
        {"plain", "sub", "..", ""},  {"work", "", "sub", "sub"},
        {"work", "sub", ".", "sub"}, {"work", "sub", "..", ""},
    };
    for (const Case& c : cases) {
        const std::string workingDirectory =
            std::string(c.copy) + (*c.workingDirectory ? "/" : "") + c.workingDirectory;
        SCOPED_TRACE("in " + workingDirectory);
        const Lines expected = gitKeepsBelow(*c.workingDirectory ? "sub" : "top", c.searched);
        for (const char* workers : {"1", "16"})
            EXPECT_EQ(listed(workingDirectory, {"--ignore-file", tree.path("rules"), c.root}, workers),
                      prefixed(c.root + "/", expected));
    }
    // From a directory beside the ROOT no anchored rule can match there.
    EXPECT_EQ(listed("plain/sub/q", {"--ignore-file", tree.path("rules"), "../keep"}, "1"),
              prefixed("../keep/", {"k.o", "k2.o", "k.c"}));
}

// git's core.ignorecase, read from the repository's configuration or the
// user's, makes "*.log" leave out "UPPER.LOG" too; git is the oracle.
TEST_F(IgnoreDefaults, CoreIgnoreCaseFromEitherConfigurationFoldsTheRules) {
    tree.addFile("repo/UPPER.LOG");
    tree.addFile("repo/BUILD/y.c");
    const struct {
        const char* name;
        const char* command;  // git config, as run in the work tree
    } cases[] = {
        {"unset", nullptr},
        {"in the repository", " config core.ignorecase true"},
        {"in ~/.gitconfig", " config --global core.ignorecase yes"},
        {"in ~/.gitconfig, and false in the repository", " config core.ignorecase false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.command) {
            ASSERT_EQ(std::system((git() + c.command).c_str()), 0);
        }
        Lines kept = gitKeeps("repo");
        const bool folds = c.command && std::string(c.command).find("false") == std::string::npos;
        EXPECT_EQ(kept.count("UPPER.LOG"), folds ? 0u : 1u);
        kept.erase("notes.tmp");  // .ignore is no git file
        EXPECT_EQ(listed("repo", {"-H"}, "2"), kept);
    }
}

}  // namespace
