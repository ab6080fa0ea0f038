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

#include "common/system/file_queries.h"
#include "common/system/host_system.h"
#include "config/options.h"
#include "filter/file_tag_builder.h"
#include "filter/name_filter.h"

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
          testsEntries_(options.emptyOnly || options.executableOnly || options.owner || options.permission),
          minDepth_(options.minDepth),
          maxDepth_(options.maxDepth ? *options.maxDepth : -1) {}

    // The entry details the tests need from the library (kEntry... bits).
    static EntryDetailMask neededDetails(const Options& options) {
        EntryDetailMask details = 0;
        if (options.executableOnly || options.permission) details |= kEntryMode;
        if (options.owner) details |= kEntryOwner;
        return details;
    }

    // Whether a delivered entry is a result. Each test is skipped behind a
    // flag when its option is not given, since this runs for every delivery.
    bool accepts(const FoundFile& file, const EntryInfo& info) const {
        if (info.depth < minDepth_ || (maxDepth_ >= 0 && info.depth > maxDepth_)) return false;
        if (testsNames_ || testsExcludes_) {
            std::string realName;
            const std::string& name =
                ferrow_tools::realNameOf(file.fullPath, file.name, realName) ? realName : file.name;
            if (testsNames_ &&
                !names_.accepts(name, names_.testsPaths() ? pathBelowRoot(file.fullPath, info.depth) : std::string()))
                return false;
            if (testsExcludes_ &&
                names_.excludes(name,
                                names_.excludesByPath() ? pathBelowRoot(file.fullPath, info.depth) : std::string(),
                                info.kind == EntryKind::directory))
                return false;
        }
        if (testsTimes_ && lacksTestedTime(options_, file)) return false;
        if (testsLargeSizes_ && !matchesLargeSizeBounds(options_, file)) return false;
        if (testsEntries_ && !passesEntryTests(file, info)) return false;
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
        return !names_.excludes(ferrow_tools::realNameOf(path, name, realName) ? realName : name,
                                names_.excludesByPath() ? pathBelowRoot(path, depth) : std::string(), true);
    }

private:
    // -t e, -t x, --owner and --perm. An entry whose mode or owner the
    // platform does not give fails the test that needs it.
    bool passesEntryTests(const FoundFile& file, const EntryInfo& info) const {
        const bool knowsMode = (info.details & kEntryMode) != 0;
        if (options_.executableOnly && (!knowsMode || (info.mode & 0111) == 0)) return false;
        if (options_.permission && (!knowsMode || !permissionMatches(*options_.permission, info.mode))) return false;
        if (options_.owner && ((info.details & kEntryOwner) == 0 || !ownerMatches(*options_.owner, info))) return false;
        // Last, as a directory costs a system call. The library delivers a
        // directory before it lists it, and delivers only what the command
        // line asks for (no dot names without -H, nothing below -d), so
        // waiting for its entries cannot tell whether it has any; opening it
        // reads at most one entry.
        if (options_.emptyOnly) {
            if (info.kind == EntryKind::regularFile) return file.size == 0;
            return info.kind == EntryKind::directory && ferrow_tools::directoryIsEmpty(file.fullPath);
        }
        return true;
    }

    static bool permissionMatches(const PermissionTest& test, std::uint32_t mode) {
        const std::uint32_t bits = mode & 07777;
        switch (test.form) {
            case PermissionTest::Form::exact:
                return bits == test.bits;
            case PermissionTest::Form::all:
                return (bits & test.bits) == test.bits;
            case PermissionTest::Form::any:
                return test.bits == 0 || (bits & test.bits) != 0;
        }
        return false;
    }

    static bool ownerMatches(const OwnerTest& test, const EntryInfo& info) {
        if (test.user && (info.ownerId == *test.user) == test.userNegated) return false;
        if (test.group && (info.groupId == *test.group) == test.groupNegated) return false;
        return true;
    }

    const Options& options_;
    const NameFilter& names_;
    const bool testsNames_, testsExcludes_, testsTimes_, testsLargeSizes_, testsEntries_;
    const int minDepth_, maxDepth_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_FILTER_RESULT_FILTER_H
