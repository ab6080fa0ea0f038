// The matcher walks pattern and name once, going back only to the last '*'
// (the classic two-pointer match), so a pattern of many stars costs at most
// pattern length times name length, never an exponential search.
#include "glob_pattern.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display_width.h"

namespace ferrow_find {
namespace {

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The code point at `position` and its length in bytes; a byte that does not
// begin valid UTF-8 is one character of its own value plus 0x110000, so it
// equals only itself.
std::uint32_t characterAt(std::string_view text, std::size_t position, std::size_t& length) {
    const std::uint32_t point = decodeUtf8(text.substr(position), length);
    if (length > 0) return point;
    length = 1;
    return 0x110000u + static_cast<unsigned char>(text[position]);
}

std::uint32_t foldPoint(std::uint32_t point, bool ignoreCase) {
    return ignoreCase && point < 0x80 ? static_cast<std::uint32_t>(foldAscii(static_cast<char>(point))) : point;
}

// Where the bracket expression that opens at `open` ends (the index of its
// ']'), or npos when it has none and so is a literal '['.
std::size_t bracketEnd(std::string_view pattern, std::size_t open) {
    std::size_t at = open + 1;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) ++at;
    if (at < pattern.size() && pattern[at] == ']') ++at;  // a leading ']' is a member
    for (; at < pattern.size(); ++at) {
        if (pattern[at] == '\\' && at + 1 < pattern.size())
            ++at;
        else if (pattern[at] == ']')
            return at;
    }
    return std::string_view::npos;
}

// Whether `point` is in the set between `open` and `close`.
bool bracketAccepts(std::string_view pattern, std::size_t open, std::size_t close, std::uint32_t point,
                    bool ignoreCase) {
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
        const std::uint32_t low = characterAt(pattern, at, length);
        at += length;
        std::uint32_t high = low;
        if (at + 1 < close && pattern[at] == '-') {
            std::size_t highAt = at + 1;
            if (pattern[highAt] == '\\' && highAt + 1 < close) ++highAt;
            high = characterAt(pattern, highAt, length);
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
bool stepMatches(std::string_view pattern, std::size_t& p, std::string_view name, std::size_t& n, bool ignoreCase) {
    std::size_t nameLength = 0;
    const std::uint32_t point = characterAt(name, n, nameLength);
    if (pattern[p] == '?') {
        ++p;
        n += nameLength;
        return true;
    }
    if (pattern[p] == '[') {
        const std::size_t close = bracketEnd(pattern, p);
        if (close != std::string_view::npos) {
            if (!bracketAccepts(pattern, p, close, point, ignoreCase)) return false;
            p = close + 1;
            n += nameLength;
            return true;
        }
    }
    std::size_t literalAt = p;
    if (pattern[p] == '\\' && p + 1 < pattern.size()) literalAt = p + 1;
    std::size_t patternLength = 0;
    const std::uint32_t literal = characterAt(pattern, literalAt, patternLength);
    if (foldPoint(literal, ignoreCase) != foldPoint(point, ignoreCase)) return false;
    p = literalAt + patternLength;
    n += nameLength;
    return true;
}

}  // namespace

bool globMatches(std::string_view pattern, std::string_view name, bool ignoreCase) {
    std::size_t p = 0, n = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < pattern.size() && stepMatches(pattern, p, name, n, ignoreCase)) continue;
        if (starPattern == std::string_view::npos) return false;
        // The last star takes one more character of the name.
        std::size_t skipped = 0;
        characterAt(name, starName, skipped);
        starName += skipped;
        n = starName;
        p = starPattern;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

GlobLiterals globLiterals(std::string_view pattern) {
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
            const std::size_t close = bracketEnd(pattern, at);
            if (close != std::string_view::npos) {
                pieces.push_back({false, {}});
                at = close + 1;
                continue;
            }
        }
        if (c == '\\' && at + 1 < pattern.size()) ++at;
        pieces.push_back({true, std::string(1, pattern[at])});
        ++at;
    }
    GlobLiterals literals;
    std::size_t first = 0;
    while (first < pieces.size() && pieces[first].literal) literals.prefix += pieces[first++].text;
    std::size_t last = pieces.size();
    while (last > 0 && pieces[last - 1].literal) --last;
    for (std::size_t i = last; i < pieces.size(); ++i) literals.suffix += pieces[i].text;
    return literals;
}

}  // namespace ferrow_find
