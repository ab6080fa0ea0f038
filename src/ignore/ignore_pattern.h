// The glob of one ignore line, compiled: what is left of the line once the
// negation '!', the directory-only '/' at its end and an anchoring '/' at its
// start are taken off. Immutable after compile, so any number of threads may
// match against one pattern at once.
//
// A pattern is matched against a name (unanchored: no '/' in the line) or a
// path relative to its ignore file's directory (anchored). '*', '?' and
// bracket expressions stay inside one path segment; a segment that is only
// asterisks matches any number of whole segments (one or more when it ends
// the pattern). With letter case ignored, an ASCII letter of the glob, of a
// range or of a class matches that letter in either case. Common shapes (a literal, "*.ext", "prefix*", "dir/**") are
// recognised at compile time and matched without the general matcher.
#ifndef FERROW_IGNORE_IGNORE_PATTERN_H
#define FERROW_IGNORE_IGNORE_PATTERN_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::ignore {

class IgnorePattern {
public:
    // Compiles `glob`, whose backslash escapes are still in it. An anchored
    // glob is split into segments at each '/', a name glob is one segment.
    // Empty when the glob can never match anything: an unterminated bracket
    // expression, an unknown character class, a trailing lone backslash, or an
    // empty segment.
    static std::optional<IgnorePattern> compile(std::string_view glob, bool anchored, bool ignoreCase = false);

    bool anchored() const { return anchored_; }

    // `text` is the entry's name for an unanchored pattern and its path
    // relative to the ignore file's directory for an anchored one. Never
    // allocates.
    bool matches(std::string_view text) const;

    // The byte every text this pattern matches ends with, or -1 when there is
    // no such byte: a caller that checks it first skips most non-matching
    // patterns at the cost of one comparison. Ignoring case, it is the
    // lower-case form, to be compared with the text's last byte lowered.
    int finalCharacter() const { return finalCharacter_; }

private:
    // The shapes matched without the general matcher; `literal_` holds the
    // fixed part of each.
    enum class Shape : std::uint8_t {
        literal,  // the whole text
        suffix,   // "*" + literal_: the text ends with literal_
        prefix,   // literal_ + "*": the text starts with literal_ and has no '/' after it
        inside,   // literal_ + "/**": anything below the directory literal_
        general,
    };
    enum class TokenKind : std::uint8_t { literal, anyCharacter, star, set };
    struct Token {
        TokenKind kind;
        char character;     // for literal
        std::uint32_t set;  // index into sets_, for set
    };
    // A segment's tokens are tokens_[begin, end); a segment of asterisks alone
    // has none and matches whole segments instead.
    struct Segment {
        bool anyDepth;
        std::uint32_t begin;
        std::uint32_t end;
    };
    using CharacterSet = std::array<std::uint64_t, 4>;

    bool matchSegments(std::size_t first, std::string_view rest) const;
    bool matchSegment(const Segment& segment, std::string_view text) const;
    // `character` is already lowered when case is ignored.
    bool tokenAccepts(const Token& token, char character) const;
    void chooseShape();

    bool anchored_ = false;
    bool ignoreCase_ = false;  // literal tokens and literal_ are then lower case
    int finalCharacter_ = -1;
    Shape shape_ = Shape::general;
    std::string literal_;
    std::vector<Token> tokens_;
    std::vector<Segment> segments_;
    std::vector<CharacterSet> sets_;
};

}  // namespace ferrow::ignore

#endif  // FERROW_IGNORE_IGNORE_PATTERN_H
