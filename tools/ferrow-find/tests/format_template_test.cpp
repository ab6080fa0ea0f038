/*
 * Checks the templates of --format: checkFormatTemplate accepts or refuses one, and
 * appendFormatted fills it from a ResultRecord. Records are built by hand, so no file needs to
 * exist.
 */
#include "output/format_template.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ferrow_find {
namespace {

TEST(FerrowFindFormatTemplate, FillsEveryPlaceholder) {
    ResultRecord record;
    record.file.fullPath = "dir/sub/-a.tar.gz";
    record.file.name = "-a.tar.gz";
    // The folder keeps its trailing '/', which {//} leaves out.
    record.file.folder = "dir/sub/";
    record.file.size = 2048;
    record.file.lastWriteTime = "2024-03-01 00:00:00";
    record.info.depth = 2;
    // The owner is marked as present but its ids stay at their defaults, which the expected line
    // shows as root:root.
    record.info.details = kEntryMode | kEntryOwner;
    record.info.mode = S_IFREG | 0640;
    struct Case {
        const char* formatTemplate;
        bool human;
        // {.} and {/.} drop only the last extension, so "-a.tar.gz" becomes "-a.tar". With human
        // set, 2048 / 1024 prints as 2.0K.
        const char* line;
    } cases[] = {
        // As text, a name that begins with '-' stays as it is.
        {"{}|{/}|{//}|{.}|{/.}", false, "dir/sub/-a.tar.gz|-a.tar.gz|dir/sub|dir/sub/-a.tar|-a.tar"},
        {"{size} {time} {kind} {mode} {owner}:{group} {depth}", false,
         "2048 2024-03-01 00:00:00 file -rw-r----- root:root 2"},
        {"{size}", true, "2.0K"},
        {"{{}} {{size}} }}{{", false, "{} {size} }{"},
        {"plain text; $(rm -rf ~) `x`", false, "plain text; $(rm -rf ~) `x`"},
    };
    OwnerNames owners;
    for (const Case& c : cases) {
        std::string reason;
        ASSERT_TRUE(checkFormatTemplate(c.formatTemplate, reason)) << reason;
        std::string out;
        appendFormatted(out, c.formatTemplate, record, {false, c.human}, owners);
        EXPECT_EQ(out, c.line) << c.formatTemplate;
    }
}

TEST(FerrowFindFormatTemplate, ControlsInANameAreShownSafelyOnATerminal) {
    ResultRecord record;
    record.file.fullPath = "x\x1b]0;t\x07y";
    record.file.name = record.file.fullPath;
    OwnerNames owners;
    std::string out;
    appendFormatted(out, "<{/}>", record, {true, false}, owners);
    // The escape and bell bytes each become one '?', while the printable bytes between them stay.
    EXPECT_EQ(out, "<x?]0;t?y>");
}

TEST(FerrowFindFormatTemplate, RefusesUnknownPlaceholdersAndLoneBraces) {
    // Literal braces must be doubled, so a lone one is refused, and "{ }" does not count as "{}".
    for (const char* bad : {"{nope}", "{", "a}b", "{size", "{ }"}) {
        std::string reason;
        EXPECT_FALSE(checkFormatTemplate(bad, reason)) << bad;
        EXPECT_FALSE(reason.empty());
    }
}

}  // namespace
}  // namespace ferrow_find
