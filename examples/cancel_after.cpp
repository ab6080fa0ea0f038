// cancel_after: prints the files under ROOT until SECONDS have passed or
// COUNT files have been printed, whichever comes first, then cancels the
// search.
//
//   cancel_after / 2 100
#include <ferrow/ferrow.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ROOT SECONDS COUNT\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const auto timeLimit = std::chrono::duration<double>(std::atof(argv[2]));
    const long long maxFiles = std::atoll(argv[3]);

    long long printed = 0;  // touched only by the callback, one call at a time
    SearchConfig config;
    config.foundFileCallback = [&](FoundFile file) {
        // A search that was asked to stop may still deliver a few files (each
        // worker finishes the entry it is handling), so the count is kept
        // here rather than trusted to the stop.
        if (printed >= maxFiles) return;
        std::printf("%s\n", file.fullPath.c_str());
        if (++printed == maxFiles) FileSearch_Abort();  // allowed inside a callback
    };

    FileTag everyFile;
    everyFile.active = true;
    FileSearch_Init(config);
    FileSearch_SetScanPath(root);
    FileSearch_SetFileTag(everyFile);

    // The watchdog cancels the search when the time is up. FileSearch_Abort
    // only affects a search that is running, and the watchdog cannot know
    // whether FileSearch_Scan has started yet, so it repeats the request
    // until the search has returned.
    std::mutex mutex;
    std::condition_variable searchEnded;
    bool ended = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        const auto isEnded = [&] { return ended; };
        if (searchEnded.wait_for(lock, timeLimit, isEnded)) return;
        do FileSearch_Abort();
        while (!searchEnded.wait_for(lock, std::chrono::milliseconds(10), isEnded));
    });

    if (maxFiles > 0) FileSearch_Scan();
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
    }
    searchEnded.notify_one();
    watchdog.join();

    std::fprintf(stderr, "%lld files printed\n", printed);
    return 0;
}
