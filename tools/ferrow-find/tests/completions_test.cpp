// The completion scripts the build writes from the option table: bash runs
// its script and completes options, roots and the values of -t and --color;
// the zsh and fish scripts name every option of the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "cli/find_usage.h"
#include "cli/option_table.h"
#include "common/cli/shell_completions.h"
#include "fixture_tree.h"

namespace {

using ferrow::testing::FixtureTree;
using Words = std::set<std::string>;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What a shell command writes to stdout.
std::string shellOutput(const std::string& command) {
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) return std::string();
    std::string text;
    char buffer[4096];
    std::size_t length = 0;
    while ((length = fread(buffer, 1, sizeof buffer, output)) > 0) text.append(buffer, length);
    pclose(output);
    return text;
}

// What bash offers for the last of `words` (a command line, the program's
// name first), run in `directory`.
Words bashOffers(const std::string& directory, const std::string& words) {
    const std::string script = std::string(FERROW_FIND_COMPLETIONS_DIR) + "/ferrow-find.bash";
    const std::string program = "source " + quoted(script) + " && COMP_WORDS=(" + words +
                                ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _ferrow_find && "
                                "printf '%s\\n' \"${COMPREPLY[@]}\"";
    const std::string command = "cd " + quoted(directory) + " && bash --norc --noprofile -c " + quoted(program);
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) return {};
    std::string text;
    char buffer[4096];
    std::size_t length = 0;
    while ((length = fread(buffer, 1, sizeof buffer, output)) > 0) text.append(buffer, length);
    EXPECT_EQ(pclose(output), 0) << words;
    Words offered;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end > at) offered.insert(text.substr(at, end - at));
        at = end + 1;
    }
    return offered;
}

TEST(FerrowFindCompletions, BashCompletesOptionsRootsAndValues) {
    FixtureTree tree;
    tree.addDirectory("src");
    tree.addDirectory("srv");
    tree.addFile("src-notes.txt");
    tree.addDirectory("d");
    struct Case {
        const char* words;
        Words offered;
    } cases[] = {
        {"ferrow-find --hid", {"--hidden"}},
        {"ferrow-find --max-", {"--max-depth", "--max-results", "--max-size"}},
        {"ferrow-find -H sr", {"src", "srv"}},  // roots are directories only
        {"ferrow-find -t ''", {"f", "d", "l", "p", "s", "b", "c", "e", "x"}},
        {"ferrow-find -t d", {"d"}},  // a directory "d" exists: still the kind, see below for its '/'
        {"ferrow-find --sort s", {"size"}},
        {"ferrow-find --color a", {"auto", "always"}},
        {"ferrow-find --color=n", {"--color=never"}},
        // As bash itself splits the word at '=' (COMP_WORDBREAKS).
        {"ferrow-find --color = n", {"never"}},
        {"ferrow-find --type =", {"f", "d", "l", "p", "s", "b", "c", "e", "x"}},
        {"ferrow-find --newer src-", {"src-notes.txt"}},  // a FILE
        {"ferrow-find --glob sr", {}},                    // a value of one's own: nothing is offered
        {"ferrow-find -x ferrow-find-no-such-", {}},
        {"ferrow-find -x echo src-", {"src-notes.txt"}},  // the command's arguments are files
        {"ferrow-find -x echo ';' sr", {"src", "srv"}},
    };
    for (const Case& c : cases) EXPECT_EQ(bashOffers(tree.root(), c.words), c.offered) << c.words;
}

// bash adds the '/' of a directory to every word completed under "-o
// filenames": the script turns it on only where it completes file names, so
// that "-t d" stays "-t d" beside a directory "d".
TEST(FerrowFindCompletions, BashTreatsOnlyFilesAsFileNames) {
    const std::string script = std::string(FERROW_FIND_COMPLETIONS_DIR) + "/ferrow-find.bash";
    EXPECT_EQ(
        shellOutput("bash --norc --noprofile -c " + quoted("source " + quoted(script) + " && complete -p ferrow-find")),
        "complete -F _ferrow_find ferrow-find\n");
}

// zsh offers a value after "--color=" only when the option is written
// "--color=" in _arguments; fish shows each word's own meaning.
TEST(FerrowFindCompletions, ZshAndFishDescribeValues) {
    const std::string zsh = ferrow_find::zshCompletion(), fish = ferrow_find::fishCompletion();
    EXPECT_NE(zsh.find("'*'--color='[colour paths"), std::string::npos) << zsh;
    EXPECT_NE(zsh.find("{-t+,--type=}"), std::string::npos);
    EXPECT_NE(zsh.find("'*'{-H,--hidden}'[also names"), std::string::npos);  // a flag takes no value mark
    EXPECT_NE(fish.find("-a \"f\\t'regular file' d\\t'directory'"), std::string::npos) << fish;
}

// zsh and fish are not needed to build or test ferrow; where they are
// installed, each reads its script without a syntax error, and fish offers
// the values of -t.
TEST(FerrowFindCompletions, ZshAndFishReadTheirScripts) {
    const std::string directory = FERROW_FIND_COMPLETIONS_DIR;
    if (std::system("command -v zsh >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("zsh -n " + quoted(directory + "/_ferrow-find")).c_str()), 0);
    }
    if (std::system("command -v fish >/dev/null 2>&1") == 0) {
        const std::string script = quoted(directory + "/ferrow-find.fish");
        EXPECT_EQ(std::system(("fish -n " + script).c_str()), 0);
        const std::string command = "fish -c " + quoted("source " + script + "; complete -C 'ferrow-find -t '") +
                                    " | cut -f1 | sort | tr '\\n' ' '";
        EXPECT_EQ(shellOutput(command), "b c d e f l p s x ");
    }
}

TEST(FerrowFindCompletions, EveryScriptNamesEveryOption) {
    const std::string scripts[] = {ferrow_find::bashCompletion(), ferrow_find::zshCompletion(),
                                   ferrow_find::fishCompletion()};
    std::size_t groupCount = 0;
    const ferrow_find::OptionGroup* groups = ferrow_find::optionGroups(groupCount);
    for (std::size_t g = 0; g < groupCount; ++g)
        for (std::size_t i = 0; i < groups[g].optionCount; ++i) {
            const ferrow_find::OptionDefinition& option = groups[g].options[i];
            const std::string longForms[] = {std::string("--") + (option.longName ? option.longName : ""),
                                             std::string("--") + (option.longName ? option.longName : ""),
                                             std::string("-l ") + (option.longName ? option.longName : "")};
            const std::string shortForms[] = {std::string("-") + option.shortName, std::string("-") + option.shortName,
                                              std::string("-s ") + option.shortName};
            for (int shell = 0; shell < 3; ++shell) {
                if (option.longName != nullptr) {
                    EXPECT_NE(scripts[shell].find(longForms[shell]), std::string::npos) << longForms[shell];
                }
                if (option.shortName != '\0') {
                    EXPECT_NE(scripts[shell].find(shortForms[shell]), std::string::npos) << shortForms[shell];
                }
            }
        }
    // The installed files are the same scripts.
    std::ifstream installed(std::string(FERROW_FIND_COMPLETIONS_DIR) + "/ferrow-find.bash");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(installed), std::istreambuf_iterator<char>()), scripts[0]);
}

}  // namespace
