// counting_host: the smallest host of the shared library, for timing the
// search itself.
//
//   counting_host [-t WORKERS] [-n NAME_TAGS] [-c] ROOT
//
// The found-file callback only counts; the tag is active with every test off
// (every file is delivered, with its size and times read), or with only the
// name tags given by -n switched on (a selective search, where a refused name
// needs no stat). -c prints the count at the end.
#include <ferrow/ferrow.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Deliveries run one at a time, so a plain counter is enough.
unsigned long long deliveredFiles = 0;

}  // namespace

int main(int argc, char** argv) {
    int workers = 16;
    bool printCount = false;
    FileTag tag;
    tag.active = true;
    int option;
    while ((option = getopt(argc, argv, "t:n:c")) != -1) {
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
            default:
                std::fprintf(stderr, "usage: counting_host [-t WORKERS] [-n NAME_TAGS] [-c] ROOT\n");
                return 2;
        }
    }
    if (optind != argc - 1) {
        std::fprintf(stderr, "usage: counting_host [-t WORKERS] [-n NAME_TAGS] [-c] ROOT\n");
        return 2;
    }

    SearchConfig config;
    config.workerCount = workers;
    config.foundFileCallback = [](FoundFile) { ++deliveredFiles; };
    FileSearch_Init(config);
    FileSearch_SetScanPath(argv[optind]);
    FileSearch_SetFileTag(tag);
    FileSearch_Scan();
    if (printCount) std::printf("%llu files\n", deliveredFiles);
    return 0;
}
