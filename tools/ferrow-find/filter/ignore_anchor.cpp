#include "filter/ignore_anchor.h"

#include <algorithm>
#include <cstddef>

#include "common/filter/glob_pattern.h"

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

// One line of a rule list as far as its anchor is concerned. A line that is
// no anchored rule (a blank line, a comment, a pattern without a '/' before
// its end) is kept word for word.
struct AnchoredRule {
    bool anchored = false;
    bool negated = false;
    bool directoryOnly = false;
    std::vector<std::string> components;  // between the '/', the anchor's '/' gone
};

// Where the pattern ends once git's trailing spaces are cut: a space after
// an odd run of backslashes is escaped and stays.
std::size_t endWithoutTrailingSpaces(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') {
        std::size_t backslashes = 0;
        while (backslashes < end - 1 && text[end - 2 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 1) break;
        --end;
    }
    return end;
}

AnchoredRule parseRule(std::string_view line) {
    AnchoredRule rule;
    if (line.empty() || line[0] == '#') return rule;
    std::string_view pattern = line;
    rule.negated = pattern[0] == '!';
    if (rule.negated) pattern.remove_prefix(1);
    pattern = pattern.substr(0, endWithoutTrailingSpaces(pattern));
    rule.directoryOnly = !pattern.empty() && pattern.back() == '/';
    if (rule.directoryOnly) pattern.remove_suffix(1);
    if (pattern.find('/') == std::string_view::npos) return rule;
    if (pattern[0] == '/') pattern.remove_prefix(1);
    rule.anchored = true;
    for (std::size_t start = 0;;) {
        const std::size_t slash = pattern.find('/', start);
        rule.components.emplace_back(pattern.substr(start, slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return rule;
}

std::string ruleText(const AnchoredRule& rule, const std::vector<std::string>& components) {
    std::string text = rule.negated ? "!/" : "/";
    for (std::size_t index = 0; index < components.size(); ++index) {
        if (index > 0) text += '/';
        text += components[index];
    }
    if (rule.directoryOnly) text += '/';
    return text;
}

// Calls `rewrite(rule)` for each anchored rule of `rules`, which returns the
// lines that stand in for it (none to leave it out).
template <typename Rewrite>
std::string rewriteAnchoredRules(std::string_view rules, Rewrite rewrite) {
    std::string result;
    for (std::size_t start = 0; start <= rules.size();) {
        std::size_t end = rules.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = rules.size();
        const std::string_view line = rules.substr(start, end - start);
        const AnchoredRule rule = parseRule(line);
        if (!rule.anchored) {
            result.append(line);
            if (!last) result += '\n';
        } else {
            for (const std::string& replacement : rewrite(rule)) result.append(replacement).push_back('\n');
        }
        start = end + 1;
    }
    return result;
}

// The rest of the pattern `components` from `index` on, for each way its
// components from there can match `names` from `nameIndex` on and go on
// below them.
void remaindersBelow(const std::vector<std::string>& components, std::size_t index,
                     const std::vector<std::string>& names, std::size_t nameIndex,
                     std::vector<std::vector<std::string>>& remainders) {
    if (index == components.size()) return;  // it ends at the reading directory or above
    if (nameIndex == names.size()) {
        remainders.emplace_back(components.begin() + static_cast<std::ptrdiff_t>(index), components.end());
        return;
    }
    if (components[index] == "**") {
        // A last "**" matches everything inside the directories before it.
        if (index + 1 == components.size()) {
            remainders.push_back({"**"});
            return;
        }
        remaindersBelow(components, index + 1, names, nameIndex, remainders);
        remaindersBelow(components, index, names, nameIndex + 1, remainders);
        return;
    }
    if (globMatches(components[index], names[nameIndex], false))
        remaindersBelow(components, index + 1, names, nameIndex + 1, remainders);
}

std::string literalComponent(const std::string& name) {
    std::string literal;
    for (const char c : name) {
        if (c == '\\' || c == '*' || c == '?' || c == '[') literal += '\\';
        literal += c;
    }
    return literal;
}

}  // namespace

std::string ignoreRulesReadBelowAnchor(std::string_view rules, const std::vector<std::string>& namesBelowAnchor) {
    return rewriteAnchoredRules(rules, [&namesBelowAnchor](const AnchoredRule& rule) {
        std::vector<std::vector<std::string>> remainders;
        remaindersBelow(rule.components, 0, namesBelowAnchor, 0, remainders);
        std::vector<std::string> lines;
        // Several lines of the same sign in a row ignore what any of them
        // ignores, as the one rule did.
        for (const std::vector<std::string>& remainder : remainders) {
            std::string line = ruleText(rule, remainder);
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
        }
        return lines;
    });
}

std::string ignoreRulesReadAboveAnchor(std::string_view rules, const std::vector<std::string>& namesDownToAnchor) {
    return rewriteAnchoredRules(rules, [&namesDownToAnchor](const AnchoredRule& rule) {
        std::vector<std::string> components;
        for (const std::string& name : namesDownToAnchor) components.push_back(literalComponent(name));
        components.insert(components.end(), rule.components.begin(), rule.components.end());
        return std::vector<std::string>{ruleText(rule, components)};
    });
}

std::string ignoreRulesReadApartFromAnchor(std::string_view rules) {
    return rewriteAnchoredRules(rules, [](const AnchoredRule&) { return std::vector<std::string>(); });
}

}  // namespace ferrow_find
