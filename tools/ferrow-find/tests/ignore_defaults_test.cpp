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

#include "fixture_tree.h"
#include "tool_process.h"

namespace {

using ferrow::testing::FixtureTree;
using namespace ferrow_find_testing;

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
    std::string git(const std::string& directory = "repo") const {
        return "cd '" + tree.path(directory) + "' && env GIT_CONFIG_NOSYSTEM=1 HOME='" + home() +
               "' XDG_CONFIG_HOME='" + home() + "/config' git";
    }

    // What git keeps in `directory`, relative to it.
    Lines gitKeeps(const std::string& directory) const {
        const std::string output = tree.path("git-output");
        EXPECT_EQ(std::system((git(directory) + " ls-files --others --exclude-standard > '" + output + "'").c_str()),
                  0);
        std::string listed;
        if (std::FILE* file = std::fopen(output.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) listed.append(buffer, got);
            std::fclose(file);
        }
        return splitRecords(listed, '\n');
    }

    Lines listed(const std::string& directory, std::vector<std::string> arguments, const char* workers) {
        arguments.insert(arguments.begin(), {"-j", workers, "-t", "f", "-E", ".git"});
        SCOPED_TRACE(commandLine(arguments));
        Launch launch = launchIn(tree.path(directory));
        launch.environment = {"HOME=" + home(), "XDG_CONFIG_HOME=" + home() + "/config"};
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
