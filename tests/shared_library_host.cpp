// A host linked against the shared library (libferrow.so, or ferrow.dll
// through its import library), as a real one is: it sees only the exported
// functions. On Windows the library and this program each carry their own
// copy of the compiler's runtime. Either way, what crosses the boundary must
// still work: strings and callbacks in the records, the library's exception
// reaching the host's catch, and the host's own exception coming back
// through FileSearch_Scan.
#include <ferrow/ferrow.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

int main() {
    std::error_code error;
    const fs::path directory =
        fs::temp_directory_path(error) / ("ferrow-host-" + std::to_string(std::random_device{}()));
    if (error || !fs::create_directory(directory, error)) return 2;
    const fs::path file = directory / "found.txt";
    std::ofstream(file) << "x";

    FileTag tag;
    tag.active = true;
    int delivered = 0;
    SearchConfig config;
    config.foundFileCallback = [&](FoundFile found) { delivered += found.fullPath == file.string(); };
    config.workerCount = 4;
    FileSearch_Init(config);
    FileSearch_SetScanPath(directory.string());
    FileSearch_SetFileTag(tag);
    FileSearch_Scan();

    bool libraryExceptionCaught = false;
    FileSearch_Init(SearchConfig{});  // no callback: breaks the host's side of the contract
    FileSearch_SetScanPath(directory.string());
    try {
        FileSearch_Scan();
    } catch (const boost::bad_function_call&) {
        libraryExceptionCaught = true;
    }

    bool hostExceptionCaught = false;
    SearchConfig throwing;
    throwing.foundFileCallback = [](FoundFile) { throw std::runtime_error("thrown by the host"); };
    FileSearch_Init(throwing);
    FileSearch_SetScanPath(directory.string());
    try {
        FileSearch_Scan();
    } catch (const std::runtime_error& failure) {
        hostExceptionCaught = std::string(failure.what()) == "thrown by the host";
    }

    fs::remove_all(directory, error);
    std::printf("delivered %d, library's exception %s, host's exception %s\n", delivered,
                libraryExceptionCaught ? "caught" : "lost", hostExceptionCaught ? "caught" : "lost");
    return delivered == 1 && libraryExceptionCaught && hostExceptionCaught ? 0 : 1;
}
