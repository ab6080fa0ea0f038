// How the bytes of a name make characters, for the tool's own name tests:
// UTF-8 code points (the host's text on POSIX systems, and on Windows in the
// UTF-8 code page), or the characters of an ANSI code page, where each byte
// is one character unless it is a lead byte, which makes one character with
// the byte after it (in code page 932, 表 is 0x95 0x5C: its second byte has
// the value of '\' and must not be read as one).
#ifndef FERROW_TOOLS_SYSTEM_NAME_ENCODING_H
#define FERROW_TOOLS_SYSTEM_NAME_ENCODING_H

#include <bitset>

namespace ferrow_tools {

struct NameEncoding {
    bool utf8 = true;
    std::bitset<256> leadBytes;  // without utf8: the bytes that begin a two-byte character
};

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_SYSTEM_NAME_ENCODING_H
