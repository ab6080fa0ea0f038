// counting_host: the smallest host of the shared library, for timing the
// search itself.
//
//   counting_host [-t WORKERS] [-d DIRECTORIES] [-n NAME_TAGS] [-P NAMES [-f NANOSECONDS] [-L]]
//                 [-k KIND] [-B] [-V] [-I NAMES] [-c] [-p [-b PIPE_BYTES] [-w]] ROOT
//
// The found-file callback only counts; the tag is active with every test off
// (every file is delivered, with its size and times read), or with only the
// name tags given by -n switched on (a selective search, where a refused name
// needs no stat). -c prints the count at the end. -p prints every path
// instead, appended to one buffer in the callback and written in large
// blocks: the least a printing host must do, to compare ferrow-find with.
// -b sets the size of the pipe on standard output, when it is one; with -w
// a thread of its own writes the blocks, outside the library's delivery lock.
// -d asks for DIRECTORIES directories in flight (FileSearch_SetDirectoriesInFlight).
// -P prunes every directory whose name is one of the comma-separated NAMES
// (FileSearch_SetDirectoryFilter). -f makes the filter spend NANOSECONDS on
// each call, as one that reads an ignore file would; -L calls it behind one
// lock of the host, as a library that ran every filter under one lock
// would: together they time what running the filters at once is worth.
// -k delivers only entries of one kind, f
// (regular files), l (links), d (directories) or s (special files).
// -B reads breadth-first (FileSearch_SetBreadthFirst). -V delivers through
// the entry view, which copies nothing (FileSearch_SetEntryViewCallback).
// -I reads the ignore files NAMES (FileSearch_SetIgnoreFiles, such as
// ".gitignore .ignore").
#include <fcntl.h>
#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Deliveries run one at a time, so plain variables are enough.
unsigned long long deliveredFiles = 0;
std::string output;  // -p: paths not yet written
constexpr std::size_t kOutputBlock = 256 * 1024;

void writeFully(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t result = write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (result <= 0) std::exit(1);
        written += static_cast<std::size_t>(result);
    }
}

// -w: takes one full block at a time from the callback and writes it.
class BlockWriter {
public:
    BlockWriter() : thread_([this] { run(); }) {}

    // Swaps `block` for an empty one once the writer has taken the last.
    void hand(std::string& block) {
        std::unique_lock<std::mutex> lock(mutex_);
        drained_.wait(lock, [this] { return waiting_.empty(); });
        waiting_.swap(block);
        lock.unlock();
        ready_.notify_one();
    }

    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finishing_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

private:
    void run() {
        std::string writing;
        writing.reserve(kOutputBlock + 4096);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !waiting_.empty() || finishing_; });
                if (waiting_.empty()) return;
                writing.swap(waiting_);
            }
            drained_.notify_one();
            writeFully(writing);
            writing.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_, drained_;
    std::string waiting_;     // mutex_
    bool finishing_ = false;  // mutex_
    std::thread thread_;
};

BlockWriter* blockWriter = nullptr;  // -w

void writeOutput() {
    if (blockWriter) {
        blockWriter->hand(output);
        output.reserve(kOutputBlock + 4096);
    } else {
        writeFully(output);
        output.clear();
    }
}

void printPath(FoundFile file) {
    output.append(file.fullPath).push_back('\n');
    if (output.size() >= kOutputBlock) writeOutput();
}

// -f: spins for `nanoseconds`.
void spendNanoseconds(long nanoseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(nanoseconds);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// -k: the kind mask of a letter; 0 for an unknown one.
EntryKindMask kindsOfLetter(char letter) {
    switch (letter) {
        case 'f':
            return entryKindBit(EntryKind::regularFile);
        case 'l':
            return entryKindBit(EntryKind::symbolicLink);
        case 'd':
            return entryKindBit(EntryKind::directory);
        case 's':
            return kSpecialEntryKinds;
        default:
            return 0;
    }
}

}  // namespace

constexpr const char* kUsage =
    "usage: counting_host [-t WORKERS] [-d DIRECTORIES] [-n NAME_TAGS] [-P NAMES [-f NANOSECONDS] [-L]]\n"
    "                     [-k f|l|d|s] [-B] [-V] [-I NAMES] [-c] [-p [-b PIPE_BYTES] [-w]] ROOT\n";

int main(int argc, char** argv) {
    int workers = 16;
    int directoriesInFlight = 0;
    bool printCount = false, printPaths = false, ownWriter = false;
    int pipeBytes = 0;
    std::set<std::string> prunedNames;
    long filterNanoseconds = 0;
    bool filterBehindLock = false;
    EntryKindMask kinds = kNonDirectoryEntryKinds;
    bool breadthFirst = false, views = false;
    std::string ignoreFiles;
    FileTag tag;
    tag.active = true;
    int option;
    while ((option = getopt(argc, argv, "t:d:n:P:f:Lk:BVI:cpb:w")) != -1) {
        switch (option) {
            case 't':
                workers = std::atoi(optarg);
                break;
            case 'd':
                directoriesInFlight = std::atoi(optarg);
                break;
            case 'n':
                tag.nameTags = optarg;
                tag.nameTagsEnabled = true;
                break;
            case 'P': {
                std::istringstream names(optarg);
                for (std::string name; std::getline(names, name, ',');) prunedNames.insert(name);
                break;
            }
            case 'f':
                filterNanoseconds = std::atol(optarg);
                break;
            case 'L':
                filterBehindLock = true;
                break;
            case 'k':
                kinds = kindsOfLetter(optarg[0]);
                if (kinds == 0 || optarg[1] != 0) {
                    std::fputs(kUsage, stderr);
                    return 2;
                }
                break;
            case 'B':
                breadthFirst = true;
                break;
            case 'V':
                views = true;
                break;
            case 'I':
                ignoreFiles = optarg;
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
            case 'w':
                ownWriter = true;
                break;
            default:
                std::fputs(kUsage, stderr);
                return 2;
        }
    }
    if (optind != argc - 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    SearchConfig config;
    config.workerCount = workers;
    if (printPaths) {
        // A larger pipe lets a block go out with fewer waits for the reader.
        if (pipeBytes > 0) fcntl(STDOUT_FILENO, F_SETPIPE_SZ, pipeBytes);
        output.reserve(kOutputBlock + 4096);
        if (ownWriter) blockWriter = new BlockWriter;
        config.foundFileCallback = &printPath;
    } else {
        config.foundFileCallback = [](FoundFile) { ++deliveredFiles; };
    }
    FileSearch_Init(config);
    FileSearch_SetEntryKinds(kinds);
    if (!prunedNames.empty()) {
        // Read-only once the search runs, so the workers may share it.
        static std::mutex filterLock;
        FileSearch_SetDirectoryFilter(
            [&prunedNames, filterNanoseconds, filterBehindLock](const std::string&, const std::string& name, int) {
                std::unique_lock<std::mutex> serialised(filterLock, std::defer_lock);
                if (filterBehindLock) serialised.lock();
                if (filterNanoseconds > 0) spendNanoseconds(filterNanoseconds);
                return prunedNames.count(name) == 0;
            });
    }
    FileSearch_SetScanPath(argv[optind]);
    FileSearch_SetFileTag(tag);
    FileSearch_SetDirectoriesInFlight(directoriesInFlight);
    FileSearch_SetBreadthFirst(breadthFirst);
    FileSearch_SetIgnoreFiles(ignoreFiles);
    if (views && printPaths) {
        FileSearch_SetEntryViewCallback(
            [](const EntryView& view) {
                output.append(view.fullPath).push_back('\n');
                if (output.size() >= kOutputBlock) writeOutput();
            },
            false);
    } else if (views) {
        FileSearch_SetEntryViewCallback([](const EntryView&) { ++deliveredFiles; }, false);
    }
    FileSearch_Scan();
    if (printPaths) {
        if (!output.empty()) writeOutput();
        if (blockWriter) blockWriter->finish();
    }
    if (printCount) std::printf("%llu files\n", deliveredFiles);
    return 0;
}
