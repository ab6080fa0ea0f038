// ferrow: a multi-threaded directory tree search.
//
// A host drives one process-wide search through six functions:
//
//   FileSearch_Init(config);          // callbacks and worker count
//   FileSearch_SetScanPath(root);     // the directory to search
//   FileSearch_SetFileTag(tag);       // the match criteria
//   FileSearch_Scan();                // blocks until the tree is listed
//
// While FileSearch_Scan runs, any other thread of the host may call
// FileSearch_Abort and FileSearch_GetCurrentSearchPath. Every matching file
// reaches the host through the callbacks of SearchConfig, which run on the
// library's worker threads, one at a time.
//
// The records below are part of the binary interface: the host is built
// against exactly these definitions of them, of std::string and of
// boost::function.
#ifndef FERROW_FERROW_H
#define FERROW_FERROW_H

#include <boost/function.hpp>
#include <cstdint>
#include <string>

#if defined(_WIN32)
#if defined(FERROW_BUILDING_LIBRARY)
#define FERROW_EXPORT __declspec(dllexport)
#elif defined(FERROW_STATIC)
#define FERROW_EXPORT
#else
#define FERROW_EXPORT __declspec(dllimport)
#endif
#else
#define FERROW_EXPORT __attribute__((visibility("default")))
#endif

// One listed file, as handed to the host. Owns its strings; a copy shares
// nothing with the original, and the found-file callback's record is the
// host's to keep.
struct FoundFile {
    std::string fullPath;       // folder followed directly by name
    std::string name;           // bare name, every byte as the listing gave it
    std::string folder;         // directory path plus separator; empty for an empty root
    std::int64_t size = 0;      // bytes
    std::string creationTime;   // "YYYY-MM-DD HH:MM:SS" UTC, empty when unknown
    std::string lastWriteTime;  // "YYYY-MM-DD HH:MM:SS" UTC, empty when unknown
    int preFilterResult = 0;    // 0 as built; the pre-filter's result once it has run
};

// Configuration of the next search, passed by value to FileSearch_Init.
//
// Both callbacks run on the library's worker threads, never on the thread in
// FileSearch_Scan, and one delivery at a time. They may call FileSearch_Abort
// and FileSearch_GetCurrentSearchPath; the configuring calls and
// FileSearch_Scan are ignored while a search runs. An exception thrown by
// either callback stops the search and is rethrown by FileSearch_Scan.
struct SearchConfig {
    // Called once for every delivered file; required whenever a search can
    // deliver a file.
    boost::function<void(FoundFile)> foundFileCallback;
    // Optional. Sees the record before delivery; returning 0 drops the file,
    // any other value is stored in preFilterResult and lets it through.
    boost::function<int(FoundFile&)> preFilter;
    // Worker threads to start; clamped to 1..16.
    int workerCount = 16;
};

// The match criteria. A default-made tag matches nothing (active is false).
struct FileTag {
    // Timestamp texts (see FoundFile) compared as strings; both bounds
    // exclusive. A bound of just "YYYY-MM-DD" sorts before every time of
    // that day.
    // mode: 0 = between limit and upperLimit, > 0 = after limit,
    // < 0 = before limit. Both bounds empty passes every file.
    struct DateRange {
        std::int32_t mode = 0;
        std::string limit;
        std::string upperLimit;
        bool enabled = false;
    };
    // Sizes in bytes; both bounds inclusive. The bounds are 32-bit, so a
    // file of 4 GiB or more is above every bound.
    // mode: 0 = limit..upperLimit, > 0 = at least limit, < 0 = at most limit.
    struct SizeRange {
        std::int32_t mode = 0;
        std::uint32_t limit = 0;
        std::uint32_t upperLimit = 4294967295u;
        bool enabled = false;
    };

    // Space-separated tags: ".ext" (name ends with it), "#text" (name begins
    // with text), "@text" (name contains text); ASCII case is ignored.
    std::string nameTags;
    bool nameTagsEnabled = false;
    DateRange lastWriteRange;
    DateRange creationRange;
    SizeRange sizeRange;
    bool active = false;  // master switch: false matches no file at all
};

extern "C" {

// Sets callbacks and worker count for the next search and arms it. Call it
// before every FileSearch_Scan: after a search that ran to its end, a scan
// without a new FileSearch_Init does nothing. Ignored while a search runs.
// Call the configuring functions from one thread, before FileSearch_Scan.
FERROW_EXPORT void FileSearch_Init(SearchConfig config);

// Replaces the directories still to be searched with `root`, unchanged. An
// empty root searches the current directory with relative paths. The root
// is not checked: one that cannot be listed gives a search that delivers
// nothing. Ignored while a search runs.
FERROW_EXPORT void FileSearch_SetScanPath(const std::string& root);

// Replaces the whole match criteria; nothing is merged or validated. The tag
// stays in force for every later search. Ignored while a search runs.
FERROW_EXPORT void FileSearch_SetFileTag(const FileTag& tag);

// Runs the search on the calling thread's behalf and returns when the tree
// has been listed or the search was aborted. An exception thrown by a host
// callback, or raised by the library's own work (std::bad_alloc) on a worker
// or on this thread, stops the search and is rethrown here once every worker
// has ended. A second call while a search runs returns at once. Call it from a
// host thread, never from inside a callback. Nothing tells whether the root
// could be listed or whether the search was aborted.
FERROW_EXPORT void FileSearch_Scan();

// Asks every worker of the running search to stop after the entry it is
// handling; returns at once, and a delivery under way still reaches the
// host. No effect when no search runs, so a call made before FileSearch_Scan
// has started is lost. Safe from any thread, including from inside a
// callback.
FERROW_EXPORT void FileSearch_Abort();

// Replaces `path` with the directory a worker took most recently; empty
// outside a search. Safe from any thread at any time.
FERROW_EXPORT void FileSearch_GetCurrentSearchPath(std::string& path);

}  // extern "C"

#endif  // FERROW_FERROW_H
