#include "platform/win32/code_page_names.h"

#include <windows.h>

#include <cstdint>

#include "platform/utf8_point.h"

namespace ferrow::platform {
namespace {

// The largest number of bytes one UTF-16 unit becomes in any ANSI code page
// (three in UTF-8, for a unit outside a surrogate pair).
constexpr std::size_t kMaxBytesPerUnit = 3;

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool hostCodePageIsUtf8() {
    static const bool utf8 = GetACP() == CP_UTF8;
    return utf8;
}

// Converts to the host's code page without best-fit mapping: a character the
// code page cannot hold becomes the default character (for UTF-8, an unpaired
// surrogate, which no UTF-8 text can hold, fails instead). Returns the length
// written; `exact` says whether no character had to be replaced.
int convertExactly(const wchar_t* name, int length, std::string& buffer, bool& exact) {
    const int capacity = static_cast<int>(buffer.size());
    if (hostCodePageIsUtf8()) {
        const int written =
            WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, length, buffer.data(), capacity, nullptr, nullptr);
        exact = written > 0 || length == 0;
        return written;
    }
    BOOL usedDefault = FALSE;
    const int written =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, length, buffer.data(), capacity, nullptr, &usedDefault);
    exact = !usedDefault;
    return written;
}

// An unpaired surrogate in UTF-8: the conversion again, with each of them
// given as the default character.
int convertReplacingSurrogates(const wchar_t* name, int length, std::string& buffer) {
    int written = 0;
    for (int at = 0; at < length;) {
        int run = 0;
        while (at + run < length) {
            const wchar_t unit = name[at + run];
            if (isHighSurrogate(unit) && at + run + 1 < length && isLowSurrogate(name[at + run + 1])) {
                run += 2;
            } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
                break;
            } else {
                ++run;
            }
        }
        if (run > 0)
            written += WideCharToMultiByte(CP_UTF8, 0, name + at, run, buffer.data() + written,
                                           static_cast<int>(buffer.size()) - written, nullptr, nullptr);
        at += run;
        if (at < length) {
            buffer[static_cast<std::size_t>(written++)] = '?';
            ++at;
        }
    }
    return written;
}

// The conversion of toTagName; `exact` says whether the code page held every
// character.
int convertName(const wchar_t* name, std::size_t length, std::string& buffer, bool& exact) {
    const std::size_t needed = length * kMaxBytesPerUnit + 1;
    if (buffer.size() < needed) buffer.resize(needed < 1024 ? 1024 : needed);
    exact = true;
    int written = convertExactly(name, static_cast<int>(length), buffer, exact);
    if (!exact && hostCodePageIsUtf8()) written = convertReplacingSurrogates(name, static_cast<int>(length), buffer);
    return written;
}

}  // namespace

bool toWtf8(const wchar_t* name, std::size_t length, std::string& buffer, std::size_t& written) {
    const std::size_t needed = length * kMaxBytesPerUnit + 1;
    if (buffer.size() < needed) buffer.resize(needed < 1024 ? 1024 : needed);
    char* out = buffer.data();
    bool valid = true;
    for (std::size_t at = 0; at < length; ++at) {
        std::uint32_t point = static_cast<std::uint16_t>(name[at]);
        if (isHighSurrogate(name[at]) && at + 1 < length && isLowSurrogate(name[at + 1])) {
            point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<std::uint16_t>(name[at + 1]) - 0xDC00);
            ++at;
        } else if (isHighSurrogate(name[at]) || isLowSurrogate(name[at])) {
            valid = false;
        }
        if (point < 0x80) {
            *out++ = static_cast<char>(point);
        } else if (point < 0x800) {
            *out++ = static_cast<char>(0xC0 | (point >> 6));
            *out++ = static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (point >> 12));
            *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (point & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (point >> 18));
            *out++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    *out = '\0';
    written = static_cast<std::size_t>(out - buffer.data());
    return valid;
}

bool isUnwritableInPaths(wchar_t unit) {
    return unit < 32 || unit == L'\\' || unit == L'/' || unit == L':' || unit == L'*' || unit == L'?' || unit == L'"' ||
           unit == L'<' || unit == L'>' || unit == L'|';
}

void toTagName(const wchar_t* name, std::size_t length, std::string& buffer, std::size_t& hostLength) {
    bool exact = true;
    hostLength = static_cast<std::size_t>(convertName(name, length, buffer, exact));
    buffer[hostLength] = '\0';
}

bool toHostName(const wchar_t* name, std::size_t length, std::string& buffer, std::size_t& hostLength) {
    // A character no path can carry as part of a name (a separator, the
    // stream separator, a wildcard, a control character) becomes the default
    // character before the conversion: as a byte it could be the trail byte
    // of a double-byte character.
    bool writable = true;
    for (std::size_t at = 0; writable && at < length; ++at) writable = !isUnwritableInPaths(name[at]);
    std::wstring replaced;
    if (!writable) {
        replaced.assign(name, length);
        for (wchar_t& unit : replaced)
            if (isUnwritableInPaths(unit)) unit = L'?';
        name = replaced.data();
    }
    bool exact = true;
    int written = convertName(name, length, buffer, exact);
    exact = exact && writable;
    // The system's normalisation would strip trailing dots and spaces and so
    // open a sibling: they become the default character. Both are single
    // bytes in every ANSI code page and never a trail byte. A leading dot
    // stays, so that a dot name is still one (and "." and ".." stay the
    // listing's own entries).
    const int first = buffer[0] == '.' ? 1 : 0;
    const bool dotEntry = written == 1 ? buffer[0] == '.' : written == 2 && buffer[0] == '.' && buffer[1] == '.';
    for (int at = written - 1; !dotEntry && at >= first && (buffer[at] == '.' || buffer[at] == ' '); --at) {
        buffer[static_cast<std::size_t>(at)] = '?';
        exact = false;
    }
    hostLength = static_cast<std::size_t>(written);
    buffer[hostLength] = '\0';
    return exact;
}

void toUtf8(const wchar_t* name, std::size_t length, std::string& utf8) {
    const std::size_t needed = length * kMaxBytesPerUnit;
    if (utf8.size() < needed) utf8.resize(needed);
    const int written = length == 0 ? 0
                                    : WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), utf8.data(),
                                                          static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(written > 0 ? written : 0));
}

namespace {

// UTF-8 or WTF-8 to UTF-16: every form toWtf8 writes, and nothing else (no
// overlong form, nothing above U+10FFFF, no pair of surrogates written as two
// three-byte forms, which would read back as the character they pair to).
bool wtf8ToWide(const std::string& text, std::wstring& wide) {
    wide.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();
    bool afterHighSurrogate = false;
    for (std::size_t at = 0; at < length;) {
        std::uint32_t point;
        std::size_t width;
        if (!readUtf8Point(bytes, length, at, point, width)) return false;
        const bool high = point >= 0xD800 && point <= 0xDBFF;
        if (afterHighSurrogate && point >= 0xDC00 && point <= 0xDFFF) return false;
        afterHighSurrogate = high;
        if (point >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(point);
        }
        at += width;
    }
    return true;
}

}  // namespace

bool toWide(const std::string& text, std::wstring& wide, NameEncoding names) {
    if (names == NameEncoding::utf8) {
        if (wtf8ToWide(text, wide)) return true;
        wide.clear();
        return false;
    }
    wide.resize(text.size());
    const int written = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                            wide.data(), static_cast<int>(wide.size()));
    wide.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return written > 0 || text.empty();
}

std::size_t lastNameStart(const std::string& path, NameEncoding names) {
    // Only a walk from the start tells a separator from the trail byte of a
    // double-byte character that has its value. No byte of a UTF-8
    // character but the first is below 0x80.
    const bool byCodePage = names == NameEncoding::host;
    std::size_t start = 0;
    for (std::size_t at = 0; at < path.size(); ++at) {
        const auto byte = static_cast<unsigned char>(path[at]);
        if (byCodePage && IsDBCSLeadByte(byte) && at + 1 < path.size())
            ++at;
        else if (byte == '\\' || byte == '/' || (byte == ':' && at == 1))
            start = at + 1;
    }
    return start;
}

bool endsWithSeparator(const std::string& path, NameEncoding names) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/') && lastNameStart(path, names) == path.size();
}

bool isBareDrive(const std::string& path) {
    if (path.size() != 2 || path[1] != ':') return false;
    const char letter = path[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

}  // namespace ferrow::platform
