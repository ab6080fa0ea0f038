#include "output/size_format.h"

#include <cstdio>

namespace ferrow_du {
namespace {

// du's human form: one decimal below 10 of a unit, whole units above, each
// rounded up, so that a size is never shown smaller than it is.
std::string humanText(std::uint64_t bytes, std::uint64_t base) {
    if (bytes < base) return std::to_string(bytes);
    const char* const letters = base == 1000 ? "kMGTPE" : "KMGTPE";
    int exponent = 0;
    std::uint64_t unitBytes = 1;
    while (exponent < 6 && bytes / unitBytes >= base) {
        unitBytes *= base;
        ++exponent;
    }
    std::uint64_t whole = bytes / unitBytes;
    const std::uint64_t rest = bytes % unitBytes;
    char text[32];
    if (whole < 10) {
        // rest * 10 stays below 2^64: a unit is at most 2^60.
        std::uint64_t tenths = (rest * 10 + unitBytes - 1) / unitBytes;
        if (tenths == 10) {
            ++whole;
            tenths = 0;
        }
        if (whole < 10) {
            std::snprintf(text, sizeof text, "%llu.%llu%c", static_cast<unsigned long long>(whole),
                          static_cast<unsigned long long>(tenths), letters[exponent - 1]);
            return text;
        }
    } else if (rest > 0) {
        ++whole;
    }
    if (whole >= base && exponent < 6) {
        std::snprintf(text, sizeof text, "1.0%c", letters[exponent]);
        return text;
    }
    std::snprintf(text, sizeof text, "%llu%c", static_cast<unsigned long long>(whole), letters[exponent - 1]);
    return text;
}

}  // namespace

std::string sizeText(std::uint64_t bytes, const SizeUnit& unit) {
    switch (unit.kind) {
        case SizeUnit::Kind::human:
            return humanText(bytes, 1024);
        case SizeUnit::Kind::humanSi:
            return humanText(bytes, 1000);
        case SizeUnit::Kind::blocks:
            break;
    }
    const std::uint64_t blocks = bytes / unit.blockSize + (bytes % unit.blockSize != 0 ? 1 : 0);
    return std::to_string(blocks) + unit.suffix;
}

}  // namespace ferrow_du
