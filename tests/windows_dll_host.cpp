// A Windows host linked against ferrow.dll through its import library, as a
// real one is. The DLL and this program each carry their own copy of the
// compiler's runtime, so this checks that what crosses the boundary still
// works: strings and callbacks in the records, the library's exception
// reaching the host's catch, and the host's own exception coming back
// through FileSearch_Scan.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <ferrow/ferrow.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

int main() {
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length >= sizeof base) return 2;
    const std::string directory =
        std::string(base, length) + "ferrow-dll-host-" + std::to_string(GetCurrentProcessId());
    const std::string file = directory + "\\found.txt";
    if (!CreateDirectoryA(directory.c_str(), nullptr)) return 2;
    const HANDLE created = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (created == INVALID_HANDLE_VALUE) return 2;
    CloseHandle(created);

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

    bool libraryExceptionCaught = false;
    FileSearch_Init(SearchConfig{});  // no callback: breaks the host's side of the contract
    FileSearch_SetScanPath(directory);
    try {
        FileSearch_Scan();
    } catch (const boost::bad_function_call&) {
        libraryExceptionCaught = true;
    }

    bool hostExceptionCaught = false;
    SearchConfig throwing;
    throwing.foundFileCallback = [](FoundFile) { throw std::runtime_error("thrown by the host"); };
    FileSearch_Init(throwing);
    FileSearch_SetScanPath(directory);
    try {
        FileSearch_Scan();
    } catch (const std::runtime_error& failure) {
        hostExceptionCaught = std::string(failure.what()) == "thrown by the host";
    }

    DeleteFileA(file.c_str());
    RemoveDirectoryA(directory.c_str());
    std::printf("delivered %d, library's exception %s, host's exception %s\n", delivered,
                libraryExceptionCaught ? "caught" : "lost", hostExceptionCaught ? "caught" : "lost");
    return delivered == 1 && libraryExceptionCaught && hostExceptionCaught ? 0 : 1;
}
