/*
 * Runs GNU find as a child process and hands back its output, its messages and its exit status.
 * Standard output comes through a pipe that is read to its end, while errors go to a temporary
 * file that is read after the child has ended, so find cannot stall on unread messages.
 */
#include "find_oracle.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace ferrow::testing {
namespace {

// Splits only after reading everything, since a line may straddle two reads. The caller keeps the
// descriptor and closes it.
std::vector<std::string> linesOf(int descriptor) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

}  // namespace

char findTypeLetter(EntryKind kind) {
    switch (kind) {
        case EntryKind::regularFile:
            return 'f';
        case EntryKind::directory:
            return 'd';
        case EntryKind::symbolicLink:
            return 'l';
        case EntryKind::fifo:
            return 'p';
        case EntryKind::socket:
            return 's';
        case EntryKind::blockDevice:
            return 'b';
        case EntryKind::characterDevice:
            return 'c';
        default:
            return '?';
    }
}

FindOutput runFind(const std::vector<std::string>& arguments) {
    FindOutput output;
    std::FILE* errors = std::tmpfile();
    int pipeEnds[2];
    if (!errors || pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe for find";
        return output;
    }
    // Made before the fork: the child only execs. The C locale keeps find's
    // messages and their quotes in ASCII.
    std::vector<char*> argv{const_cast<char*>("env"), const_cast<char*>("LC_ALL=C"), const_cast<char*>("find")};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        dup2(fileno(errors), 2);
        close(pipeEnds[0]);
        execvp("env", argv.data());
        // env also exits with 127 when it cannot find the program, so one test below covers both
        // failures.
        _exit(127);
    }
    // While the parent held this end open, its read would never see the end of the output.
    close(pipeEnds[1]);
    // Read before waiting: a child blocked on a full pipe would never exit.
    output.lines = linesOf(pipeEnds[0]);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (output.status == 127) ADD_FAILURE() << "GNU find could not be run (script/bootstrap installs findutils)";
    // The child wrote through the same file offset, which now stands at the end.
    std::rewind(errors);
    output.errors = linesOf(fileno(errors));
    std::fclose(errors);
    return output;
}

}  // namespace ferrow::testing
