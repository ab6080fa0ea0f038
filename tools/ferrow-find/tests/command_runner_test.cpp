// The runner of -x and -X as a unit: the output of each command is written
// while the progress line is erased, and the line is drawn again between
// commands, so it stays on screen while they run. The runner's other
// promises (no shell, exit statuses, a reader that went away) are checked
// end to end in ferrow_find_options_test. POSIX only.
#include "exec/command_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/output/status_line.h"

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

// Reads from `fd` until `text` has come.
bool awaitText(int fd, const std::string& text) {
    std::string got;
    char c;
    while (got.size() < text.size() && read(fd, &c, 1) == 1) got += c;
    return got == text;
}

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

TEST(FerrowFindCommandRunner, EachCommandsOutputIsWrittenWhileTheProgressLineIsErased) {
    int statusPipe[2], outputPipe[2];
    ASSERT_EQ(pipe(statusPipe), 0);
    ASSERT_EQ(pipe(outputPipe), 0);
    // The runner writes the commands' output to the tool's standard output.
    const int savedOutput = dup(STDOUT_FILENO);
    ASSERT_EQ(dup2(outputPipe[1], STDOUT_FILENO), STDOUT_FILENO);
    int status = -1;
    bool outputsCame = true;
    {
        StatusLine line(statusPipe[1]);
        CommandRunner runner(
            {"echo", "{}"}, CommandMode::eachResult, 1, [] { return false; }, &line);
        for (const std::string path : {"first", "second"}) {
            line.draw("12 matched");
            runner.add(path);
            // The next line is drawn once this command's output is out.
            outputsCame = awaitText(outputPipe[0], path + "\n") && outputsCame;
        }
        status = runner.finish(true);
    }
    ASSERT_EQ(dup2(savedOutput, STDOUT_FILENO), STDOUT_FILENO);
    close(savedOutput);
    close(statusPipe[1]);
    close(outputPipe[1]);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(outputsCame);
    EXPECT_EQ(drain(outputPipe[0]), "");
    // Drawn, erased for the first command's output, drawn again, erased
    // for the second's.
    const std::string drawn = "\r12 matched\x1b[K";
    const std::string erased = "\r\x1b[K";
    EXPECT_EQ(drain(statusPipe[0]), drawn + erased + drawn + erased);
    close(statusPipe[0]);
    close(outputPipe[0]);
}

}  // namespace
}  // namespace ferrow_find
