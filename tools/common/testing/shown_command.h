// How a test names a case of the command line in its failure messages: the
// whole command line, as a shell would take it back.
#ifndef FERROW_TOOLS_TESTING_SHOWN_COMMAND_H
#define FERROW_TOOLS_TESTING_SHOWN_COMMAND_H

#include <cstring>
#include <string>
#include <vector>

namespace ferrow_tools_testing {

// The characters a shell would read as something other than part of a word.
constexpr const char* kShellSpecials = "'\"\\$`;|&<>()*?[]{}~#!";

// The whole command line of a run as a shell would take it back, for failure
// messages: "ferrow-find -j 2 -t d -d 1 ROOT", a word with a space, a quote,
// a control or nothing in it quoted ('a b'), so that no two cases read the
// same.
inline std::string commandLine(const std::vector<std::string>& arguments) {
    std::string line = "ferrow-find";
    for (const std::string& word : arguments) {
        bool plain = !word.empty();
        for (const char c : word)
            plain = plain && static_cast<unsigned char>(c) > ' ' && std::strchr(kShellSpecials, c) == nullptr;
        line += ' ';
        if (plain) {
            line += word;
            continue;
        }
        line += '\'';
        for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

}  // namespace ferrow_tools_testing

#endif  // FERROW_TOOLS_TESTING_SHOWN_COMMAND_H
