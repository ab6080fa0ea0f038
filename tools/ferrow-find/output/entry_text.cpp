/*
 * Turns what a result record knows about an entry into the short texts that several output forms
 * print. The mode functions ask the record first whether its mode was read, and fall back to
 * question marks or an empty string. No state is kept between calls, so each answer depends on the
 * arguments alone.
 */
#include "output/entry_text.h"

#include <cstdio>

namespace ferrow_find {

const char* kindWord(EntryKind kind) {
    switch (kind) {
        case EntryKind::regularFile:
            return "file";
        case EntryKind::directory:
            return "directory";
        case EntryKind::symbolicLink:
            return "symlink";
        case EntryKind::fifo:
            return "pipe";
        case EntryKind::socket:
            return "socket";
        case EntryKind::blockDevice:
            return "block-device";
        case EntryKind::characterDevice:
            return "char-device";
        case EntryKind::other:
            break;
    }
    // Reached by `other` and by a value outside the enumerators. With no default label, a compiler
    // can warn when a new kind has no case.
    return "other";
}

namespace {

char kindLetter(EntryKind kind) {
    switch (kind) {
        case EntryKind::regularFile:
            return '-';
        case EntryKind::directory:
            return 'd';
        case EntryKind::symbolicLink:
            return 'l';
        case EntryKind::fifo:
            return 'p';
        case EntryKind::socket:
            return 's';
        case EntryKind::blockDevice:
            return 'b';
        case EntryKind::characterDevice:
            return 'c';
        case EntryKind::other:
            break;
    }
    return '?';
}

// The execute column of one class: x, or the special bit's letter, lower
// case when x is set as well.
char executeLetter(bool execute, bool special, char specialLetter) {
    if (!special) return execute ? 'x' : '-';
    // The special bit takes the place of x, so only the letter's case still tells whether x is
    // set: for the owner, 04755 gives 's' and 04644 gives 'S'.
    return execute ? specialLetter : static_cast<char>(specialLetter - 'a' + 'A');
}

}  // namespace

std::string modeText(const ResultRecord& record) {
    std::string text(1, kindLetter(record.info.kind));
    if (!record.knowsMode()) return text + "?????????";
    const std::uint32_t mode = record.info.mode;
    const std::uint32_t special[] = {04000, 02000, 01000};
    const char specialLetters[] = {'s', 's', 't'};
    for (int who = 0; who < 3; ++who) {
        // The shifts run 6, 3, 0 for owner, group and others, so 0754 reads rwx, r-x, r--.
        const int shift = 6 - 3 * who;
        text += (mode >> shift & 4) ? 'r' : '-';
        text += (mode >> shift & 2) ? 'w' : '-';
        text += executeLetter((mode >> shift & 1) != 0, (mode & special[who]) != 0, specialLetters[who]);
    }
    return text;
}

std::string permissionOctal(const ResultRecord& record) {
    if (!record.knowsMode()) return std::string();
    char text[8];
    // The mask drops the file type bits and leaves at most four octal digits, which fit the
    // buffer.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(record.info.mode & 07777));
    return text;
}

std::string humanSize(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes);
    static const char kUnits[] = "KMGTPE";
    std::size_t unit = 0;
    double value = static_cast<double>(bytes) / 1024;
    // sizeof counts the ending null, so the last unit index is 5 (E) and larger values stay in E.
    while (value >= 1024 && unit + 1 < sizeof kUnits - 1) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Rounded up, as ls does, so a size is never shown smaller than it is.
    const double tenths = static_cast<double>(static_cast<std::uint64_t>(value * 10 + 0.999999));
    // Tested after rounding: 1537 bytes give 16 tenths and "1.6K", while 10189 bytes (9.95K) give
    // 100 tenths and so "10K", not "10.0K".
    if (tenths < 100) {
        std::snprintf(text, sizeof text, "%.1f%c", tenths / 10, kUnits[unit]);
    } else {
        const std::uint64_t whole = static_cast<std::uint64_t>(value + 0.999999);
        // Rounding up can reach the next unit: 1048575 bytes round to 1024K and are written
        // "1.0M".
        if (whole >= 1024 && unit + 1 < sizeof kUnits - 1)
            std::snprintf(text, sizeof text, "1.0%c", kUnits[unit + 1]);
        else
            std::snprintf(text, sizeof text, "%llu%c", static_cast<unsigned long long>(whole), kUnits[unit]);
    }
    return text;
}

}  // namespace ferrow_find
