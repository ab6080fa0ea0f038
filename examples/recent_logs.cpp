// recent_logs: prints the .log files under ROOT that were last written on or
// after DAY, with their sizes, largest first.
//
//   recent_logs /var/log 2024-11-05
#include <ferrow/ferrow.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROOT YYYY-MM-DD\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::string day = argv[2];

    // The callback runs on the library's threads, but never two at once, so
    // it may append to the vector without a lock of its own.
    std::vector<FoundFile> logs;
    SearchConfig config;
    config.foundFileCallback = [&logs](FoundFile file) { logs.push_back(std::move(file)); };
    config.workerCount = 4;

    FileTag tag;
    tag.active = true;  // a default-made tag matches nothing
    tag.nameTags = ".log";
    tag.nameTagsEnabled = true;
    // Times are compared as text, with exclusive bounds. The bare day
    // "2024-11-05" sorts before every time of that day ("2024-11-05 00:00:00"
    // included), so "after DAY" keeps the whole of DAY.
    tag.lastWriteRange.enabled = true;
    tag.lastWriteRange.mode = 1;  // positive: after limit
    tag.lastWriteRange.limit = day;

    FileSearch_Init(config);
    FileSearch_SetScanPath(root);
    FileSearch_SetFileTag(tag);
    FileSearch_Scan();  // returns once the whole tree has been listed

    // The workers deliver in no fixed order; sort for a stable report.
    std::sort(logs.begin(), logs.end(), [](const FoundFile& a, const FoundFile& b) {
        return a.size != b.size ? a.size > b.size : a.fullPath < b.fullPath;
    });
    long long total = 0;
    for (const FoundFile& file : logs) {
        std::printf("%12lld  %s  %s\n", static_cast<long long>(file.size), file.lastWriteTime.c_str(),
                    file.fullPath.c_str());
        total += file.size;
    }
    std::printf("%zu files, %lld bytes\n", logs.size(), total);
    return 0;
}
