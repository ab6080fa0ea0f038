#include <ferrow/search_options.h>

#include <cstdio>

// prune_and_kinds: lists the directories and links below argv[1], leaves out
// build trees and version-control folders, and reports what it could not read.
int main(int argc, char** argv) {
    SearchConfig config;  // foundFileCallback stays empty: the entry callback delivers
    FileTag tag;
    tag.active = true;
    FileSearch_Init(config);
    FileSearch_SetScanPath(argc > 1 ? argv[1] : ".");
    FileSearch_SetFileTag(tag);
    FileSearch_SetEntryKinds(entryKindBit(EntryKind::directory) | entryKindBit(EntryKind::symbolicLink));
    FileSearch_SetShowHidden(true);
    FileSearch_SetDirectoryFilter([](const std::string&, const std::string& name, int depth) {
        return name != "build" && name != ".git" && depth <= 8;  // runs on several workers at once
    });
    FileSearch_SetFoundEntryCallback([](FoundFile file, const EntryInfo& info) {
        std::printf("%c %s\n", info.kind == EntryKind::directory ? 'd' : 'l', file.fullPath.c_str());
    });
    int failures = 0;
    FileSearch_SetErrorCallback([&failures](const SearchError& error) {
        std::fprintf(stderr, "%s: %s\n", error.path.c_str(), error.message.c_str());
        ++failures;
    });
    FileSearch_Scan();
    return failures ? 1 : 0;
}
