/*
 * Checks the two appenders that carry arbitrary bytes into JSON. One writes a quoted string and
 * returns whether the bytes were valid UTF-8; the other writes base64, from which the exact bytes
 * can be recovered. Both append to a string that the test hands in empty, so the result can be
 * compared whole.
 */
#include "common/output/json_text.h"

#include <gtest/gtest.h>

namespace ferrow_tools {
namespace {

TEST(FerrowFindJsonText, EscapesAndReplacesBytesThatAreNotUtf8) {
    struct Case {
        // A std::string with an explicit length where needed, since a const char* would end at the
        // NUL inside the six-byte case.
        std::string bytes;
        const char* literal;
        // The expected return value. Each bad byte gets its own U+FFFD (EF BF BD), so the two
        // bytes of the cut-short E2 82 give two.
        bool wellFormed;
    } cases[] = {
        {"plain.txt", "\"plain.txt\"", true},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", true},
        {"tab\tnl\ncr\r", "\"tab\\tnl\\ncr\\r\"", true},
        {std::string("nul\0x\x1f", 6), "\"nul\\u0000x\\u001f\"", true},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\"", true},                                             // é
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\"", true},                                   // U+1F600
        {"caf\xE9", "\"caf\xEF\xBF\xBD\"", false},                                            // Latin-1 é
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", false},                                  // overlong '/'
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", false},                  // surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", false},  // above U+10FFFF
        {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", false},                                  // cut short
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(appendJsonString(out, c.bytes), c.wellFormed) << c.literal;
        EXPECT_EQ(out, c.literal);
    }
}

// Lengths of one, two and three bytes end in "==", "=" and no padding. The bytes 00 FF show that
// neither NUL nor a high byte is lost: they give "AP8=".
TEST(FerrowFindJsonText, Base64KeepsEveryByte) {
    struct Case {
        std::string bytes;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"foobar", "Zm9vYmFy"},
        {"caf\xE9", "Y2Fm6Q=="},
        {std::string("\0\xFF", 2), "AP8="},
    };
    for (const Case& c : cases) {
        std::string out;
        appendBase64(out, c.bytes);
        EXPECT_EQ(out, c.encoded);
    }
}

}  // namespace
}  // namespace ferrow_tools
