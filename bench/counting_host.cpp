// counting_host: the smallest host of the shared library, for timing the
// search itself.
//
//   counting_host [-t WORKERS] [-n NAME_TAGS] [-c] [-p [-b PIPE_BYTES]] ROOT
//
// The found-file callback only counts; the tag is active with every test off
// (every file is delivered, with its size and times read), or with only the
// name tags given by -n switched on (a selective search, where a refused name
// needs no stat). -c prints the count at the end. -p prints every path
// instead, appended to one buffer in the callback and written in large
// blocks: the least a printing host must do, to compare ferrow-find with.
// -b sets the size of the pipe on standard output, when it is one.
#include <fcntl.h>
#include <ferrow/ferrow.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Deliveries run one at a time, so plain variables are enough.
unsigned long long deliveredFiles = 0;
std::string output;  // -p: paths not yet written
constexpr std::size_t kOutputBlock = 256 * 1024;

void writeOutput() {
    std::size_t written = 0;
    while (written < output.size()) {
        const ssize_t result = write(STDOUT_FILENO, output.data() + written, output.size() - written);
        if (result <= 0) std::exit(1);
        written += static_cast<std::size_t>(result);
    }
    output.clear();
}

void printPath(FoundFile file) {
    output.append(file.fullPath).push_back('\n');
    if (output.size() >= kOutputBlock) writeOutput();
}

}  // namespace

int main(int argc, char** argv) {
    int workers = 16;
    bool printCount = false, printPaths = false;
    int pipeBytes = 0;
    FileTag tag;
    tag.active = true;
    int option;
    while ((option = getopt(argc, argv, "t:n:cpb:")) != -1) {
        switch (option) {
            case 't':
                workers = std::atoi(optarg);
                break;
            case 'n':
                tag.nameTags = optarg;
                tag.nameTagsEnabled = true;
                break;
            case 'c':
                printCount = true;
                break;
            case 'p':
                printPaths = true;
                break;
            case 'b':
                pipeBytes = std::atoi(optarg);
                break;
            default:
                std::fprintf(stderr,
                             "usage: counting_host [-t WORKERS] [-n NAME_TAGS] [-c] [-p [-b PIPE_BYTES]] ROOT\n");
                return 2;
        }
    }
    if (optind != argc - 1) {
        std::fprintf(stderr, "usage: counting_host [-t WORKERS] [-n NAME_TAGS] [-c] [-p [-b PIPE_BYTES]] ROOT\n");
        return 2;
    }

    SearchConfig config;
    config.workerCount = workers;
    if (printPaths) {
        // A larger pipe lets a block go out with fewer waits for the reader.
        if (pipeBytes > 0) fcntl(STDOUT_FILENO, F_SETPIPE_SZ, pipeBytes);
        output.reserve(kOutputBlock + 4096);
        config.foundFileCallback = &printPath;
    } else {
        config.foundFileCallback = [](FoundFile) { ++deliveredFiles; };
    }
    FileSearch_Init(config);
    FileSearch_SetScanPath(argv[optind]);
    FileSearch_SetFileTag(tag);
    FileSearch_Scan();
    if (printPaths) writeOutput();
    if (printCount) std::printf("%llu files\n", deliveredFiles);
    return 0;
}
