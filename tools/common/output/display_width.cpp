/*
 * Decodes UTF-8, measures code points in terminal columns and replaces what a terminal should not
 * receive with '?'. appendShownText is the entry for output: for a terminal it tries
 * appendForTerminal, which decodes and tests one character at a time, and otherwise it appends the
 * text as it came. Widths come from binary searches of two constant range tables, whose order the
 * search relies on.
 */
#include "common/output/display_width.h"

#include <cstddef>

#include "common/output/json_text.h"

namespace ferrow_tools {
namespace {

// Both ends are inclusive, so a single code point is written with first equal to last.
struct Range {
    std::uint32_t first, last;
};

// Binary search over the half-open span [low, high); the ranges must be ascending and must not
// overlap within one table, or a member can be missed.
bool inRanges(std::uint32_t point, const Range* ranges, std::size_t count) {
    std::size_t low = 0, high = count;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (point > ranges[middle].last)
            low = middle + 1;
        else if (point < ranges[middle].first)
            high = middle;
        else
            return true;
    }
    return false;
}

// Sorted; the main blocks of combining marks, joiners and variation selectors.
const Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},   {0x05C1, 0x05C2},   {0x05C4, 0x05C5},
    {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},   {0x06D6, 0x06DC},   {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711}, {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D},   {0x0951, 0x0957},   {0x0962, 0x0963},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F}, {0x20D0, 0x20FF},   {0x302A, 0x302D},   {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0x1F3FB, 0x1F3FF}, {0xE0000, 0xE0FFF},
};

// Sorted; East Asian Wide and Fullwidth, and the emoji blocks.
const Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F2FF},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

}  // namespace

// A length of 0 means the bytes begin no valid sequence, and the caller must then step forward
// itself. Test the length and not the result, since a NUL byte also gives 0, with length 1.
std::uint32_t decodeUtf8(std::string_view bytes, std::size_t& length) {
    length = utf8SequenceLength(bytes);
    if (length == 0) return 0;
    const unsigned char lead = static_cast<unsigned char>(bytes[0]);
    if (length == 1) return lead;
    // The mask keeps the payload bits of the lead byte, and each later byte adds six. For E2 82 AC
    // the mask is 0x0F, so the value goes 0x2, 0x82, 0x20AC.
    std::uint32_t point = lead & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3Fu);
    return point;
}

// Returns false with `out` untouched when nothing had to be replaced, leaving the caller to append
// the original; "a<tab>b" appends "a?b" and returns true.
bool appendForTerminal(std::string& out, std::string_view text) {
    // Plain printable ASCII, by far the most names, needs no decoding.
    std::size_t first = 0;
    while (first < text.size() && static_cast<unsigned char>(text[first]) >= 0x20 &&
           static_cast<unsigned char>(text[first]) < 0x7F)
        ++first;
    std::size_t position = first;
    bool changed = false;
    std::string shown(text.substr(0, first));
#if defined(_WIN32)
    // Names are text of the ANSI code page here, which need not be UTF-8
    // (system/host_system.h), and the console shows them through their code page:
    // only the ASCII controls are taken out.
    for (; position < text.size(); ++position) {
        const unsigned char byte = static_cast<unsigned char>(text[position]);
        const bool control = byte < 0x20 || byte == 0x7F;
        shown += control ? '?' : text[position];
        changed = changed || control;
    }
#endif
    // On Windows the loop above has already reached the end, so this one does not run.
    while (position < text.size()) {
        std::size_t length = 0;
        const std::uint32_t point = decodeUtf8(text.substr(position), length);
        if (length == 0 || isControlCodePoint(point)) {
            shown += '?';
            changed = true;
            // An invalid byte is skipped alone, so decoding can resume at the next one; a valid
            // control is skipped whole, so C2 85 becomes one '?'.
            position += length == 0 ? 1 : length;
        } else {
            shown.append(text.substr(position, length));
            position += length;
        }
    }
    if (!changed) return false;
    out += shown;
    return true;
}

int codePointWidth(std::uint32_t point) {
    // Both tables start at 0x300 or later, so lower code points need no search.
    if (point < 0x300) return 1;
    // Zero width must be tested first because the tables overlap: 0x3099 lies in the wide range
    // 0x3041 to 0x33FF but takes no column.
    if (inRanges(point, kZeroWidth, sizeof kZeroWidth / sizeof kZeroWidth[0])) return 0;
    if (inRanges(point, kWide, sizeof kWide / sizeof kWide[0])) return 2;
    return 1;
}

// Besides the ASCII and C1 controls, this covers the bidirectional embeddings, overrides and
// isolates, which can reorder the text displayed around them.
bool isControlCodePoint(std::uint32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

void appendShownText(std::string& out, std::string_view text, bool toTerminal) {
    if (!toTerminal || !appendForTerminal(out, text)) out += text;
}

}  // namespace ferrow_tools
