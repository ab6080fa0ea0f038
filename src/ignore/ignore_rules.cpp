// One line becomes one rule in four steps, in this order: the line ending
// ("\n", or "\r\n" as an editor on Windows writes it) goes and a NUL byte
// ends the line (git reads each line as a C string), then blank and
// '#' lines are skipped, then unescaped trailing spaces go, and the '!' and
// the slashes at either end are read off before the rest is compiled as a
// glob. Whether the rule is anchored is decided by any '/' left in the line
// once a trailing '/' is gone, the leading one included.
#include "ignore/ignore_rules.h"

#include <utility>

namespace ferrow::ignore {
namespace {

// The line without its trailing spaces, except those a backslash escapes
// ("a\ " keeps its space; in "a\\ " the backslash is escaped and the space
// goes).
std::string_view withoutTrailingSpaces(std::string_view line) {
    std::size_t kept = 0;
    for (std::size_t at = 0; at < line.size();) {
        if (line[at] == '\\' && at + 1 < line.size()) {
            at += 2;
            kept = at;
        } else if (line[at] == ' ') {
            ++at;
        } else {
            kept = ++at;
        }
    }
    return line.substr(0, kept);
}

}  // namespace

std::shared_ptr<const IgnoreRules> IgnoreRules::parse(std::string_view text, std::string basePath,
                                                      LetterCase letterCase) {
    auto rules = std::make_shared<IgnoreRules>();
    rules->basePath_ = std::move(basePath);
    rules->ignoreCase_ = letterCase == LetterCase::ignored;

    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());

    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = line.substr(0, line.find('\0'));
        if (line.empty() || line.front() == '#') continue;
        line = withoutTrailingSpaces(line);
        if (line.empty()) continue;

        Rule rule{IgnorePattern{}, false, false, -1};
        if (line.front() == '!') {
            rule.negated = true;
            line.remove_prefix(1);
        }
        if (!line.empty() && line.back() == '/') {
            rule.directoryOnly = true;
            line.remove_suffix(1);
        }
        const bool anchored = line.find('/') != std::string_view::npos;
        if (!line.empty() && line.front() == '/') line.remove_prefix(1);

        std::optional<IgnorePattern> pattern;
        if (!line.empty()) pattern = IgnorePattern::compile(line, anchored, rules->ignoreCase_);
        if (!pattern) {
            rules->malformedLines_.push_back(lineNumber);
            continue;
        }
        rule.pattern = std::move(*pattern);
        rule.finalCharacter = rule.pattern.finalCharacter();
        rules->rules_.push_back(std::move(rule));
    }
    return rules;
}

Verdict IgnoreRules::verdict(std::string_view relativePath, std::string_view name, bool isDirectory) const {
    std::string_view belowBase = relativePath;
    if (!basePath_.empty()) {
        if (relativePath.size() <= basePath_.size() + 1 || relativePath[basePath_.size()] != '/' ||
            relativePath.compare(0, basePath_.size(), basePath_) != 0)
            return Verdict::none;
        belowBase.remove_prefix(basePath_.size() + 1);
    }
    // The entry's path ends with its name, whichever of the two a rule reads.
    int finalCharacter = name.empty() ? -1 : static_cast<unsigned char>(name.back());
    if (ignoreCase_ && finalCharacter >= 'A' && finalCharacter <= 'Z') finalCharacter += 'a' - 'A';
    for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
        if (rule->directoryOnly && !isDirectory) continue;
        if (rule->finalCharacter >= 0 && rule->finalCharacter != finalCharacter) continue;
        if (rule->pattern.matches(rule->pattern.anchored() ? belowBase : name))
            return rule->negated ? Verdict::included : Verdict::ignored;
    }
    return Verdict::none;
}

Verdict verdictOf(const IgnoreChain* chain, const std::vector<std::shared_ptr<const IgnoreRules>>& hostLists,
                  std::string_view relativePath, bool isDirectory) {
    const std::size_t slash = relativePath.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1);
    for (const IgnoreChain* link = chain; link != nullptr; link = link->parent.get()) {
        if (!link->rules) continue;
        const Verdict verdict = link->rules->verdict(relativePath, name, isDirectory);
        if (verdict != Verdict::none) return verdict;
    }
    for (auto list = hostLists.rbegin(); list != hostLists.rend(); ++list) {
        if (!*list) continue;
        const Verdict verdict = (*list)->verdict(relativePath, name, isDirectory);
        if (verdict != Verdict::none) return verdict;
    }
    return Verdict::none;
}

bool isIgnored(const IgnoreChain* chain, const std::vector<std::shared_ptr<const IgnoreRules>>& hostLists,
               std::string_view relativePath, bool isDirectory) {
    return verdictOf(chain, hostLists, relativePath, isDirectory) == Verdict::ignored;
}

}  // namespace ferrow::ignore
