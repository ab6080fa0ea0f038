// Names between the host's code page (the process's ANSI code page, in which
// every string of the interface is) and the UTF-16 of the file system.
//
// The host's paths are opened by the system's ANSI calls, which translate
// them and then normalise them; a name survives both only when the code page
// holds every character of it, it holds no character that a path cannot
// carry in a name (isUnwritableInPaths: a backslash, which a Linux file
// system seen through Wine may hold, would make the name two), and it ends in
// neither a dot nor a space (the normalisation strips those). For any other
// name the conversion gives a substitute that opens nothing: the code page's
// default character, which no real name contains, in place of each character
// the code page cannot hold or a path cannot carry, and of each trailing dot
// or space (a leading dot stays, so a dot name is still one).
#ifndef FERROW_PLATFORM_WIN32_CODE_PAGE_NAMES_H
#define FERROW_PLATFORM_WIN32_CODE_PAGE_NAMES_H

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/listing.h"

namespace ferrow::platform {

// Converts `length` UTF-16 units of `name` into `buffer`, which is grown but
// never shrunk, so that a reused buffer costs no allocation; the result is
// NUL-terminated and its length is stored in `hostLength`. Returns true when
// the result names exactly this name for the host, false when it is the
// substitute described above.
bool toHostName(const wchar_t* name, std::size_t length, std::string& buffer, std::size_t& hostLength);

// The name the file tag tests when the host gets a substitute: as toHostName,
// but every character the code page holds stays as it is (trailing dots and
// spaces, backslashes); only what the code page cannot hold becomes the
// default character.
void toTagName(const wchar_t* name, std::size_t length, std::string& buffer, std::size_t& hostLength);

// Converts `length` UTF-16 units of `name` to UTF-8 in `utf8`, whatever the
// host's code page; an unpaired surrogate becomes U+FFFD.
void toUtf8(const wchar_t* name, std::size_t length, std::string& utf8);

// The exact UTF-8 form of `length` UTF-16 units of `name`, for a search whose
// names are UTF-8 (NameEncoding::utf8), into `buffer` as toHostName writes
// it: NUL-terminated, grown but never shrunk, its length in `written`. A
// surrogate pair is the four bytes of its character; an unpaired surrogate
// is WTF-8, the three bytes of its own value. Returns false when there was
// one, so that the result is WTF-8 and not UTF-8.
bool toWtf8(const wchar_t* name, std::size_t length, std::string& buffer, std::size_t& written);

// Whether a path cannot carry `unit` inside a name: the separators, the
// stream separator ':', the wildcards * ? " < > | and the control characters.
bool isUnwritableInPaths(wchar_t unit);

// Converts text of the host's code page to UTF-16; false (and `wide` empty)
// when the text is not valid in that code page. With NameEncoding::utf8 the
// text is UTF-8, or WTF-8 as toWtf8 writes it, so that a path a search
// handed out opens the same file when given back.
bool toWide(const std::string& text, std::wstring& wide, NameEncoding names = NameEncoding::host);

// Whether `path` ends in a separator, a backslash or a slash, taken by
// characters of the host's code page (or of UTF-8, with
// NameEncoding::utf8): the trail byte of a double-byte character is never a
// separator, even where it has the backslash's value.
bool endsWithSeparator(const std::string& path, NameEncoding names = NameEncoding::host);

// Where the last name of `path` begins: after its last separator, or after
// the colon of a drive-relative "X:name"; 0 when it has neither. By
// characters, as endsWithSeparator.
std::size_t lastNameStart(const std::string& path, NameEncoding names = NameEncoding::host);

// Whether `path` is a bare drive such as "C:", which names that drive's
// current directory.
bool isBareDrive(const std::string& path);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_WIN32_CODE_PAGE_NAMES_H
