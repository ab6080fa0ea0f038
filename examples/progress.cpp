// progress: counts the files under ROOT while a second thread shows which
// directory the search is in, every 100 ms, on standard error.
//
//   progress /usr
#include <ferrow/ferrow.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";

    std::atomic<long long> files{0};
    std::atomic<long long> bytes{0};
    SearchConfig config;
    config.foundFileCallback = [&](FoundFile file) {
        ++files;
        bytes += file.size;
    };

    FileTag everyFile;
    everyFile.active = true;

    // Configure before the search starts: once FileSearch_Scan runs, the
    // configuring calls are ignored.
    FileSearch_Init(config);
    FileSearch_SetScanPath(root);
    FileSearch_SetFileTag(everyFile);

    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    std::thread search([&] {
        try {
            FileSearch_Scan();  // rethrows what a callback threw
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });

    // FileSearch_GetCurrentSearchPath may be called from any thread at any
    // time; it gives the directory a worker took most recently.
    std::string directory;
    while (!finished) {
        FileSearch_GetCurrentSearchPath(directory);
        if (!directory.empty()) std::fprintf(stderr, "\r\033[K%lld files  %s", files.load(), directory.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    search.join();
    std::fprintf(stderr, "\r\033[K");
    if (failure) std::rethrow_exception(failure);

    std::printf("%lld files, %lld bytes\n", files.load(), bytes.load());
    return 0;
}
