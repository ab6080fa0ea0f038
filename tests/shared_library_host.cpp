// A host linked against the shared library, as a real one is: it sees only
// the exported functions and must still catch what the library rethrows,
// so exception types cross the library's boundary intact.
#include <ferrow/ferrow.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
    char directory[] = "/tmp/ferrow-host-XXXXXX";
    if (!mkdtemp(directory)) return 2;
    const std::string file = std::string(directory) + "/found.txt";
    std::ofstream(file) << "x";

    FileTag tag;
    tag.active = true;
    int delivered = 0;
    SearchConfig config;
    config.foundFileCallback = [&](FoundFile found) { delivered += found.fullPath == file; };
    config.workerCount = 4;
    FileSearch_Init(config);
    FileSearch_SetScanPath(directory);
    FileSearch_SetFileTag(tag);
    FileSearch_Scan();

    bool caught = false;
    FileSearch_Init(SearchConfig{});  // no callback: breaks the host's side of the contract
    FileSearch_SetScanPath(directory);
    try {
        FileSearch_Scan();
    } catch (const boost::bad_function_call&) {
        caught = true;
    }
    std::remove(file.c_str());
    rmdir(directory);
    std::printf("delivered %d, empty callback %s\n", delivered, caught ? "caught" : "not caught");
    return delivered == 1 && caught ? 0 : 1;
}
