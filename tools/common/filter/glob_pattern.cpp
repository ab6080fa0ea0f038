// The matcher walks pattern and name once, going back only to the last '*'
// (the classic two-pointer match), so a pattern of many stars costs at most
// pattern length times name length, never an exponential search.
#include "common/filter/glob_pattern.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/output/display_width.h"

namespace ferrow_tools {
namespace {

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The character at `position` and its length in bytes. In UTF-8 it is the
// code point; a byte that does not begin valid UTF-8 is one character of its
// own value plus 0x110000, so it equals only itself. In a code page a single
// byte is its own value, and a lead byte with the byte after it is 0x10000
// plus both, above every single byte (and so never folded as ASCII); a lead
// byte that ends the text stands alone.
std::uint32_t characterAt(std::string_view text, std::size_t position, std::size_t& length,
                          const NameEncoding& encoding) {
    const unsigned char byte = static_cast<unsigned char>(text[position]);
    if (!encoding.utf8) {
        if (encoding.leadBytes[byte] && position + 1 < text.size()) {
            length = 2;
            return 0x10000u + (std::uint32_t{byte} << 8) + static_cast<unsigned char>(text[position + 1]);
        }
        length = 1;
        return byte;
    }
    const std::uint32_t point = decodeUtf8(text.substr(position), length);
    if (length > 0) return point;
    length = 1;
    return 0x110000u + byte;
}

std::size_t characterLength(std::string_view text, std::size_t position, const NameEncoding& encoding) {
    std::size_t length = 0;
    characterAt(text, position, length, encoding);
    return length;
}

std::uint32_t foldPoint(std::uint32_t point, bool ignoreCase) {
    return ignoreCase && point < 0x80 ? static_cast<std::uint32_t>(foldAscii(static_cast<char>(point))) : point;
}

// Where the bracket expression that opens at `open` ends (the index of its
// ']'), or npos when it has none and so is a literal '['. The pattern is read
// by characters, so the second byte of a double-byte one is never a ']'.
std::size_t bracketEnd(std::string_view pattern, std::size_t open, const NameEncoding& encoding) {
    std::size_t at = open + 1;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) ++at;
    if (at < pattern.size() && pattern[at] == ']') ++at;  // a leading ']' is a member
    while (at < pattern.size()) {
        if (pattern[at] == ']') return at;
        if (pattern[at] == '\\' && at + 1 < pattern.size()) ++at;
        at += characterLength(pattern, at, encoding);
    }
    return std::string_view::npos;
}

// Whether `point` is in the set between `open` and `close`.
bool bracketAccepts(std::string_view pattern, std::size_t open, std::size_t close, std::uint32_t point, bool ignoreCase,
                    const NameEncoding& encoding) {
    std::size_t at = open + 1;
    bool negated = false;
    if (pattern[at] == '!' || pattern[at] == '^') {
        negated = true;
        ++at;
    }
    const std::uint32_t folded = foldPoint(point, ignoreCase);
    bool member = false;
    while (at < close) {
        if (pattern[at] == '\\' && at + 1 < close) ++at;
        std::size_t length = 0;
        const std::uint32_t low = characterAt(pattern, at, length, encoding);
        at += length;
        std::uint32_t high = low;
        if (at + 1 < close && pattern[at] == '-') {
            std::size_t highAt = at + 1;
            if (pattern[highAt] == '\\' && highAt + 1 < close) ++highAt;
            high = characterAt(pattern, highAt, length, encoding);
            at = highAt + length;
        }
        if ((low <= point && point <= high) ||
            (ignoreCase && foldPoint(low, true) <= folded && folded <= foldPoint(high, true)))
            member = true;
    }
    return member != negated;
}

// One step of the pattern at `p` against the character at `n`; advances both
// on a match.
bool stepMatches(std::string_view pattern, std::size_t& p, std::string_view name, std::size_t& n, bool ignoreCase,
                 const NameEncoding& encoding) {
    std::size_t nameLength = 0;
    const std::uint32_t point = characterAt(name, n, nameLength, encoding);
    if (pattern[p] == '?') {
        ++p;
        n += nameLength;
        return true;
    }
    if (pattern[p] == '[') {
        const std::size_t close = bracketEnd(pattern, p, encoding);
        if (close != std::string_view::npos) {
            if (!bracketAccepts(pattern, p, close, point, ignoreCase, encoding)) return false;
            p = close + 1;
            n += nameLength;
            return true;
        }
    }
    std::size_t literalAt = p;
    if (pattern[p] == '\\' && p + 1 < pattern.size()) literalAt = p + 1;
    std::size_t patternLength = 0;
    const std::uint32_t literal = characterAt(pattern, literalAt, patternLength, encoding);
    if (foldPoint(literal, ignoreCase) != foldPoint(point, ignoreCase)) return false;
    p = literalAt + patternLength;
    n += nameLength;
    return true;
}

}  // namespace

bool globMatches(std::string_view pattern, std::string_view name, bool ignoreCase, const NameEncoding& encoding) {
    std::size_t p = 0, n = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < pattern.size() && stepMatches(pattern, p, name, n, ignoreCase, encoding)) continue;
        if (starPattern == std::string_view::npos) return false;
        // The last star takes one more character of the name.
        starName += characterLength(name, starName, encoding);
        n = starName;
        p = starPattern;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

namespace {

// The components of a '/'-separated text, empty ones (from "a//b") dropped.
std::vector<std::string_view> pathComponents(std::string_view text) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) components.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

}  // namespace

bool globMatchesPath(std::string_view pattern, std::string_view path, bool ignoreCase, const NameEncoding& encoding) {
    const std::vector<std::string_view> patterns = pathComponents(pattern), names = pathComponents(path);
    std::size_t p = 0, n = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < names.size()) {
        if (p < patterns.size() && patterns[p] == "**") {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < patterns.size() && globMatches(patterns[p], names[n], ignoreCase, encoding)) {
            ++p;
            ++n;
            continue;
        }
        if (starPattern == std::string_view::npos) return false;
        n = ++starName;
        p = starPattern;
    }
    while (p < patterns.size() && patterns[p] == "**") ++p;
    return p == patterns.size();
}

namespace {

// The index after the escaped character or the bracket expression that
// begins at `at`, or `at` when it begins neither: a brace, a comma or a '/'
// inside them is a literal.
std::size_t afterQuotedPart(std::string_view pattern, std::size_t at, const NameEncoding& encoding) {
    if (pattern[at] == '\\' && at + 1 < pattern.size()) return at + 1 + characterLength(pattern, at + 1, encoding);
    if (pattern[at] == '[') {
        const std::size_t close = bracketEnd(pattern, at, encoding);
        if (close != std::string_view::npos) return close + 1;
    }
    return at;
}

// Where the group that opens at `open` ends (the index of its '}'), with the
// index of each of its own ',' in `commas`; npos when it has no '}'.
std::size_t groupEnd(std::string_view pattern, std::size_t open, std::vector<std::size_t>& commas,
                     const NameEncoding& encoding) {
    commas.clear();
    int depth = 0;
    for (std::size_t at = open + 1; at < pattern.size();) {
        const char c = pattern[at];
        const std::size_t afterQuoted = afterQuotedPart(pattern, at, encoding);
        if (afterQuoted != at) {
            at = afterQuoted;
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}' && depth-- == 0) return at;
        if (c == ',' && depth == 0) commas.push_back(at);
        at += characterLength(pattern, at, encoding);
    }
    return std::string_view::npos;
}

// The first group of `pattern` that has its '}': the index of its '{' (its
// '}' in `close`), or npos.
std::size_t firstGroup(std::string_view pattern, std::size_t& close, std::vector<std::size_t>& commas,
                       const NameEncoding& encoding) {
    for (std::size_t at = 0; at < pattern.size();) {
        const char c = pattern[at];
        const std::size_t afterQuoted = afterQuotedPart(pattern, at, encoding);
        if (afterQuoted != at) {
            at = afterQuoted;
            continue;
        }
        if (c == '{') {
            close = groupEnd(pattern, at, commas, encoding);
            if (close != std::string_view::npos) return at;
        }
        at += characterLength(pattern, at, encoding);
    }
    return std::string_view::npos;
}

}  // namespace

bool globAlternatives(std::string_view pattern, std::vector<std::string>& alternatives, const NameEncoding& encoding) {
    std::size_t close = 0;
    std::vector<std::size_t> commas;
    const std::size_t open = firstGroup(pattern, close, commas, encoding);
    if (open == std::string_view::npos) {
        if (alternatives.size() >= kMaxGlobAlternatives) return false;
        alternatives.emplace_back(pattern);
        return true;
    }
    // Each choice of the first group, with the text around it, is a pattern
    // whose other groups are spelled out in turn; an unmatched '{' before
    // the group stays a literal in every one.
    const std::string_view before = pattern.substr(0, open), after = pattern.substr(close + 1);
    std::size_t start = open + 1;
    commas.push_back(close);
    for (const std::size_t end : commas) {
        std::string choice(before);
        choice.append(pattern.substr(start, end - start)).append(after);
        if (!globAlternatives(choice, alternatives, encoding)) return false;
        start = end + 1;
    }
    return true;
}

bool globHoldsSlash(std::string_view pattern, const NameEncoding& encoding) {
    for (std::size_t at = 0; at < pattern.size();) {
        // An escaped '/' is still one.
        if (pattern[at] == '/' || (pattern[at] == '\\' && at + 1 < pattern.size() && pattern[at + 1] == '/'))
            return true;
        const std::size_t afterQuoted = afterQuotedPart(pattern, at, encoding);
        at = afterQuoted != at ? afterQuoted : at + characterLength(pattern, at, encoding);
    }
    return false;
}

bool patternHoldsUpperCase(std::string_view pattern, bool regular) {
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        if (regular && c == '\\' && at + 1 < pattern.size()) {
            ++at;
            // \p{Greek}, \P{Lu}: the class name is no letter of a name.
            if ((pattern[at] == 'p' || pattern[at] == 'P') && at + 1 < pattern.size() && pattern[at + 1] == '{') {
                const std::size_t close = pattern.find('}', at);
                if (close == std::string_view::npos) return false;
                at = close;
            }
            continue;
        }
        if (c >= 'A' && c <= 'Z') return true;
    }
    return false;
}

GlobLiterals globLiterals(std::string_view pattern, const NameEncoding& encoding) {
    // The pattern as a sequence of literal characters and wildcards.
    struct Piece {
        bool literal;
        std::string text;
    };
    std::vector<Piece> pieces;
    for (std::size_t at = 0; at < pattern.size();) {
        const char c = pattern[at];
        if (c == '*' || c == '?') {
            pieces.push_back({false, {}});
            ++at;
            continue;
        }
        if (c == '[') {
            const std::size_t close = bracketEnd(pattern, at, encoding);
            if (close != std::string_view::npos) {
                pieces.push_back({false, {}});
                at = close + 1;
                continue;
            }
        }
        if (c == '\\' && at + 1 < pattern.size()) ++at;
        const std::size_t length = characterLength(pattern, at, encoding);
        pieces.push_back({true, std::string(pattern.substr(at, length))});
        at += length;
    }
    GlobLiterals literals;
    std::size_t first = 0;
    while (first < pieces.size() && pieces[first].literal) literals.prefix += pieces[first++].text;
    std::size_t last = pieces.size();
    while (last > 0 && pieces[last - 1].literal) --last;
    for (std::size_t i = last; i < pieces.size(); ++i) literals.suffix += pieces[i].text;
    return literals;
}

}  // namespace ferrow_tools
