// The output forms of ferrow-find over one small fixed tree, compared byte
// for byte with golden files beside this test (golden/NAME.out): the columns
// of -l, the keys of --json, the NUL ends of -0, the escape codes of
// --color=always, the lines of --format and the order of --sort. The tree is
// built in a temporary directory with fixed names, sizes, modes and
// last-write times, owned by the user the test runs as (root in CI); in the
// output its root becomes ROOT, the creation time (which no call can set)
// becomes CREATED, and the records are sorted, since the order of a search
// is not fixed, except where --sort fixed it.
//
// To write the golden files afresh after a deliberate change of an output,
// name the directory to write them to, from the top of the repository:
//   FERROW_FIND_WRITE_GOLDEN=$PWD/tools/ferrow-find/tests/golden ctest --test-dir build -R FerrowFindGolden
// and review the difference with git diff before committing it. Nothing is
// compared in such a run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "common/testing/tool_process.h"
#include "fixture_tree.h"

namespace {

using ferrow::testing::FixtureTree;
using namespace ferrow_tools_testing;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class FerrowFindGolden : public ::testing::Test {
protected:
    void SetUp() override {
        struct File {
            const char* name;
            std::string content;
            std::int64_t lastWrite;
        } files[] = {
            {"a.txt", "hello\n", kMid2020},
            {"notes.md", std::string(100, 'n'), kMarch2024},
            {"pack.tar.gz", std::string(2048, 'z'), kMarch2024},
            {"with space.txt", "x", kMarch2024},
            {".hidden.txt", "h", kMarch2024},
            {"src/main.cpp", std::string(300, 'm'), kStartOf2023},
            {"src/util.h", std::string(40, 'u'), kMarch2024},
            {"src/deep/gen.c", "", kMarch2024},
            {"docs/guide/intro.md", std::string(1234, 'i'), kStartOf2023},
        };
        for (const File& file : files) {
            tree.addFile(file.name, file.content);
            ASSERT_EQ(chmod(tree.path(file.name).c_str(), 0644), 0);
            tree.setLastWriteTime(file.name, file.lastWrite);
        }
        // Beyond 32 bits, so that no column or key narrows the size.
        tree.addSparseFile("big.bin", std::int64_t{5} << 30);
        tree.setLastWriteTime("big.bin", kMarch2024);
        tree.addLink("link-to-src", "src");
        tree.setLastWriteTime("link-to-src", kMarch2024);
        ASSERT_EQ(mkfifo(tree.path("pipe").c_str(), 0600), 0);
        ASSERT_EQ(chmod(tree.path("pipe").c_str(), 0600), 0);
        ASSERT_EQ(chmod(tree.path("big.bin").c_str(), 0755), 0);
        for (const char* directory : {"src", "src/deep", "docs", "docs/guide"})
            ASSERT_EQ(chmod(tree.path(directory).c_str(), 0755), 0);
        tree.setLastWriteTime("pipe", kMid2020);
    }

    // The run's output with the root as ROOT and the creation times as
    // CREATED, its records sorted unless `sorted` (the order of --sort).
    std::string normalised(const std::string& output, char terminator, bool sorted) const {
        std::vector<std::string> records;
        for (std::size_t start = 0; start < output.size();) {
            std::size_t end = output.find(terminator, start);
            if (end == std::string::npos) end = output.size() - 1;
            std::string record = replaceAll(output.substr(start, end - start), tree.root(), "ROOT");
            record = std::regex_replace(record, std::regex("\"creationTime\":(\"[^\"]*\"|null)"),
                                        "\"creationTime\":\"CREATED\"");
            records.push_back(record);
            start = end + 1;
        }
        if (!sorted) std::sort(records.begin(), records.end());
        std::string text;
        for (const std::string& record : records) text += record + terminator;
        return text;
    }

    FixtureTree tree;
};

TEST_F(FerrowFindGolden, OutputFormsOfAFixedTree) {
    struct Case {
        const char* name;  // golden/NAME.out
        std::vector<std::string> options;
        char terminator;
        bool sorted;
    } cases[] = {
        {"long", {"-l"}, '\n', false},
        {"long-human", {"-l", "--human", "-S", "+1k"}, '\n', false},
        {"json", {"--json"}, '\n', false},
        {"print0", {"-0"}, '\0', false},
        {"color", {"--color=always"}, '\n', false},
        {"color-top-level", {"--color=always", "-H", "-d", "1", "-t", "f", "-t", "d"}, '\n', false},
        {"format", {"--format", "{kind} {mode} {size} {time} {depth} {//} {/.} {{}}"}, '\n', false},
        {"sort-size-reverse", {"--sort", "size", "--reverse", "--format", "{size} {/}"}, '\n', true},
        {"sort-time-first-3", {"--sort", "time", "--max-results", "3", "-t", "f"}, '\n', true},
        {"count-entries", {"-t", "d", "-t", "f", "-g", "*.md", "-c"}, '\n', true},
    };
    Launch launch;
    // The built-in colours; nothing from the environment the test runs in.
    launch.environment = {"LS_COLORS", "NO_COLOR"};
    const char* writeTo = std::getenv("FERROW_FIND_WRITE_GOLDEN");
    for (const Case& c : cases) {
        for (const char* workers : {"1", "16"}) {
            std::vector<std::string> arguments = c.options;
            arguments.insert(arguments.begin(), {"-j", workers});
            arguments.push_back(tree.root());
            SCOPED_TRACE(commandLine(arguments));
            const RunResult result = runTool(arguments, launch);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            const std::string output = normalised(result.out, c.terminator, c.sorted);
            const std::string goldenName = std::string(c.name) + ".out";
            if (writeTo != nullptr && *writeTo != '\0') {
                std::ofstream(std::string(writeTo) + "/" + goldenName, std::ios::binary) << output;
                continue;
            }
            EXPECT_EQ(output, readFile(std::string(FERROW_FIND_GOLDEN_DIR) + "/" + goldenName)) << goldenName;
        }
    }
}

}  // namespace
