// The C interface against the C++ one, and eight searches against one, side
// by side in one run on one tree made here (or below ROOT, when given):
//
//   1. the C entry callback against the entry view (FileSearch_...) at 16
//      and at 1 workers, on the whole tree;
//   2. eight C searches at once, each on one of eight disjoint subtrees with
//      2 workers, against one C search of 16 workers over their union;
//   3. the peak memory the searches add, eight at once against one of them,
//      each measured in a fresh process of its own.
//
// Every figure is the median of several alternating runs; the ratios are
// what to read. Usage: c_api_compare [ROOT]   (ROOT's first eight
// subdirectories are the disjoint trees).
#include <dirent.h>
#include <ferrow/ferrow.h>
#include <ferrow/ferrow_c.h>
#include <ferrow/search_options.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr int kTrees = 8;

std::string makeTree() {
    char pattern[] = "/tmp/ferrow-c-api-bench.XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    const std::string root = pattern;
    for (int tree = 0; tree < kTrees; ++tree) {
        const std::string top = root + "/t" + std::to_string(tree);
        mkdir(top.c_str(), 0755);
        for (int middle = 0; middle < 25; ++middle) {
            const std::string directory = top + "/m" + std::to_string(middle);
            mkdir(directory.c_str(), 0755);
            for (int bottom = 0; bottom < 25; ++bottom) {
                const std::string leaf = directory + "/b" + std::to_string(bottom);
                mkdir(leaf.c_str(), 0755);
                for (int file = 0; file < 20; ++file) std::ofstream(leaf + "/file" + std::to_string(file) + ".txt");
            }
        }
    }
    return root;
}

std::vector<std::string> subtrees(const std::string& root) {
    std::vector<std::string> found;
    DIR* directory = opendir(root.c_str());
    if (!directory) std::abort();
    while (dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.' && entry->d_type == DT_DIR) found.push_back(root + "/" + entry->d_name);
    closedir(directory);
    std::sort(found.begin(), found.end());
    if (found.size() < static_cast<std::size_t>(kTrees)) std::abort();
    found.resize(kTrees);
    return found;
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int countEntry(void* user, const ferrow_entry*) {
    ++*static_cast<long*>(user);
    return 0;
}

// A C search over `roots`, ready to run.
ferrow_search* cSearch(const std::vector<std::string>& roots, unsigned workers, long* count) {
    ferrow_search* search = nullptr;
    ferrow_search_new(&search);
    ferrow_options options;
    ferrow_options_init(&options, FERROW_OPTIONS_VERSION);
    options.workers = workers;
    ferrow_search_set_options(search, &options);
    for (const std::string& root : roots) ferrow_search_add_root(search, root.c_str(), -1);
    ferrow_search_set_entry_callback(search, countEntry, count);
    return search;
}

long runC(const std::string& root, unsigned workers) {
    long count = 0;
    ferrow_search* search = cSearch({root}, workers, &count);
    ferrow_search_run(search);
    ferrow_search_free(search);
    return count;
}

long runEntryView(const std::string& root, int workers) {
    long count = 0;
    SearchConfig config;
    config.workerCount = workers;
    FileSearch_Init(config);
    FileSearch_SetScanPath(root);
    FileTag tag;
    tag.active = true;
    FileSearch_SetFileTag(tag);
    FileSearch_SetEntryViewCallback([&count](const EntryView&) { ++count; }, false);
    FileSearch_Scan();
    return count;
}

long runEight(const std::vector<std::string>& trees) {
    std::vector<long> counts(trees.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < trees.size(); ++index)
        threads.emplace_back([&, index] {
            ferrow_search* search = cSearch({trees[index]}, 16 / kTrees, &counts[index]);
            ferrow_search_run(search);
            ferrow_search_free(search);
        });
    for (std::thread& thread : threads) thread.join();
    long total = 0;
    for (long count : counts) total += count;
    return total;
}

long runUnion(const std::vector<std::string>& trees) {
    long count = 0;
    ferrow_search* search = cSearch(trees, 16, &count);
    ferrow_search_run(search);
    ferrow_search_free(search);
    return count;
}

void compareEntryPaths(const std::string& root) {
    for (int workers : {16, 1}) {
        std::vector<double> cTimes, viewTimes;
        long cCount = 0, viewCount = 0;
        for (int run = 0; run < kRuns; ++run) {
            viewTimes.push_back(seconds([&] { viewCount = runEntryView(root, workers); }));
            cTimes.push_back(seconds([&] { cCount = runC(root, static_cast<unsigned>(workers)); }));
        }
        std::printf("%2d workers: C entry callback %.4f s, entry view %.4f s (%ld and %ld entries): ratio %.3f\n",
                    workers, median(cTimes), median(viewTimes), cCount, viewCount, median(cTimes) / median(viewTimes));
    }
}

void compareEightWithOne(const std::vector<std::string>& trees) {
    std::vector<double> eightTimes, oneTimes;
    long eightCount = 0, oneCount = 0;
    for (int run = 0; run < kRuns; ++run) {
        oneTimes.push_back(seconds([&] { oneCount = runUnion(trees); }));
        eightTimes.push_back(seconds([&] { eightCount = runEight(trees); }));
    }
    std::printf(
        "eight searches of 2 workers at once %.4f s, one of 16 over their union %.4f s (%ld and %ld "
        "entries): ratio %.3f\n",
        median(eightTimes), median(oneTimes), eightCount, oneCount, median(eightTimes) / median(oneTimes));
}

long statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

// The peak resident memory a fresh process adds while it runs `searches`
// ("one" or "eight") over ROOT, in KiB: this program again, so that no heap
// or thread stack an earlier search left behind is reused.
long peakAddedKib(const char* searches, const std::string& root) {
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) std::abort();
    program[length] = 0;
    const std::string command = "'" + std::string(program) + "' --peak " + searches + " '" + root + "'";
    FILE* child = popen(command.c_str(), "r");
    if (!child) std::abort();
    long added = -1;
    if (std::fscanf(child, "%ld", &added) != 1) added = -1;
    pclose(child);
    return added;
}

void compareMemory(const std::string& root) {
    std::vector<double> one, eight;
    for (int run = 0; run < 5; ++run) {
        one.push_back(static_cast<double>(peakAddedKib("one", root)));
        eight.push_back(static_cast<double>(peakAddedKib("eight", root)));
    }
    std::printf("peak memory added: eight searches at once %.0f KiB, one search %.0f KiB: ratio %.2f\n", median(eight),
                median(one), median(eight) / std::max(1.0, median(one)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        const std::vector<std::string> trees = subtrees(argv[3]);
        const long before = statusField("VmRSS");
        if (std::string(argv[2]) == "one")
            runC(trees[0], 16 / kTrees);
        else
            runEight(trees);
        std::printf("%ld\n", statusField("VmHWM") - before);
        return 0;
    }
    const bool made = argc < 2;
    const std::string root = made ? makeTree() : argv[1];
    const std::vector<std::string> trees = subtrees(root);
    runC(root, 16);  // warms the cache
    compareEntryPaths(root);
    compareEightWithOne(trees);
    compareMemory(root);
    if (made) {
        const std::string remove = "rm -rf '" + root + "'";
        if (std::system(remove.c_str()) != 0) return 1;
    }
    return 0;
}
