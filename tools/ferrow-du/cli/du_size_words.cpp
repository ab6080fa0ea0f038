/*
 * Turns a SIZE word into a byte count, with one reader behind both entry points. The reader splits
 * digits from unit, multiplies the two with overflow checks and keeps the unit's spelling; each
 * entry point then adds its own range rule. The caller's unit or threshold is written only on
 * success.
 */
#include "cli/du_size_words.h"

#include <cctype>
#include <cstring>

namespace ferrow_du {
namespace {

struct SizeWord {
    bool hasNumber = false;
    std::uint64_t bytes = 0;
    std::string unitText;  // as du writes it after a count
};

bool readSizeWord(const std::string& word, SizeWord& size, std::string& reason) {
    std::size_t position = 0;
    std::uint64_t number = 0;
    while (position < word.size() && std::isdigit(static_cast<unsigned char>(word[position]))) {
        const std::uint64_t digit = static_cast<std::uint64_t>(word[position] - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently to a small size.
        if (number > (UINT64_MAX - digit) / 10) {
            reason = "too large";
            return false;
        }
        number = number * 10 + digit;
        ++position;
        size.hasNumber = true;
    }
    const std::string unit = word.substr(position);
    if (!size.hasNumber && unit.empty()) {
        reason = "give a number, a unit (K, M, G, ...) or both";
        return false;
    }
    std::uint64_t multiplier = 1;
    if (!unit.empty()) {
        static const char kLetters[] = "KMGTPE";
        const char letter = unit[0] == 'k' ? 'K' : unit[0];
        const char* found = std::strchr(kLetters, letter);
        const std::string tail = unit.substr(1);
        if (found == nullptr || (!tail.empty() && tail != "B" && tail != "iB")) {
            reason = "not a size (a unit is K, M, G, T, P or E, with B for powers of 1000)";
            return false;
        }
        const std::uint64_t base = tail == "B" ? 1000 : 1024;
        // One factor per letter up to the one found: "M" is second, so 1024 * 1024 = 1048576. Even
        // E fits in 64 bits (2^60).
        for (const char* step = kLetters; step <= found; ++step) multiplier *= base;
        size.unitText = tail == "B" && letter == 'K' ? "kB" : std::string(1, letter) + tail;
    }
    if (!size.hasNumber) number = 1;
    // The zero test guards the division, so "0K" passes as 0 bytes; "15E" fits, "16E" would be
    // 2^64 and is refused.
    if (number != 0 && multiplier > UINT64_MAX / number) {
        reason = "too large";
        return false;
    }
    size.bytes = number * multiplier;
    return true;
}

}  // namespace

bool parseBlockSize(const std::string& word, SizeUnit& unit, std::string& reason) {
    SizeWord size;
    if (!readSizeWord(word, size, reason)) return false;
    if (size.bytes == 0) {
        reason = "a block size of 0";
        return false;
    }
    unit.kind = SizeUnit::Kind::blocks;
    unit.blockSize = size.bytes;
    // "M" counts in blocks of 1048576 with suffix "M"; "4M" has blocks of 4194304 and no suffix.
    unit.suffix = size.hasNumber ? "" : size.unitText;
    return true;
}

bool parseThreshold(const std::string& word, std::int64_t& threshold, std::string& reason) {
    const bool atMost = !word.empty() && word[0] == '-';
    SizeWord size;
    if (!readSizeWord(atMost ? word.substr(1) : word, size, reason)) return false;
    // Keeps the cast and the negation below in range: "7E" passes, "8E" (2^63) is refused with
    // either sign.
    if (size.bytes > static_cast<std::uint64_t>(INT64_MAX)) {
        reason = "too large";
        return false;
    }
    // du refuses "-0", which would keep nothing but empty entries by accident.
    if (atMost && size.bytes == 0) {
        reason = "a negative threshold must not be 0";
        return false;
    }
    threshold = atMost ? -static_cast<std::int64_t>(size.bytes) : static_cast<std::int64_t>(size.bytes);
    return true;
}

}  // namespace ferrow_du
