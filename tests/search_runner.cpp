/*
 * Drives a whole search for the tests and returns what was delivered as plain values. searchTree
 * sets a tag and hands over to searchTreeWithCurrentTag, which collects records from the plain
 * file callback. searchWithOptions applies the caller's options, collects entries and errors
 * through the option callbacks, and resets the options as it leaves. The settings belong to the
 * library and not to a call, so these searches must run one after another.
 */
#include "search_runner.h"

#include <memory>
#include <mutex>

namespace ferrow::testing {

FileTag everyFileTag() {
    FileTag tag;
    tag.active = true;
    return tag;
}

std::vector<FoundFile> searchTree(const std::string& root, int workers, const FileTag& tag,
                                  boost::function<int(FoundFile&)> preFilter) {
    FileSearch_SetFileTag(tag);
    return searchTreeWithCurrentTag(root, workers, preFilter);
}

std::vector<FoundFile> searchTreeWithCurrentTag(const std::string& root, int workers,
                                                boost::function<int(FoundFile&)> preFilter) {
    // The library promises one delivery at a time; the mutex keeps a broken
    // promise from corrupting the vector, so the test fails cleanly instead.
    auto found = std::make_shared<std::vector<FoundFile>>();
    auto lock = std::make_shared<std::mutex>();
    SearchConfig config;
    config.foundFileCallback = [found, lock](FoundFile file) {
        std::lock_guard<std::mutex> guard(*lock);
        found->push_back(std::move(file));
    };
    config.preFilter = preFilter;
    config.workerCount = workers;
    FileSearch_Init(config);
    FileSearch_SetScanPath(root);
    FileSearch_Scan();
    // Returns a copy, because the callback shares ownership of the vector and may outlive this
    // call.
    return *found;
}

std::multiset<std::string> fullPaths(const std::vector<FoundFile>& found) {
    std::multiset<std::string> paths;
    for (const FoundFile& file : found) paths.insert(file.fullPath);
    return paths;
}

std::vector<std::string> duplicatePaths(const std::vector<FoundFile>& found) {
    const std::multiset<std::string> paths = fullPaths(found);
    std::vector<std::string> duplicates;
    // upper_bound jumps past all copies of a path, so each duplicate is listed once: {a, a, b}
    // visits a, then b, and yields {a}.
    for (auto it = paths.begin(); it != paths.end(); it = paths.upper_bound(*it))
        if (paths.count(*it) > 1) duplicates.push_back(*it);
    return duplicates;
}

std::set<std::string> OptionsSearch::paths() const {
    std::set<std::string> paths;
    for (const Delivery& delivery : deliveries) paths.insert(delivery.record.fullPath);
    return paths;
}

std::map<std::string, EntryKind> OptionsSearch::kinds() const {
    std::map<std::string, EntryKind> kinds;
    for (const Delivery& delivery : deliveries) kinds[delivery.record.fullPath] = delivery.info.kind;
    return kinds;
}

namespace {

// Restores every option's default when a case ends, however it ends.
struct ResetOptionsAfterwards {
    ~ResetOptionsAfterwards() { FileSearch_ResetOptions(); }
};

}  // namespace

OptionsSearch searchWithOptions(const std::string& root, int workers, const std::function<void()>& configure,
                                const FileTag& tag) {
    // Declared before `configure` runs, so the options are reset even if that call or the scan
    // throws.
    const ResetOptionsAfterwards reset;
    auto result = std::make_shared<OptionsSearch>();
    auto lock = std::make_shared<std::mutex>();
    configure();
    // Installed after `configure`, so these collecting callbacks are the ones in force. Both share
    // one mutex because they write to the same result.
    FileSearch_SetFoundEntryCallback([result, lock](FoundFile file, const EntryInfo& info) {
        std::lock_guard<std::mutex> guard(*lock);
        result->deliveries.push_back({std::move(file), info});
    });
    FileSearch_SetErrorCallback([result, lock](const SearchError& error) {
        std::lock_guard<std::mutex> guard(*lock);
        result->errors.push_back(error);
    });
    SearchConfig config;
    config.workerCount = workers;
    FileSearch_Init(config);
    FileSearch_SetScanPath(root);
    FileSearch_SetFileTag(tag);
    FileSearch_Scan();
    return *result;
}

}  // namespace ferrow::testing
