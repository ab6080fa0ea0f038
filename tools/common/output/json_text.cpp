/*
 * Turns byte strings that may not be valid UTF-8 into JSON string literals, and into base64 where
 * the exact bytes are wanted. appendJsonString first converts text beyond ASCII to UTF-8 where the
 * host conversion applies, then alternates between copying a run of plain ASCII and handling the
 * byte or sequence that ended it. utf8SequenceLength decides whether bytes beyond ASCII are copied
 * or replaced.
 */
#include "common/output/json_text.h"

#include <algorithm>
#include <cstdint>

#include "common/system/host_system.h"

namespace ferrow_tools {
namespace {

// The cast matters where char is signed: a byte such as 0xE9 would be negative there and count as
// below 0x80.
bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<std::uint8_t>(byte) < 0x80; });
}

}  // namespace

// The lead byte sets the length and, for four leads, narrows the range of the second byte, which
// is enough to shut out overlong forms, surrogates and points above U+10FFFF. E2 82 AC gives 3; E0
// 80 80 gives 0, since 0x80 is below the 0xA0 that lead E0 demands.
std::size_t utf8SequenceLength(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byteAt(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // The size is tested first, so a sequence cut off at the end of the text gives 0 and byteAt
    // never reads past it.
    if (bytes.size() < length || byteAt(1) < low || byteAt(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byteAt(i) < 0x80 || byteAt(i) > 0xBF) return 0;
    return length;
}

bool appendJsonString(std::string& out, std::string_view bytes) {
    // Text of another code page than UTF-8 (a Windows ANSI code page) is
    // converted first; only bytes that are invalid in it are replaced.
    thread_local std::string converted;
    // The view may now point into the thread's own buffer, which a later call on this thread can
    // overwrite; nothing here keeps it after returning.
    if (!isAscii(bytes) && hostTextToUtf8(bytes, converted)) bytes = converted;
    static const char kHex[] = "0123456789abcdef";
    bool wellFormed = true;
    out += '"';
    std::size_t position = 0;
    while (position < bytes.size()) {
        // Most names are plain printable ASCII: copy such a run in one go.
        std::size_t runEnd = position;
        while (runEnd < bytes.size()) {
            const auto byte = static_cast<std::uint8_t>(bytes[runEnd]);
            if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') break;
            ++runEnd;
        }
        out.append(bytes.substr(position, runEnd - position));
        position = runEnd;
        if (position == bytes.size()) break;

        const auto byte = static_cast<std::uint8_t>(bytes[position]);
        if (byte >= 0x80) {
            const std::size_t length = utf8SequenceLength(bytes.substr(position));
            if (length == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD
                wellFormed = false;
                // Skips one byte only, so valid text right after a bad byte survives: 61 FF 62
                // becomes a, U+FFFD, b.
                ++position;
            } else {
                out.append(bytes.substr(position, length));
                position += length;
            }
            continue;
        }
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += static_cast<char>(byte);
                }
        }
        ++position;
    }
    out += '"';
    return wellFormed;
}

void appendBase64(std::string& out, std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t position = 0;
    for (; position + 3 <= bytes.size(); position += 3) {
        const std::uint32_t group = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[position])) << 16 |
                                    static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[position + 1])) << 8 |
                                    static_cast<std::uint8_t>(bytes[position + 2]);
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - position;
    if (rest == 0) return;
    // The one or two bytes left sit at the top of the group with zero bits below, and '=' fills
    // the places that carry no data. "Ma" gives 0x4D6100, so indexes 19, 22 and 4 and the text
    // TWE=; "M" alone gives TQ==.
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[position])) << 16;
    if (rest == 2) group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[position + 1])) << 8;
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
}

}  // namespace ferrow_tools
