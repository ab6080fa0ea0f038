// ignore_and_follow: the disk space the files under ROOT take that a
// repository would keep, following links, each hard-linked file counted
// once. It shows the options of 0.3: ignore files read where the search lists
// (with .gitignore only inside a git work tree), links followed with loops
// told apart, entry details asked for by a mask, and the entry view, which
// copies nothing for a host that keeps nothing.
//
//   ignore_and_follow ~/src/project
#include <ferrow/search_options.h>

#include <cstdio>
#include <set>
#include <utility>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    SearchConfig config;  // no foundFileCallback: the view delivers
    FileTag tag;
    tag.active = true;
    FileSearch_Init(config);
    FileSearch_SetScanPath(argv[1]);
    FileSearch_SetFileTag(tag);
    FileSearch_SetIgnoreFiles(".gitignore .ignore");
    FileSearch_SetGitIgnoreOnlyInWorkTree(true);
    FileSearch_AddIgnoreRules(".git/\n");  // as a command line might add
    FileSearch_SetFollowLinks(true);
    FileSearch_SetEntryDetails(kEntryIdentity | kEntryLinkCount | kEntryAllocated);

    // The view callback runs one call at a time: plain variables do.
    unsigned long long files = 0, bytes = 0;
    std::set<std::pair<std::uint64_t, std::uint64_t>> linkedSeen;
    FileSearch_SetEntryViewCallback(
        [&](const EntryView& view) {
            const EntryInfo& info = view.info;
            if (info.linkCount > 1 && !linkedSeen.insert({info.device, info.inode}).second) return;
            ++files;
            bytes += info.allocatedSize;
        },
        false);
    int failures = 0;
    FileSearch_SetErrorCallback([&failures](const SearchError& error) {
        std::fprintf(stderr, "%s: %s\n", error.path.c_str(), error.message.c_str());
        if (error.failure != SearchFailure::directoryLoop) ++failures;
    });
    FileSearch_Scan();
    std::printf("%llu files, %llu bytes on disk\n", files, bytes);
    return failures ? 1 : 0;
}
