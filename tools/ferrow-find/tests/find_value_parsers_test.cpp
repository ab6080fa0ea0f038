/*
 * Checks the parsers of command-line values: parsePermission turns an octal or symbolic mode into
 * a form and bits, while checkTagText and checkTagList accept or refuse tag text. They return
 * false on refusal, and the tag checks then give a reason, of which only a fragment is compared.
 */
#include "cli/find_value_parsers.h"

#include <gtest/gtest.h>

namespace ferrow_find {
namespace {

// A leading '-' selects Form::all, a leading '/' Form::any, and no prefix Form::exact.
TEST(FerrowFindPermission, ReadsFindsThreeForms) {
    using Form = PermissionTest::Form;
    struct Case {
        const char* value;
        Form form;
        // Symbolic clauses apply from left to right, starting from no bits: "a=rwx,o-w" sets 0777,
        // then clears 0002, leaving 0775.
        std::uint32_t bits;
    } cases[] = {
        {"644", Form::exact, 0644},       {"-111", Form::all, 0111},   {"/0022", Form::any, 0022},
        {"4755", Form::exact, 04755},     {"u+x", Form::exact, 0100},  {"-u=rw,g=r", Form::all, 0640},
        {"/a+x", Form::any, 0111},        {"g+s", Form::exact, 02000}, {"+t", Form::exact, 01000},
        {"a=rwx,o-w", Form::exact, 0775},
    };
    for (const Case& c : cases) {
        PermissionTest test;
        std::string reason;
        ASSERT_TRUE(parsePermission(c.value, test, reason)) << c.value << ": " << reason;
        EXPECT_EQ(test.form, c.form) << c.value;
        EXPECT_EQ(test.bits, c.bits) << c.value;
    }
    // Refused are a missing mode, a digit that is not octal, a value above 07777, a clause without
    // an operator or with an unknown letter, and the empty clause after a trailing comma.
    for (const char* bad : {"", "-", "8", "77777", "u", "u+q", "rw", "u+x,"}) {
        PermissionTest test;
        std::string reason;
        EXPECT_FALSE(parsePermission(bad, test, reason)) << bad;
    }
}

TEST(FerrowFindTagValues, RefuseWhatTheTagGrammarCannotCarry) {
    struct Case {
        const char* value;
        bool asList;         // --tags LIST rather than a single tag's text
        const char* reason;  // nullptr: accepted
        // Matters only for single text: a comma is refused in an extension but accepted elsewhere.
        // In a list the tag's own form decides, so ".txt,.c" fails while "@a,b" passes.
        bool isExtension = false;
    } cases[] = {
        {"txt", false, nullptr},
        {"a,b", false, nullptr},  // a comma in --prefix or --contains may be meant
        {"txt,c", false, "comma", true},
        {"a\tb", false, nullptr},  // only the space separates tags
        {"a b", false, "cannot contain a space"},
        {" a", false, "cannot contain a space"},
        {"", false, "empty"},
        {".txt #read @port", true, nullptr},
        {"  .txt   .doc ", true, nullptr},
        {".TXT", true, nullptr},
        {"txt", true, "'txt' matches no name"},
        {".txt .", true, "'.' matches no name"},
        {"#", true, "'#' matches no name"},
        {"*.txt", true, "'*.txt' matches no name"},
        {"", true, "holds no tag"},
        {"   ", true, "holds no tag"},
        {".txt,.c", true, "comma"},
        {"@a,b", true, nullptr},
    };
    for (const Case& c : cases) {
        std::string reason;
        const bool accepted = c.asList ? checkTagList(c.value, reason) : checkTagText(c.value, c.isExtension, reason);
        EXPECT_EQ(accepted, c.reason == nullptr) << "'" << c.value << "': " << reason;
        if (c.reason != nullptr) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.value << ": " << reason;
        }
    }
}

}  // namespace
}  // namespace ferrow_find
