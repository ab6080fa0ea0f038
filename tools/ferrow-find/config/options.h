// What the user asked ferrow-find for, as one plain record: cli/ fills it
// from the command line, and the filters, the output, the commands and the
// delivery of results read it. It knows nothing of how it was parsed. Made
// once before the search and only read during it, so any thread may read it.
#ifndef FERROW_FIND_CONFIG_OPTIONS_H
#define FERROW_FIND_CONFIG_OPTIONS_H

#include <ferrow/search_options.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/output/color_mode.h"

namespace ferrow_find {

// --color, as both tools take it.
using ferrow_tools::ColorMode;

enum class OutputForm { paths, longListing, nulTerminated, jsonLines, count, formatted };
enum class CommandMode { none, eachResult, batch };
// -g and --regex: smart (a pattern with an upper-case letter matches case
// exactly, any other ignores it), or as -s and -i say, the last one given.
enum class CaseRule { smart, sensitive, insensitive };
enum class SortKey { none, name, path, size, time };

// --owner [!]USER[:[!]GROUP]: each side optional, as IDs resolved once.
struct OwnerTest {
    std::optional<std::uint32_t> user, group;
    bool userNegated = false, groupNegated = false;
};

// --perm in find's three forms: MODE (exactly these permission bits), -MODE
// (at least all of them), /MODE (any of them; /000 matches every entry).
struct PermissionTest {
    enum class Form { exact, all, any } form = Form::exact;
    std::uint32_t bits = 0;  // of 07777
};

struct Options {
    // Searched in turn; empty: the current directory, with relative paths.
    std::vector<std::string> roots;

    // Name tags as the library's list: every --tags list and every tag made by
    // -e, --prefix and --contains, joined by spaces. Empty: no name test.
    std::string nameTags;
    std::vector<std::string> globs;    // -g: any one may match
    std::vector<std::string> regexes;  // --regex: any one may match
    CaseRule caseRule = CaseRule::smart;
    bool fullPath = false;  // -p: -g and --regex test the path below the ROOT

    EntryKindMask kinds = 0;  // 0: the library's default (every kind but directories)
    std::vector<std::string> excludes;
    std::optional<int> maxDepth;
    int minDepth = 0;
    bool hidden = false;
    bool oneFileSystem = false;
    bool followLinks = false;
    // Ignore files: .gitignore inside a git work tree, .ignore everywhere,
    // and git's excludes, unless -I or --no-ignore-vcs.
    bool noIgnore = false;
    bool noIgnoreVcs = false;
    std::vector<std::string> ignoreFiles;  // --ignore-file FILE, read whatever -I says

    // -t e and -t x narrow the kinds given (alone, -t e means files and
    // directories, -t x files).
    bool emptyOnly = false;
    bool executableOnly = false;
    std::optional<OwnerTest> owner;
    std::optional<PermissionTest> permission;

    // Full timestamp texts; empty when no option set them.
    std::string modifiedAfter;
    std::string modifiedBefore;
    std::string createdAfter;
    std::string createdBefore;

    std::optional<std::uint64_t> minSize;
    std::optional<std::uint64_t> maxSize;

    std::optional<std::uint64_t> maxResults;
    int workers = 0;  // 0: one per processor, at most 16
    OutputForm outputForm = OutputForm::paths;
    ColorMode color = ColorMode::automatic;
    std::string format;  // --format TEMPLATE, with OutputForm::formatted
    bool human = false;  // --human: sizes as 1.5K, 12M
    SortKey sortKey = SortKey::none;
    bool reverse = false;
    bool quiet = false;
    bool noErrors = false;

    CommandMode commandMode = CommandMode::none;
    std::vector<std::string> command;  // -x or -X: the program and its arguments
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_CONFIG_OPTIONS_H
