// Compiling walks the glob once, escapes and bracket expressions resolved
// into tokens, so matching never looks at a backslash again. Within one
// segment the matcher is the usual two-pointer walk that backtracks only to
// the last '*', which cannot blow up the way naive recursion does; only a
// segment of asterisks (any number of whole segments) recurses, once per such
// segment.
#include "ignore/ignore_pattern.h"

namespace ferrow::ignore {
namespace {

using CharacterSet = std::array<std::uint64_t, 4>;

void addCharacter(CharacterSet& set, unsigned char character) {
    set[character >> 6] |= std::uint64_t{1} << (character & 63);
}

bool hasCharacter(const CharacterSet& set, unsigned char character) {
    return (set[character >> 6] >> (character & 63)) & 1;
}

// The POSIX classes with their ASCII meaning: matching is bytewise and does
// not depend on the host's locale.
constexpr bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isAlpha(int c) { return isUpper(c) || isLower(c); }
constexpr bool isGraph(int c) { return c > ' ' && c < 127; }

bool classContains(std::string_view name, int c) {
    if (name == "alnum") return isAlpha(c) || isDigit(c);
    if (name == "alpha") return isAlpha(c);
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return c < ' ' || c == 127;
    if (name == "digit") return isDigit(c);
    if (name == "graph") return isGraph(c);
    if (name == "lower") return isLower(c);
    if (name == "print") return isGraph(c) || c == ' ';
    if (name == "punct") return isGraph(c) && !isAlpha(c) && !isDigit(c);
    if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "upper") return isUpper(c);
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');  // xdigit
}

bool isClassName(std::string_view name) {
    for (std::string_view known :
         {"alnum", "alpha", "blank", "cntrl", "digit", "graph", "lower", "print", "punct", "space", "upper", "xdigit"})
        if (name == known) return true;
    return false;
}

// ASCII only, as git folds case: a name's other bytes never change.
char lowered(char character) { return isUpper(character) ? static_cast<char>(character - 'A' + 'a') : character; }

// Adds the other case of every letter in `set`, so that the set answers for
// a letter whatever its case.
void addOtherCases(CharacterSet& set) {
    for (int letter = 'a'; letter <= 'z'; ++letter) {
        const int upper = letter - 'a' + 'A';
        if (hasCharacter(set, static_cast<unsigned char>(letter)) ||
            hasCharacter(set, static_cast<unsigned char>(upper))) {
            addCharacter(set, static_cast<unsigned char>(letter));
            addCharacter(set, static_cast<unsigned char>(upper));
        }
    }
}

// Whether `text`, lowered when `ignoreCase`, equals `literal` from
// `offset` on; `literal` is lower case when `ignoreCase`.
bool equalsAt(std::string_view text, std::size_t offset, std::string_view literal, bool ignoreCase) {
    if (text.size() < offset + literal.size()) return false;
    if (!ignoreCase) return text.compare(offset, literal.size(), literal) == 0;
    for (std::size_t at = 0; at < literal.size(); ++at)
        if (lowered(text[offset + at]) != literal[at]) return false;
    return true;
}

// Reads the bracket expression that opens at glob[open] into `set`. Returns
// the index after its closing ']', or nothing when the expression is
// unterminated or names an unknown class (the line then never matches).
//
// A ']' first (after any '!' or '^') is literal; "x-y" is a range, in which
// x is always a member even when y sorts before it; a '-' first, last, or
// right after a range or a class is literal; "[:name:]" is a class only when
// the first ']' after it closes ":]", otherwise its '[' is literal; a
// backslash makes the next character literal, also as a range's end.
// Ignoring case, every letter of the members counts in both cases before a
// '!' negates the set, as git's core.ignorecase reads a range or a class.
std::optional<std::size_t> readSet(std::string_view glob, std::size_t open, bool ignoreCase, CharacterSet& set) {
    std::size_t at = open + 1;
    bool negated = false;
    if (at < glob.size() && (glob[at] == '!' || glob[at] == '^')) {
        negated = true;
        ++at;
    }
    const std::size_t firstMember = at;
    for (;;) {
        if (at >= glob.size()) return std::nullopt;
        char member = glob[at];
        if (member == ']' && at != firstMember) break;
        if (member == '[' && at + 1 < glob.size() && glob[at + 1] == ':') {
            const std::size_t close = glob.find(']', at + 2);
            if (close != std::string_view::npos && close >= at + 3 && glob[close - 1] == ':') {
                const std::string_view name = glob.substr(at + 2, close - 1 - (at + 2));
                if (!isClassName(name)) return std::nullopt;
                for (int c = 0; c < 256; ++c)
                    if (classContains(name, c)) addCharacter(set, static_cast<unsigned char>(c));
                at = close + 1;
                continue;
            }
        }
        if (member == '\\') {
            if (++at >= glob.size()) return std::nullopt;
            member = glob[at];
        }
        addCharacter(set, static_cast<unsigned char>(member));
        ++at;
        if (at + 1 < glob.size() && glob[at] == '-' && glob[at + 1] != ']') {
            std::size_t last = at + 1;
            if (glob[last] == '\\' && ++last >= glob.size()) return std::nullopt;
            const auto low = static_cast<unsigned char>(member);
            const auto high = static_cast<unsigned char>(glob[last]);
            for (unsigned c = low; c <= high; ++c) addCharacter(set, static_cast<unsigned char>(c));
            at = last + 1;
        }
    }
    if (ignoreCase) addOtherCases(set);
    if (negated)
        for (std::uint64_t& word : set) word = ~word;
    return at + 1;
}

bool startsWith(std::string_view text, std::string_view prefix, bool ignoreCase) {
    return equalsAt(text, 0, prefix, ignoreCase);
}

}  // namespace

std::optional<IgnorePattern> IgnorePattern::compile(std::string_view glob, bool anchored, bool ignoreCase) {
    IgnorePattern pattern;
    pattern.anchored_ = anchored;
    pattern.ignoreCase_ = ignoreCase;
    const auto literalToken = [ignoreCase](char character) {
        return Token{TokenKind::literal, ignoreCase ? lowered(character) : character, 0};
    };
    std::uint32_t segmentBegin = 0;
    std::size_t segmentCharacters = 0;  // characters of the glob in this segment
    std::size_t segmentStars = 0;       // of which unescaped '*'

    auto endSegment = [&]() -> bool {
        if (segmentCharacters == 0) return false;
        const bool anyDepth = anchored && segmentStars >= 2 && segmentStars == segmentCharacters;
        if (anyDepth) pattern.tokens_.resize(segmentBegin);
        const auto end = static_cast<std::uint32_t>(pattern.tokens_.size());
        pattern.segments_.push_back({anyDepth, segmentBegin, end});
        segmentBegin = end;
        segmentCharacters = segmentStars = 0;
        return true;
    };

    for (std::size_t at = 0; at < glob.size();) {
        char character = glob[at];
        if (character == '\\') {
            if (at + 1 >= glob.size()) return std::nullopt;
            character = glob[++at];
            if (character == '/') {
                if (!endSegment()) return std::nullopt;
            } else {
                pattern.tokens_.push_back(literalToken(character));
                ++segmentCharacters;
            }
            ++at;
            continue;
        }
        switch (character) {
            case '/':
                if (!endSegment()) return std::nullopt;
                ++at;
                continue;
            case '*':
                // A run of asterisks inside a segment is one '*'.
                if (pattern.tokens_.size() == segmentBegin || pattern.tokens_.back().kind != TokenKind::star)
                    pattern.tokens_.push_back({TokenKind::star, 0, 0});
                ++segmentStars;
                ++segmentCharacters;
                ++at;
                continue;
            case '?':
                pattern.tokens_.push_back({TokenKind::anyCharacter, 0, 0});
                ++segmentCharacters;
                ++at;
                continue;
            case '[': {
                CharacterSet set{};
                const std::optional<std::size_t> next = readSet(glob, at, ignoreCase, set);
                if (!next) return std::nullopt;
                pattern.tokens_.push_back({TokenKind::set, 0, static_cast<std::uint32_t>(pattern.sets_.size())});
                pattern.sets_.push_back(set);
                segmentCharacters += *next - at;
                at = *next;
                continue;
            }
            default:
                pattern.tokens_.push_back(literalToken(character));
                ++segmentCharacters;
                ++at;
        }
    }
    if (!endSegment()) return std::nullopt;
    pattern.chooseShape();
    const Segment& last = pattern.segments_.back();
    if (!last.anyDepth && last.end > last.begin && pattern.tokens_[last.end - 1].kind == TokenKind::literal)
        pattern.finalCharacter_ = static_cast<unsigned char>(pattern.tokens_[last.end - 1].character);
    return pattern;
}

void IgnorePattern::chooseShape() {
    // "**/name" (or "**/**/name") matches the name at any depth, which is what
    // an unanchored "name" does.
    std::size_t leadingAnyDepth = 0;
    while (leadingAnyDepth < segments_.size() && segments_[leadingAnyDepth].anyDepth) ++leadingAnyDepth;
    if (anchored_ && leadingAnyDepth > 0 && leadingAnyDepth + 1 == segments_.size()) {
        segments_.erase(segments_.begin(), segments_.begin() + static_cast<std::ptrdiff_t>(leadingAnyDepth));
        anchored_ = false;
    }

    auto literalRun = [this](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t at = begin; at < end; ++at)
            if (tokens_[at].kind != TokenKind::literal) return false;
        return true;
    };
    auto isLiteral = [&](const Segment& segment) {
        return !segment.anyDepth && literalRun(segment.begin, segment.end);
    };
    auto appendLiteral = [this](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t at = begin; at < end; ++at) literal_ += tokens_[at].character;
    };

    std::size_t literalSegments = 0;
    while (literalSegments < segments_.size() && isLiteral(segments_[literalSegments])) {
        if (literalSegments > 0) literal_ += '/';
        appendLiteral(segments_[literalSegments].begin, segments_[literalSegments].end);
        ++literalSegments;
    }
    if (literalSegments == segments_.size()) {
        shape_ = Shape::literal;
        return;
    }
    if (anchored_ && literalSegments + 1 == segments_.size() && segments_.back().anyDepth) {
        if (!literal_.empty()) literal_ += '/';
        shape_ = Shape::inside;
        return;
    }
    literal_.clear();
    if (anchored_ || segments_.size() != 1) return;

    // A name pattern of literals and one '*' at either end.
    const Segment& only = segments_.front();
    const std::uint32_t count = only.end - only.begin;
    if (count == 0) return;
    if (tokens_[only.begin].kind == TokenKind::star && literalRun(only.begin + 1, only.end)) {
        appendLiteral(only.begin + 1, only.end);
        shape_ = Shape::suffix;
    } else if (tokens_[only.end - 1].kind == TokenKind::star && literalRun(only.begin, only.end - 1)) {
        appendLiteral(only.begin, only.end - 1);
        shape_ = Shape::prefix;
    }
}

bool IgnorePattern::matches(std::string_view text) const {
    switch (shape_) {
        case Shape::literal:
            return text.size() == literal_.size() && equalsAt(text, 0, literal_, ignoreCase_);
        case Shape::suffix:
            return text.size() >= literal_.size() &&
                   equalsAt(text, text.size() - literal_.size(), literal_, ignoreCase_);
        case Shape::prefix:
            return startsWith(text, literal_, ignoreCase_);
        case Shape::inside:
            return text.size() > literal_.size() && startsWith(text, literal_, ignoreCase_);
        case Shape::general:
            break;
    }
    return anchored_ ? matchSegments(0, text) : matchSegment(segments_.front(), text);
}

// `rest` is the text from the start of a segment on; empty when no segment
// is left (paths have no empty segments).
bool IgnorePattern::matchSegments(std::size_t first, std::string_view rest) const {
    for (std::size_t index = first; index < segments_.size(); ++index) {
        const Segment& segment = segments_[index];
        if (segment.anyDepth) {
            if (index + 1 == segments_.size()) return !rest.empty();
            for (;;) {
                if (matchSegments(index + 1, rest)) return true;
                const std::size_t slash = rest.find('/');
                if (slash == std::string_view::npos) return false;
                rest.remove_prefix(slash + 1);
            }
        }
        if (rest.empty()) return false;
        const std::size_t slash = rest.find('/');
        if (!matchSegment(segment, rest.substr(0, slash))) return false;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    return rest.empty();
}

bool IgnorePattern::tokenAccepts(const Token& token, char character) const {
    switch (token.kind) {
        case TokenKind::literal:
            return token.character == character;
        case TokenKind::anyCharacter:
            return true;
        case TokenKind::set:
            return hasCharacter(sets_[token.set], static_cast<unsigned char>(character));
        case TokenKind::star:
            break;
    }
    return false;
}

// `text` holds no '/'.
bool IgnorePattern::matchSegment(const Segment& segment, std::string_view text) const {
    std::uint32_t token = segment.begin;
    std::size_t at = 0;
    std::uint32_t afterStar = segment.end;  // the token after the last '*' met, none yet
    std::size_t starResume = 0;             // where that '*' resumes when backtracking
    bool starMet = false;
    while (at < text.size()) {
        if (token < segment.end && tokens_[token].kind == TokenKind::star) {
            afterStar = ++token;
            starResume = at;
            starMet = true;
        } else if (token < segment.end && tokenAccepts(tokens_[token], ignoreCase_ ? lowered(text[at]) : text[at])) {
            ++token;
            ++at;
        } else if (starMet) {
            token = afterStar;
            at = ++starResume;
        } else {
            return false;
        }
    }
    while (token < segment.end && tokens_[token].kind == TokenKind::star) ++token;
    return token == segment.end;
}

}  // namespace ferrow::ignore
