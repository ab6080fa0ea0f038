// A C++ host built with clang and libc++ that uses the library built with
// g++ and libstdc++ through the header-only C++ layer (ferrow.hpp): lambdas,
// exceptions and standard strings stay on the host's side of the C
// interface. It walks a tree it made with a pruning filter, pulls it, and
// sees its own exception and a root's failure come out of the run. Exits 0
// when all holds.
#include <sys/stat.h>

#include <cstdio>
#include <ferrow/ferrow.hpp>
#include <fstream>
#include <set>
#include <string>

namespace {

int failures = 0;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "libcxx_wrapper_host: failed: %s\n", what);
        ++failures;
    }
}

struct Stop {};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: libcxx_wrapper_host EMPTY-DIRECTORY\n");
        return 2;
    }
    const std::string root = argv[1];
    std::set<std::string> kept;
    for (const char* directory : {"/x", "/x/skip", "/y"}) mkdir((root + directory).c_str(), 0755);
    for (int index = 0; index < 30; ++index) {
        const char* folder = index % 3 == 0 ? "/x/skip/" : index % 3 == 1 ? "/x/" : "/y/";
        const std::string path = root + folder + "file" + std::to_string(index);
        std::ofstream(path) << "libc++";
        if (index % 3 != 0) kept.insert(path);
    }

    try {
        const ferrow::Options options =
            ferrow::Options().root(root).workers(8).directoryFilter([](const ferrow::Directory& directory) {
                return directory.name() == "skip" ? ferrow::Descent::prune : ferrow::Descent::descend;
            });
        std::set<std::string> seen;
        ferrow::Search search;
        check(search.run(options, [&](const ferrow::Entry& entry) { seen.emplace(entry.path()); }) ==
                  ferrow::Ending::finished,
              "a run ends well");
        check(seen == kept, "a run sees every file but the pruned ones");

        seen.clear();
        for (const ferrow::Entry& entry : ferrow::Pull(options)) seen.emplace(entry.path());
        check(seen == kept, "a pull sees every file but the pruned ones");

        bool caught = false;
        try {
            search.run(options, [](const ferrow::Entry&) { throw Stop(); });
        } catch (const Stop&) {
            caught = true;
        }
        check(caught, "the host's exception comes out of the run");

        int code = FERROW_OK;
        try {
            search.run(ferrow::Options().root(root + "/missing"), [](const ferrow::Entry&) {});
        } catch (const ferrow::Error& error) {
            code = error.code();
        }
        check(code == FERROW_ENOTFOUND, "a missing root is ferrow::Error with FERROW_ENOTFOUND");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "libcxx_wrapper_host: %s\n", error.what());
        return 1;
    }
    if (failures == 0) std::printf("libcxx_wrapper_host: ok\n");
    return failures == 0 ? 0 : 1;
}
