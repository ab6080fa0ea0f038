// One character of UTF-8 text, as both the check of the C interface's
// strings and the Windows layer's conversion to UTF-16 read it. Portable:
// it belongs to no system, so it sits beside the platform interface.
#ifndef FERROW_PLATFORM_UTF8_POINT_H
#define FERROW_PLATFORM_UTF8_POINT_H

#include <cstddef>
#include <cstdint>

namespace ferrow::platform {

// Reads the character at `at` of `bytes[0, length)` into `point`, and the
// bytes its form takes into `width`. False for what no UTF-8 writer makes: a
// stray continuation byte, a lead byte of no form, a form cut short, an
// overlong form, a point above U+10FFFF. A surrogate (U+D800 to U+DFFF) in
// its three-byte form is read as it stands: whether it may stand there
// (WTF-8) is the caller's to judge.
inline bool readUtf8Point(const unsigned char* bytes, std::size_t length, std::size_t at, std::uint32_t& point,
                          std::size_t& width) {
    const unsigned lead = bytes[at];
    std::size_t continuation = 0;
    point = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation = 1;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation = 2;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation = 3;
        point = lead & 0x07;
    } else if (lead >= 0x80) {
        return false;
    }
    if (length - at <= continuation) return false;
    for (std::size_t next = 1; next <= continuation; ++next) {
        const unsigned byte = bytes[at + next];
        if ((byte & 0xC0) != 0x80) return false;
        point = (point << 6) | (byte & 0x3F);
    }
    const std::uint32_t smallest = continuation == 1 ? 0x80 : continuation == 2 ? 0x800 : 0x10000;
    if ((continuation > 0 && point < smallest) || point > 0x10FFFF) return false;
    width = continuation + 1;
    return true;
}

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_UTF8_POINT_H
