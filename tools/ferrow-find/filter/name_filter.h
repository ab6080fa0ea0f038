// The name criteria the tool tests itself (-g, --regex, -E) and the rules
// that hold for every name criterion: a name made only of whitespace matches
// none, since the library's tags pass it (they test the name trimmed of
// whitespace, and nothing is left). Built once before the search; every
// const member may be called from several threads at once.
#ifndef FERROW_FIND_FILTER_NAME_FILTER_H
#define FERROW_FIND_FILTER_NAME_FILTER_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/name_encoding.h"
#include "config/options.h"

namespace ferrow_find {

// Whether -g or --regex `pattern` ignores case under `rule`: smart case
// ignores it unless the pattern holds an upper-case letter.
bool patternIgnoresCase(CaseRule rule, const std::string& pattern, bool regular);

class NameFilter {
public:
    NameFilter();
    ~NameFilter();
    NameFilter(const NameFilter&) = delete;
    NameFilter& operator=(const NameFilter&) = delete;

    // Takes the name criteria of `options`; false, with `error` set, when a
    // pattern cannot be used (a regular expression that does not compile, or
    // any one where the build has no regular expressions).
    bool build(const Options& options, std::string& error);

    // True when some name criterion is given, so the tool must test names.
    bool testsNames() const { return testsNames_; }

    // Every name criterion but the library's tags: the blank-name rule, the
    // globs and the regular expressions. With -p the globs and the regular
    // expressions test `pathBelowRoot` (components separated by '/')
    // instead of the name.
    bool accepts(std::string_view name, std::string_view pathBelowRoot = {}) const;

    // Whether the globs and regular expressions test the path (-p).
    bool testsPaths() const { return fullPath_; }

    // Whether -E excludes the entry `name` at `pathBelowRoot` (components
    // separated by '/'), a directory when `isDirectory` (a directory is then
    // not descended). The path is read only when excludesByPath().
    bool excludes(std::string_view name, std::string_view pathBelowRoot = {}, bool isDirectory = false) const;
    // Whether an -E pattern holds a '/' before its end, anchored to the ROOT
    // as a .gitignore line is.
    bool excludesByPath() const { return excludesByPath_; }

    // Name tags that every name the globs or regular expressions accept also
    // passes, so the library can refuse other names before reading their
    // details; empty when there are none to give (or tags are already given).
    std::string tagHints() const { return tagHints_; }

private:
    struct Expressions;

    struct Glob {
        std::string pattern;
        bool ignoreCase;  // by the case rule of the command line
    };

    bool testsNames_ = false;
    bool fullPath_ = false;
    ferrow_tools::NameEncoding encoding_;  // the host's, as its names come
    std::vector<Glob> globs_;
    // -E as .gitignore lines read them: a pattern that ends in '/' matches
    // directories only; one with another '/' matches the path below the ROOT
    // (without its leading '/').
    struct Exclude {
        std::string pattern;
        bool byPath;
        bool directoriesOnly;
    };
    std::vector<Exclude> excludes_;
    bool excludesByPath_ = false;
    std::unique_ptr<Expressions> expressions_;
    std::string tagHints_;
};

// The last `depth` components of `fullPath` (an entry's path below its
// ROOT, whatever form the ROOT took), joined by '/'; on Windows '\\' and
// '/' both separate the components.
std::string pathBelowRoot(const std::string& fullPath, int depth);

// True when `name` is empty or made only of whitespace (space, \t to \r).
bool isBlankName(std::string_view name);

// The tag that every name beginning with `prefix`, or failing that ending with
// `suffix`, passes in the library ("#core", ".txt", "@log"); empty when
// neither can make one (a tag cannot hold whitespace).
std::string tagForLiterals(const std::string& prefix, const std::string& suffix);

// The literal text every match of regular expression `pattern` begins with
// ("^core" gives "core") or ends with ("\.txt$" gives ".txt"); empty when it
// has none that is certain.
void regexLiterals(const std::string& pattern, std::string& prefix, std::string& suffix);

}  // namespace ferrow_find

#endif  // FERROW_FIND_FILTER_NAME_FILTER_H
