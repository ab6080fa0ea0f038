// ferrow-find-completions SHELL: writes the completion script of SHELL (bash,
// zsh or fish) to stdout; the build runs it to make the installed scripts.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/shell_completions.h"

int main(int argc, char** argv) {
    using namespace ferrow_find;
    if (argc != 2) {
        std::fputs("usage: ferrow-find-completions bash|zsh|fish\n", stderr);
        return 2;
    }
    std::string script;
    if (std::strcmp(argv[1], "bash") == 0)
        script = bashCompletion();
    else if (std::strcmp(argv[1], "zsh") == 0)
        script = zshCompletion();
    else if (std::strcmp(argv[1], "fish") == 0)
        script = fishCompletion();
    else {
        std::fprintf(stderr, "ferrow-find-completions: unknown shell '%s'\n", argv[1]);
        return 2;
    }
    std::fwrite(script.data(), 1, script.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
