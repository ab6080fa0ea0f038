// The check that holds a tool's --help and its hand-written man page in step
// with its option table: both must name exactly the table's options. Shared
// by the tests of every tool built on the option table (option_shapes.h).
#ifndef FERROW_TOOLS_TESTING_MAN_PAGE_CHECK_H
#define FERROW_TOOLS_TESTING_MAN_PAGE_CHECK_H

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/cli/option_shapes.h"

namespace ferrow_tools_testing {

// `help` is the tool's --help; `leastOptions` guards against a table read
// as empty.
inline void expectHelpAndManPageListTheTable(const std::vector<ferrow_tools::OptionTextGroup>& groups,
                                             const std::string& help, const std::string& manPagePath,
                                             std::size_t leastOptions) {
    std::ifstream file(manPagePath);
    ASSERT_TRUE(file) << manPagePath;
    const std::string manPage((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<std::string> tableOptions;
    for (const ferrow_tools::OptionTextGroup& group : groups)
        for (const ferrow_tools::OptionText& option : group.options) {
            if (option.longName != nullptr) tableOptions.insert(std::string("--") + option.longName);
            if (option.shortName != '\0') tableOptions.insert(std::string("-") + option.shortName);
        }
    EXPECT_GE(tableOptions.size(), leastOptions);
    for (const std::string& option : tableOptions) {
        // As a word of its own in the help's option column.
        const std::string pattern = "\n  (-., |    )?" + std::regex_replace(option, std::regex("-"), "\\-") + "[ ,\n]";
        EXPECT_TRUE(std::regex_search(help, std::regex(pattern))) << option << " is missing from --help";
    }
    // The options the man page describes: those in the line after each .TP,
    // as roff writes them ("\-\-name").
    std::set<std::string> manOptions;
    std::istringstream lines(manPage);
    std::string line;
    bool itemHead = false;
    while (std::getline(lines, line)) {
        if (itemHead && line.rfind(".B", 0) == 0) {
            const std::regex word(R"((^|[ "])((\\-)+[A-Za-z0-9](\\-|[a-z0-9])*))");
            for (auto match = std::sregex_iterator(line.begin(), line.end(), word); match != std::sregex_iterator();
                 ++match)
                manOptions.insert(std::regex_replace((*match)[2].str(), std::regex(R"(\\-)"), "-"));
        }
        itemHead = line == ".TP";
    }
    EXPECT_EQ(manOptions, tableOptions);
}

}  // namespace ferrow_tools_testing

#endif  // FERROW_TOOLS_TESTING_MAN_PAGE_CHECK_H
