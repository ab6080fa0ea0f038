// Cost of the ignore question a worker asks for every listed entry, over a
// list of paths typical of a C++ project: a short .gitignore, the same with a
// nested ignore file and the host's global excludes below it, and a long
// template-style .gitignore. Items are matches (one path, one question), so
// the reported time per item is the cost of one match.
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "ignore/ignore_rules.h"

namespace {

using ferrow::ignore::IgnoreChain;
using ferrow::ignore::IgnoreRules;
using HostLists = std::vector<std::shared_ptr<const IgnoreRules>>;

constexpr std::string_view kShortRules = "build/\n*.o\n/dist\n**/node_modules\n!keep.o\n";

// Comparable to the templates projects start from: object files, libraries,
// executables, build trees, editor files, with one negation.
constexpr std::string_view kLongRules =
    "# Prerequisites\n*.d\n\n# Compiled object files\n*.slo\n*.lo\n*.o\n*.obj\n\n# Precompiled headers\n"
    "*.gch\n*.pch\n\n# Compiled dynamic libraries\n*.so\n*.dylib\n*.dll\n\n# Fortran module files\n*.mod\n"
    "*.smod\n\n# Compiled static libraries\n*.lai\n*.la\n*.a\n*.lib\n\n# Executables\n*.exe\n*.out\n*.app\n\n"
    "/build*/\n/out/\ncmake-build-*/\nCMakeFiles/\nCMakeCache.txt\ncompile_commands.json\n.cache/\n"
    ".vscode/*\n!.vscode/settings.json\n.idea/\n*.swp\n*~\n.DS_Store\n**/node_modules\n/dist\ndocs/_build/\n"
    "third_party/**/test/\n*.[oa]\n";

struct Entry {
    std::string_view path;
    bool isDirectory;
};

// Entries of a project tree, in the proportions a listing gives: mostly
// sources that no rule matches, some build products, a few directories.
const Entry kEntries[] = {
    {"src", true},
    {"src/main.cpp", false},
    {"src/main.o", false},
    {"src/keep.o", false},
    {"src/util/string_view.h", false},
    {"src/util/string_view.cpp", false},
    {"src/util/format.cpp", false},
    {"src/util/format.o", false},
    {"src/net/socket.cpp", false},
    {"src/net/socket.h", false},
    {"src/net/build", true},
    {"include/project/api.h", false},
    {"tests/api_test.cpp", false},
    {"tests/CMakeLists.txt", false},
    {"build", true},
    {"dist", true},
    {"docs/index.md", false},
    {"docs/_build", true},
    {"web/node_modules", true},
    {"web/src/app.ts", false},
    {"third_party/zlib/test", true},
    {"third_party/zlib/inflate.c", false},
    {"README.md", false},
    {"CMakeLists.txt", false},
    {".vscode/settings.json", false},
    {".vscode/launch.json", false},
    {"src/main.cpp~", false},
    {"lib/libproject.a", false},
};

void matchEntries(benchmark::State& state, const IgnoreChain* chain, const HostLists& hostLists,
                  const std::vector<Entry>& entries = {std::begin(kEntries), std::end(kEntries)}) {
    long ignored = 0;
    for (auto _ : state) {
        for (const Entry& entry : entries)
            ignored += ferrow::ignore::isIgnored(chain, hostLists, entry.path, entry.isDirectory);
        benchmark::DoNotOptimize(ignored);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(entries.size()));
    state.counters["ignored"] = static_cast<double>(ignored) / static_cast<double>(state.iterations());
}

void shortGitignore(benchmark::State& state) {
    const IgnoreChain root{IgnoreRules::parse(kShortRules, ""), nullptr};
    matchEntries(state, &root, {});
}

// The entries of src/ asked with a nested src/.gitignore and two host lists
// below the root's file: every question may walk four lists.
void nestedWithHostLists(benchmark::State& state) {
    const auto root = std::make_shared<const IgnoreChain>(IgnoreChain{IgnoreRules::parse(kShortRules, ""), nullptr});
    const IgnoreChain src{IgnoreRules::parse("/generated/\n*.pb.cc\n!main.o\n", "src"), root};
    const HostLists hostLists = {IgnoreRules::parse("*.swp\n*~\n.DS_Store\n", ""),
                                 IgnoreRules::parse("# local\n/scratch/\n", "")};
    std::vector<Entry> belowSrc;
    for (const Entry& entry : kEntries)
        if (entry.path.substr(0, 4) == "src/") belowSrc.push_back(entry);
    matchEntries(state, &src, hostLists, belowSrc);
}

void longGitignore(benchmark::State& state) {
    const IgnoreChain root{IgnoreRules::parse(kLongRules, ""), nullptr};
    matchEntries(state, &root, {});
}

BENCHMARK(shortGitignore);
BENCHMARK(nestedWithHostLists);
BENCHMARK(longGitignore);

}  // namespace
