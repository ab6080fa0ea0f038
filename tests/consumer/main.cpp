// A host built outside the repository against the installed header and
// shared library. It goes through every exported function and prints what it
// sees, sorted, so that a script can compare the output:
//
//   consumer ROOT
//
// 1. every ".txt" or "read..." file of at most 100 bytes, as
//    "<path below ROOT> <size> <pre-filter result>";
// 2. "rethrown: <message>" for an exception thrown by the callback, which
//    must cross the library and come out of FileSearch_Scan;
// 3. "current path: '<path>'" after the search, which must be empty.
#include <ferrow/ferrow.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::string rootPrefix = root.back() == '/' ? root : root + '/';

    std::vector<std::string> lines;
    SearchConfig config;
    config.preFilter = [](FoundFile& file) { return static_cast<int>(file.name.size()); };
    config.foundFileCallback = [&](FoundFile file) {
        lines.push_back(file.fullPath.substr(rootPrefix.size()) + ' ' + std::to_string(file.size) + ' ' +
                        std::to_string(file.preFilterResult));
    };
    config.workerCount = 2;

    FileTag tag;
    tag.active = true;
    tag.nameTags = ".txt #read";
    tag.nameTagsEnabled = true;
    tag.sizeRange.enabled = true;
    tag.sizeRange.mode = -1;  // at most limit
    tag.sizeRange.limit = 100;

    FileSearch_Abort();  // no search runs: no effect
    FileSearch_Init(config);
    FileSearch_SetScanPath(root);
    FileSearch_SetFileTag(tag);
    FileSearch_Scan();
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());

    SearchConfig throwing;
    throwing.foundFileCallback = [](FoundFile) { throw std::runtime_error("stop"); };
    FileSearch_Init(throwing);
    FileSearch_SetScanPath(root);
    try {
        FileSearch_Scan();
        std::printf("nothing rethrown\n");
    } catch (const std::runtime_error& error) {
        std::printf("rethrown: %s\n", error.what());
    }

    std::string current = "stale";
    FileSearch_GetCurrentSearchPath(current);
    std::printf("current path: '%s'\n", current.c_str());
    return 0;
}
