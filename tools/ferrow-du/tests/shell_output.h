// The small shell helpers of ferrow-du's tests: a command's standard
// output, and a word quoted for sh.
#ifndef FERROW_DU_TESTS_SHELL_OUTPUT_H
#define FERROW_DU_TESTS_SHELL_OUTPUT_H

#include <cstdio>
#include <string>

namespace ferrow_du_testing {

// The stdout of a shell command; stderr is left alone.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t length;
    while ((length = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, length);
    pclose(pipe);
    return out;
}

// A word for sh that holds no single quote.
inline std::string quoted(const std::string& word) { return "'" + word + "'"; }

}  // namespace ferrow_du_testing

#endif  // FERROW_DU_TESTS_SHELL_OUTPUT_H
