// Ignore rules as .gitignore files write them: the rule list of one file (or
// of one list the host gives), the chain of lists in force for a directory,
// and the one question a worker asks per entry. Includes nothing of the
// other layers; a worker that wires it in keeps a chain with each pending
// directory.
//
// Thread safety: IgnoreRules and IgnoreChain are immutable once built, so
// any number of workers share them without a lock; isIgnored reads only.
//
// Precedence, highest first: the entry's nearest ignore file, then each
// shallower one up to the root, then the host's lists from the last to the
// first. Within one list the last matching line decides. The first list with
// a matching line gives the answer; a negated line ("!x") gives "included",
// which stops the lists below from ignoring the entry. An entry inside an
// ignored directory is never asked about, since that directory is never
// listed: that is why a negation cannot re-include it.
#ifndef FERROW_IGNORE_IGNORE_RULES_H
#define FERROW_IGNORE_IGNORE_RULES_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ignore/ignore_pattern.h"

namespace ferrow::ignore {

// What the rules say about one entry: nothing, ignored, or re-included by
// a negation.
enum class Verdict { none, ignored, included };

// Whether a pattern tells "A" from "a" (git's core.ignorecase false) or not.
enum class LetterCase { exact, ignored };

// The rules of one ignore file (or of one host-given list), compiled once
// and then shared read-only by every worker: immutable after parse.
class IgnoreRules {
public:
    // `text` is the file's content. `basePath` is the directory the file was
    // read in, relative to the search root, with '/' separators and no
    // leading or trailing '/' ("" for the root). Lines that can never match
    // (for example an unterminated bracket expression, which git never
    // matches either) are kept out and their 1-based numbers listed in
    // malformedLines(). A NUL byte ends its line, as git reads one. The
    // base path is always matched exactly: it comes from the real names.
    static std::shared_ptr<const IgnoreRules> parse(std::string_view text, std::string basePath,
                                                    LetterCase letterCase = LetterCase::exact);

    const std::vector<int>& malformedLines() const { return malformedLines_; }
    bool empty() const { return rules_.empty(); }
    const std::string& basePath() const { return basePath_; }

    // The verdict of this list alone on the entry at `relativePath` (relative
    // to the search root) whose last segment is `name`; `none` for an entry
    // outside basePath(). Never allocates.
    Verdict verdict(std::string_view relativePath, std::string_view name, bool isDirectory) const;

private:
    struct Rule {
        IgnorePattern pattern;
        bool negated;
        bool directoryOnly;
        int finalCharacter;  // the pattern's, kept here so a rejection needs no call
    };

    std::string basePath_;
    bool ignoreCase_ = false;
    std::vector<Rule> rules_;
    std::vector<int> malformedLines_;
};

// The rule sets in force for a directory: its own ignore files' rules and a
// link to its parent's chain, so that a subdirectory pushed by a worker
// carries the chain with it and no lock or shared map is needed. A
// directory without an ignore file of its own shares its parent's chain.
struct IgnoreChain {
    std::shared_ptr<const IgnoreRules> rules;
    std::shared_ptr<const IgnoreChain> parent;
    // One of a repository's own lists (a .gitignore, its info/exclude, the
    // global excludes applied to it), which end where another repository
    // begins.
    bool ofRepository = false;
};

// Whether the entry at `relativePath` (relative to the search root, '/'
// separators, e.g. "src/build/x.o") is ignored, with `isDirectory` telling
// whether it is a directory; `chain` is the chain of the entry's parent
// directory (deepest first, null for none); `hostLists` are the host's own
// lists (global excludes, .git/info/exclude, command-line rules), lowest
// precedence, later ones taking precedence over earlier ones, with base
// path "". Never allocates.
bool isIgnored(const IgnoreChain* chain, const std::vector<std::shared_ptr<const IgnoreRules>>& hostLists,
               std::string_view relativePath, bool isDirectory);

// The same question answered as a verdict: `none` when no list has a
// matching line.
Verdict verdictOf(const IgnoreChain* chain, const std::vector<std::shared_ptr<const IgnoreRules>>& hostLists,
                  std::string_view relativePath, bool isDirectory);

}  // namespace ferrow::ignore

#endif  // FERROW_IGNORE_IGNORE_RULES_H
