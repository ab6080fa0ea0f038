/*
 * Checks how PathColors wraps a folder and a name in terminal colour codes. The colours come from
 * a string in the LS_COLORS format or, without one, from a built-in set, and are chosen by entry
 * kind and by file name ending.
 */
#include "common/output/path_colors.h"

#include <gtest/gtest.h>

namespace ferrow_tools {
namespace {

// Gives append an empty string, so the result holds just the codes and text of one path.
std::string colored(const PathColors& colors, const std::string& folder, const std::string& name, EntryKind kind) {
    std::string out;
    colors.append(out, folder, name, kind);
    return out;
}

TEST(FerrowFindPathColors, KindsAndTheLongestExtensionFromLsColors) {
    // "a.tar.gz" matches both *.gz and *.tar.gz; the longer one wins although it stands later.
    // fi=0 still counts as a colour, so main.c is wrapped in codes.
    const PathColors colors("di=01;34:ln=36:pi=33:so=35:bd=1;33:cd=2;33:fi=0:*.gz=31:*.tar.gz=32:*.SH=4");
    struct Case {
        // Written in the directory colour with a reset of its own before the name starts. An empty
        // folder adds no codes.
        const char* folder;
        const char* name;
        EntryKind kind;
        const char* text;
    } cases[] = {
        {"src/", "main.c", EntryKind::regularFile, "\x1b[01;34msrc/\x1b[0m\x1b[0mmain.c\x1b[0m"},
        {"", "sub", EntryKind::directory, "\x1b[01;34msub\x1b[0m"},
        {"", "l", EntryKind::symbolicLink, "\x1b[36ml\x1b[0m"},
        {"", "p", EntryKind::fifo, "\x1b[33mp\x1b[0m"},
        {"", "s", EntryKind::socket, "\x1b[35ms\x1b[0m"},
        {"", "b", EntryKind::blockDevice, "\x1b[1;33mb\x1b[0m"},
        {"", "c", EntryKind::characterDevice, "\x1b[2;33mc\x1b[0m"},
        {"", "a.gz", EntryKind::regularFile, "\x1b[31ma.gz\x1b[0m"},
        {"", "a.tar.gz", EntryKind::regularFile, "\x1b[32ma.tar.gz\x1b[0m"},
        {"", "run.sh", EntryKind::regularFile, "\x1b[4mrun.sh\x1b[0m"},  // ASCII case ignored
    };
    for (const Case& c : cases) EXPECT_EQ(colored(colors, c.folder, c.name, c.kind), c.text) << c.name;
}

TEST(FerrowFindPathColors, BuiltInColoursAndNoForeignEscapes) {
    // A null pointer and an empty string both select the built-in colours, in which a plain file
    // without a known ending gets no codes at all.
    const PathColors defaults(nullptr);
    EXPECT_EQ(colored(defaults, "", "d", EntryKind::directory), "\x1b[01;34md\x1b[0m");
    EXPECT_EQ(colored(defaults, "", "plain", EntryKind::regularFile), "plain");
    EXPECT_EQ(colored(PathColors(""), "", "x.zip", EntryKind::regularFile), "\x1b[01;31mx.zip\x1b[0m");

    // A value that is not SGR codes is ignored rather than sent to the terminal.
    const PathColors hostile("di=1;34\x1b]0;title\x07:ln=:*.txt=0m\x1b[2J:*.md=35");
    // A refused value leaves its kind uncoloured; the built-in 01;34 does not step in. Entries are
    // judged one by one, so *.md after the bad ones still works.
    EXPECT_EQ(colored(hostile, "", "d", EntryKind::directory), "d");
    EXPECT_EQ(colored(hostile, "", "l", EntryKind::symbolicLink), "l");
    EXPECT_EQ(colored(hostile, "", "a.txt", EntryKind::regularFile), "a.txt");
    EXPECT_EQ(colored(hostile, "", "a.md", EntryKind::regularFile), "\x1b[35ma.md\x1b[0m");
}

}  // namespace
}  // namespace ferrow_tools
