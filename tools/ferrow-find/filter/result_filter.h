// The tests on a delivered entry that the library's tag cannot make: depth
// bounds, the tool's name criteria and excludes, an unknown tested time and
// size bounds beyond 32 bits; and the directory filter that prunes by depth
// and by exclude. Built once before the search from the command line; every
// member is const, so the filter may be called from several workers at once.
//
// Names are tested as the library's tags test them: where an entry comes by
// its 8.3 short name (Windows, a name the code page cannot hold), by its real
// name (system/host_system.h, realNameOf).
#ifndef FERROW_FIND_FILTER_RESULT_FILTER_H
#define FERROW_FIND_FILTER_RESULT_FILTER_H

#include <ferrow/search_options.h>

#include "cli/command_line.h"
#include "filter/file_tag_builder.h"
#include "filter/name_filter.h"
#include "system/host_system.h"

namespace ferrow_find {

class ResultFilter {
public:
    // `options` and `names` must outlive the filter.
    ResultFilter(const Options& options, const NameFilter& names)
        : options_(options),
          names_(names),
          testsNames_(names.testsNames()),
          testsExcludes_(!options.excludes.empty()),
          testsTimes_(!options.modifiedAfter.empty() || !options.modifiedBefore.empty() ||
                      !options.createdAfter.empty() || !options.createdBefore.empty()),
          testsLargeSizes_(sizeBeyondTag(options)),
          minDepth_(options.minDepth),
          maxDepth_(options.maxDepth ? *options.maxDepth : -1) {}

    // Whether a delivered entry is a result. Each test is skipped behind a
    // flag when its option is not given, since this runs for every delivery.
    bool accepts(const FoundFile& file, const EntryInfo& info) const {
        if (info.depth < minDepth_ || (maxDepth_ >= 0 && info.depth > maxDepth_)) return false;
        if (testsNames_ || testsExcludes_) {
            std::string realName;
            const std::string& name = realNameOf(file.fullPath, file.name, realName) ? realName : file.name;
            if (testsNames_ && !names_.accepts(name)) return false;
            if (testsExcludes_ && names_.excludes(name)) return false;
        }
        if (testsTimes_ && lacksTestedTime(options_, file)) return false;
        if (testsLargeSizes_ && !matchesLargeSizeBounds(options_, file)) return false;
        return true;
    }

    // Whether the search must ask before it descends (-d or -E given).
    bool prunes() const { return maxDepth_ >= 0 || testsExcludes_; }

    // Whether the subdirectory at `path` (1 below the root) named `name` is
    // descended: not below --max-depth, and not excluded.
    bool descends(const std::string& path, const std::string& name, int depth) const {
        if (maxDepth_ >= 0 && depth >= maxDepth_) return false;
        if (!testsExcludes_) return true;
        std::string realName;
        return !names_.excludes(realNameOf(path, name, realName) ? realName : name);
    }

private:
    const Options& options_;
    const NameFilter& names_;
    const bool testsNames_, testsExcludes_, testsTimes_, testsLargeSizes_;
    const int minDepth_, maxDepth_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_FILTER_RESULT_FILTER_H
