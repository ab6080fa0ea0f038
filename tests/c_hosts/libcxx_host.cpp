// A C++ host built with clang and libc++ against the library built with g++
// and libstdc++: it can use only the C interface, since no standard type of
// one library means the same to the other. Two searches run at once on
// threads of its own, each over a tree it made; it checks the paths, a stop
// after N entries and a pruned directory. Exits 0 when all holds.
#include <ferrow/ferrow_c.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> failures{0};

void check(bool condition, const std::string& what) {
    if (!condition) {
        std::fprintf(stderr, "libcxx_host: failed: %s\n", what.c_str());
        ++failures;
    }
}

// The files made below `root`, as the search writes their paths.
std::set<std::string> makeTree(const std::string& root, int files) {
    std::set<std::string> made;
    for (const char* directory : {"/x", "/x/skip", "/y"}) mkdir((root + directory).c_str(), 0755);
    for (int index = 0; index < files; ++index) {
        const std::string path = root +
                                 (index % 3 == 0   ? "/x/skip/"
                                  : index % 3 == 1 ? "/x/"
                                                   : "/y/") +
                                 "file" + std::to_string(index);
        std::ofstream(path) << "libc++";
        made.insert(path);
    }
    return made;
}

// The host's own callbacks, as std::function of libc++, behind the C ones.
struct Host {
    std::function<int(const ferrow_entry&)> onEntry;
    std::function<int(const ferrow_directory&)> onDirectory;
};

int entryTrampoline(void* user, const ferrow_entry* entry) { return static_cast<Host*>(user)->onEntry(*entry); }
int directoryTrampoline(void* user, const ferrow_directory* directory) {
    return static_cast<Host*>(user)->onDirectory(*directory);
}

void searchTree(const std::string& root, int files) {
    const std::set<std::string> made = makeTree(root, files);
    ferrow_search* search = nullptr;
    check(ferrow_search_new(&search) == FERROW_OK, "ferrow_search_new");
    ferrow_options options;
    ferrow_options_init(&options, FERROW_OPTIONS_VERSION);
    options.workers = 8;
    check(ferrow_search_set_options(search, &options) == FERROW_OK, "options");
    check(ferrow_search_add_root(search, root.data(), static_cast<std::int64_t>(root.size())) == FERROW_OK, "root");

    std::set<std::string> seen;
    int stopAfter = 0;
    Host host;
    host.onEntry = [&](const ferrow_entry& entry) {
        seen.insert(std::string(entry.path, static_cast<std::size_t>(entry.path_length)));
        return stopAfter != 0 && static_cast<int>(seen.size()) == stopAfter;
    };
    ferrow_search_set_entry_callback(search, entryTrampoline, &host);
    check(ferrow_search_run(search) == FERROW_OK, "a run ends well");
    check(seen == made, "every file made is seen, once: " + root);

    seen.clear();
    stopAfter = 5;
    check(ferrow_search_run(search) == FERROW_ESTOPPED, "a stop ends the run");
    check(seen.size() == 5, "a stop after 5 delivers 5");

    seen.clear();
    stopAfter = 0;
    host.onDirectory = [](const ferrow_directory& directory) {
        return std::string(directory.name, static_cast<std::size_t>(directory.name_length)) == "skip" ? FERROW_PRUNE
                                                                                                      : FERROW_DESCEND;
    };
    ferrow_search_set_directory_filter(search, directoryTrampoline, &host);
    check(ferrow_search_run(search) == FERROW_OK, "a pruned run ends well");
    std::set<std::string> kept;
    for (const std::string& path : made)
        if (path.find("/skip/") == std::string::npos) kept.insert(path);
    check(seen == kept, "a pruned run skips the directory");
    check(ferrow_search_free(search) == FERROW_OK, "ferrow_search_free");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: libcxx_host EMPTY-DIRECTORY\n");
        return 2;
    }
    const std::string scratch = argv[1];
    mkdir((scratch + "/one").c_str(), 0755);
    mkdir((scratch + "/two").c_str(), 0755);
    std::thread first(searchTree, scratch + "/one", 60);
    std::thread second(searchTree, scratch + "/two", 90);
    first.join();
    second.join();
    if (failures == 0) std::printf("libcxx_host: ok\n");
    return failures == 0 ? 0 : 1;
}
