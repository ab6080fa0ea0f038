/*
 * Turns the -g, --regex and -E options into stored patterns, and answers for one entry at a time
 * whether its name or path matches them. build must succeed first: it expands the globs, compiles
 * the regular expressions and splits the excludes, and accepts and excludes then only read what it
 * stored. It also derives tag hints, passing the literal beginning or end of each pattern through
 * tagForLiterals. Hints may let through names that the patterns refuse, since accepts still
 * decides, but a hint that refused a matching name would lose a result.
 */
#include "filter/name_filter.h"

#include <cctype>

#include "common/filter/glob_pattern.h"
#include "common/system/host_system.h"

#if FERROW_FIND_HAVE_RE2
#include <re2/re2.h>
#endif

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

// Written as byte comparisons, so the answer depends neither on the locale nor on whether char is
// signed: a byte of 0x80 or above is never whitespace.
bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool holdsWhitespace(const std::string& text) {
    for (char c : text)
        if (isWhitespace(c)) return true;
    return false;
}

// Characters that stand for themselves in a regular expression.
bool isPlainRegexCharacter(char c) {
    // std::isalnum is undefined for a negative value other than EOF, which a plain char above 0x7F
    // can be.
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x80 &&
           (std::isalnum(byte) || std::string_view("_-,@#%=~!:/'\"<>&;` ").find(c) != std::string_view::npos);
}

// Punctuation that a backslash makes literal.
bool isEscapablePunctuation(char c) { return std::string_view(".[](){}*+?|^$\\-/").find(c) != std::string_view::npos; }

// '+' is left out because it demands at least one occurrence: "^ab+" still promises "ab", while
// "^ab*", "^ab?" and "^ab{0}" promise only "a".
bool isQuantifier(char c) { return c == '*' || c == '?' || c == '{'; }

// With case ignored, a regular expression folds case by Unicode's rules,
// where 'k' also matches KELVIN SIGN and 's' LATIN SMALL LETTER LONG S; the
// library's tags fold ASCII only, so a hint with these letters could refuse
// a name that matches.
bool foldsBeyondAscii(const std::string& text) {
    for (char c : text)
        if (c == 'k' || c == 'K' || c == 's' || c == 'S') return true;
    return false;
}

// Whether a regular expression is plain text holding a '/' (such as
// "src/main"): it then matches only text with a '/' in it, never a name.
// Anything else may match without one and is left to the engine.
bool regexNeedsAPath(const std::string& pattern) {
    bool holdsSlash = false;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        char c = pattern[at];
        if (c == '\\') {
            // An escape such as \d is a class, not text, and a backslash at the end escapes
            // nothing; both leave the decision to the engine.
            if (at + 1 == pattern.size() || !isEscapablePunctuation(pattern[at + 1])) return false;
            c = pattern[++at];
        } else if (!isPlainRegexCharacter(c)) {
            return false;
        }
        holdsSlash = holdsSlash || c == '/';
    }
    return holdsSlash;
}

std::string needsAPathError(const char* option, const std::string& pattern) {
    return std::string(option) + " '" + pattern +
           "': a name never holds '/'; to match the path below each ROOT, add -p (--full-path)";
}

}  // namespace

// Defined here so that the header does not depend on RE2. The constructor and destructor stand
// below it because a unique_ptr needs the complete type to create and delete it.
struct NameFilter::Expressions {
#if FERROW_FIND_HAVE_RE2
    // Held by pointer because an RE2 object can be neither copied nor moved, which a growing
    // vector would require.
    std::vector<std::unique_ptr<RE2>> compiled;
#endif
};

NameFilter::NameFilter() : expressions_(std::make_unique<Expressions>()) {}
NameFilter::~NameFilter() = default;

std::string pathBelowRoot(const std::string& fullPath, int depth) {
#if defined(_WIN32)
    const char* const separators = "\\/";
#else
    const char* const separators = "/";
#endif
    // Walks back one separator per level. For "/home/a/src/x.c" at depth 2 it stops at index 11,
    // then at 7, and the text from there, less its separator, is "src/x.c". Depth 0 gives an empty
    // path, and a path with too few separators is kept from its start.
    std::size_t start = fullPath.size();
    for (int left = depth; left > 0 && start > 0; --left) {
        const std::size_t separator = fullPath.find_last_of(separators, start - 1);
        start = separator == std::string::npos ? 0 : separator;
        if (left > 1 && start == 0) break;
    }
    std::string below = fullPath.substr(start);
    if (!below.empty() && std::string_view(separators).find(below[0]) != std::string_view::npos) below.erase(0, 1);
#if defined(_WIN32)
    for (char& c : below)
        if (c == '\\') c = '/';
#endif
    return below;
}

bool isBlankName(std::string_view name) {
    for (char c : name)
        if (!isWhitespace(c)) return false;
    return true;
}

std::string tagForLiterals(const std::string& prefix, const std::string& suffix) {
    // The prefix is preferred; one that holds whitespace cannot be a tag, so the suffix gets its
    // chance.
    if (!prefix.empty() && !holdsWhitespace(prefix)) return "#" + prefix;
    if (suffix.empty() || holdsWhitespace(suffix)) return std::string();
    // Only the last extension is kept: "test.tar.gz" gives ".gz", which is looser than the suffix
    // but refuses no name that ends with it. A dot needs at least one character after it, so
    // "foo." becomes "@foo." instead.
    const std::size_t dot = suffix.rfind('.');
    if (dot != std::string::npos && suffix.size() - dot >= 2) return suffix.substr(dot);
    return "@" + suffix;
}

void regexLiterals(const std::string& pattern, std::string& prefix, std::string& suffix) {
    prefix.clear();
    suffix.clear();
    // Alternation, flags and quoting change what the literals mean.
    if (pattern.find('|') != std::string::npos || pattern.find("(?") != std::string::npos ||
        pattern.find("\\Q") != std::string::npos)
        return;
    // The expressions are searched for anywhere in the text, so only a leading '^' ties the first
    // literals to its beginning.
    if (!pattern.empty() && pattern[0] == '^') {
        std::size_t at = 1;
        // Length of the prefix before its latest character, so that a quantifier found after the
        // loop can take back just that one: for "^ab*" the prefix is "ab", this is 1, and "a"
        // remains.
        std::size_t beforeLast = 0;
        while (at < pattern.size()) {
            if (isPlainRegexCharacter(pattern[at])) {
                beforeLast = prefix.size();
                prefix += pattern[at++];
            } else if (pattern[at] == '\\' && at + 1 < pattern.size() && isEscapablePunctuation(pattern[at + 1])) {
                beforeLast = prefix.size();
                prefix += pattern[at + 1];
                at += 2;
            } else {
                break;
            }
        }
        // "^ab*" only promises "a".
        if (at < pattern.size() && isQuantifier(pattern[at]) && !prefix.empty()) prefix.resize(beforeLast);
    }
    // The suffix, read backwards from an anchor '$' that is not escaped.
    std::size_t end = pattern.size();
    // Without a final '$' a match may end anywhere, so there is no suffix; a prefix found above is
    // kept.
    if (end == 0 || pattern[end - 1] != '$') return;
    // A character is escaped when an odd number of backslashes stands directly before it: in "\$"
    // the dollar is literal, in "\\$" it is an anchor after a literal backslash.
    auto escaped = [&](std::size_t index) {
        std::size_t backslashes = 0;
        while (index > backslashes && pattern[index - backslashes - 1] == '\\') ++backslashes;
        return backslashes % 2 == 1;
    };
    if (escaped(end - 1)) return;
    std::string reversed;
    std::size_t at = end - 1;
    // `at` is one past the character being read. "a+\.txt$" yields "txt." backwards and stops at
    // '+', so the suffix becomes ".txt".
    while (at > 0) {
        const char c = pattern[at - 1];
        // Must be tested before the plain characters: the 'd' of "\d$" looks plain but belongs to
        // a class, and has to end the suffix.
        if (escaped(at - 1)) {
            if (!isEscapablePunctuation(c)) break;
            reversed += c;
            at -= 2;
        } else if (isPlainRegexCharacter(c)) {
            reversed += c;
            at -= 1;
        } else {
            break;
        }
    }
    suffix.assign(reversed.rbegin(), reversed.rend());
}

bool patternIgnoresCase(CaseRule rule, const std::string& pattern, bool regular) {
    if (rule != CaseRule::smart) return rule == CaseRule::insensitive;
    return !patternHoldsUpperCase(pattern, regular);
}

bool NameFilter::build(const Options& options, std::string& error) {
    // Set before the patterns are read, since the glob helpers below take it.
    encoding_ = hostNameEncoding();
    fullPath_ = options.fullPath;
    globs_.clear();
    // Every alternative of every -g pattern, kept for the hints: each can match by itself, so each
    // needs a tag of its own.
    std::vector<std::string> globAlternativesOfAll;
    for (const std::string& pattern : options.globs) {
        if (!options.fullPath && globHoldsSlash(pattern, encoding_)) {
            error = needsAPathError("-g", pattern);
            return false;
        }
        std::vector<std::string> alternatives;
        if (!globAlternatives(pattern, alternatives, encoding_)) {
            error = "-g '" + pattern + "': more than " + std::to_string(kMaxGlobAlternatives) + " alternatives";
            return false;
        }
        // The case a pattern asks for is that of the whole pattern.
        const bool ignoreCase = patternIgnoresCase(options.caseRule, pattern, false);
        for (std::string& alternative : alternatives) {
            // Copies the alternative; the next line moves it away, so the two cannot change
            // places.
            globs_.push_back({alternative, ignoreCase});
            globAlternativesOfAll.push_back(std::move(alternative));
        }
    }
    excludes_.clear();
    excludesByPath_ = false;
    // Taken by value because the slashes that only carry meaning are cut off. "build/" becomes
    // "build" for directories at any depth, "/build" becomes "build" tested against the path, and
    // "/src/gen/" becomes "src/gen" with both flags set.
    for (std::string pattern : options.excludes) {
        const bool directoriesOnly = pattern.size() > 1 && pattern.back() == '/';
        if (directoriesOnly) pattern.pop_back();
        // Looked for only after the trailing '/' is gone; otherwise "build/" would count as a path
        // pattern and match just below the ROOT.
        const bool byPath = pattern.find('/') != std::string::npos;
        if (byPath && pattern.front() == '/') pattern.erase(0, 1);
        excludesByPath_ = excludesByPath_ || byPath;
        excludes_.push_back({pattern, byPath, directoriesOnly});
    }
    // Name tags count although the library tests them, because the blank-name rule in accepts must
    // run for them too. Excludes do not count: they are asked for separately.
    testsNames_ = !options.nameTags.empty() || !options.globs.empty() || !options.regexes.empty();

    for (const std::string& pattern : options.regexes)
        if (!options.fullPath && regexNeedsAPath(pattern)) {
            error = needsAPathError("--regex", pattern);
            return false;
        }
#if FERROW_FIND_HAVE_RE2
    for (const std::string& pattern : options.regexes) {
        RE2::Options settings;
        // RE2 would otherwise log a bad pattern itself; the message goes to the caller through
        // `error`.
        settings.set_log_errors(false);
        settings.set_case_sensitive(!patternIgnoresCase(options.caseRule, pattern, true));
        auto compiled = std::make_unique<RE2>(pattern, settings);
        if (!compiled->ok()) {
            error = "--regex '" + pattern + "': " + compiled->error();
            return false;
        }
        expressions_->compiled.push_back(std::move(compiled));
    }
#else
    if (!options.regexes.empty()) {
        error = "--regex is not available: this ferrow-find was built without RE2";
        return false;
    }
#endif

    // Hints only where the library has no tags of its own: its tags would
    // otherwise be widened by them, not narrowed.
    tagHints_.clear();
    if (!options.nameTags.empty()) return true;
    // Joins one tag per pattern with spaces, as alternatives: '\.txt$' and '^core' give ".txt
    // #core". A single pattern without a usable tag, such as 'a.b', empties the whole list, since
    // names that only it matches would otherwise be refused.
    auto hintsFor = [&](const std::vector<std::string>& patterns, bool regular) {
        std::string hints;
        for (const std::string& pattern : patterns) {
            std::string prefix, suffix;
            if (regular) {
                regexLiterals(pattern, prefix, suffix);
            } else {
                const GlobLiterals literals = globLiterals(pattern, encoding_);
                prefix = literals.prefix;
                suffix = literals.suffix;
            }
            // With -p the pattern begins with the path, not the name; only an
            // end within the last component is the name's.
            if (options.fullPath) {
                prefix.clear();
                // "src/main.c" leaves "main.c"; "src/" leaves nothing, and then no hints are
                // given.
                if (suffix.find('/') != std::string::npos) suffix.erase(0, suffix.rfind('/') + 1);
            }
            const std::string tag = tagForLiterals(prefix, suffix);
            const bool foldsCase = patternIgnoresCase(options.caseRule, pattern, regular);
            // The tag is examined, not the pattern: with case ignored, 'mask\.txt$' still gives
            // ".txt", while '^task' gives no hint because of its 's' and 'k'.
            if (tag.empty() || (regular && foldsCase && foldsBeyondAscii(tag))) return std::string();
            if (!hints.empty()) hints += ' ';
            hints += tag;
        }
        return hints;
    };
    // The globs and the regular expressions must both match, so the hints of
    // either alone are enough.
    if (!options.globs.empty()) tagHints_ = hintsFor(globAlternativesOfAll, false);
    if (tagHints_.empty() && !options.regexes.empty()) tagHints_ = hintsFor(options.regexes, true);
    return true;
}

bool NameFilter::accepts(std::string_view name, std::string_view pathBelowRoot) const {
    if (!testsNames_) return true;
    // Tests the name even with -p, where the path would hold more than the blank component.
    if (isBlankName(name)) return false;
    const std::string_view tested = fullPath_ ? pathBelowRoot : name;
    // One matching glob is enough, and likewise one regular expression below, but when both kinds
    // are given each must have a match.
    if (!globs_.empty()) {
        bool matched = false;
        for (const Glob& glob : globs_)
            if (fullPath_ ? globMatchesPath(glob.pattern, tested, glob.ignoreCase, encoding_)
                          : globMatches(glob.pattern, tested, glob.ignoreCase, encoding_)) {
                matched = true;
                break;
            }
        if (!matched) return false;
    }
#if FERROW_FIND_HAVE_RE2
    if (!expressions_->compiled.empty()) {
        bool matched = false;
        // Refers to the caller's characters without copying them, so it must not outlive `tested`.
        const re2::StringPiece text(tested.data(), tested.size());
        for (const auto& expression : expressions_->compiled)
            if (RE2::PartialMatch(text, *expression)) {
                matched = true;
                break;
            }
        if (!matched) return false;
    }
#endif
    return true;
}

// The first matching pattern decides. Case is respected whatever the case rule of the command
// line, which governs only -g and --regex.
bool NameFilter::excludes(std::string_view name, std::string_view pathBelowRoot, bool isDirectory) const {
    for (const Exclude& exclude : excludes_) {
        if (exclude.directoriesOnly && !isDirectory) continue;
        if (exclude.byPath ? globMatchesPath(exclude.pattern, pathBelowRoot, false, encoding_)
                           : globMatches(exclude.pattern, name, false, encoding_))
            return true;
    }
    return false;
}

}  // namespace ferrow_find
