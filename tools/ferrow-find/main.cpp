// ferrow-find: prints the full path of every file under ROOT (default: the
// current directory, with relative paths).
#include <cstdio>
#include <string>

#include <ferrow/ferrow.h>

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : "";
    SearchConfig config;
    config.foundFileCallback = [](FoundFile file) {
        std::fwrite(file.fullPath.data(), 1, file.fullPath.size(), stdout);
        std::fputc('\n', stdout);
    };
    FileTag everyFile;
    everyFile.active = true;
    FileSearch_Init(config);
    FileSearch_SetScanPath(root);
    FileSearch_SetFileTag(everyFile);
    FileSearch_Scan();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
