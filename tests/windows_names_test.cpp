// Every file found and named safely, whatever its name, its depth or the
// host's code page: trees of names from several scripts, look-alikes that a
// best-fit mapping would merge, double-byte characters whose trail byte is a
// backslash, trailing dots and spaces, trees deeper than MAX_PATH. Each case
// checks that no file is lost, that a name the code page holds is delivered
// exactly, and that every delivered path opens the file it names or nothing.
//
// script/stages/30-windows runs these under Wine twice: in C.UTF-8 (code page
// 1252) and in ja_JP.UTF-8 (code page 932); a case that needs a particular
// code page says so and is skipped in the other. Built everywhere; the cases
// exist only in Windows builds.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <ferrow/search_options.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "platform/listing.h"
#if defined(_WIN32)
#include "platform/win32/code_page_names.h"
#endif
#include "search_runner.h"
#include "windows_fixtures.h"

#if defined(_WIN32)
namespace ferrow {
namespace {

using testing::exactHostPath;
using testing::kWorkerCounts;
using testing::readThroughHostPath;
using testing::searchTree;
using testing::WideTree;

// Searches `root`, the host's spelling of the directory `rootRelative` (UTF-8,
// empty or ending in '/') of a WideTree, and checks its files `files` (UTF-8,
// relative to `root`) as the header says.
void expectEveryFileNamedSafely(const std::string& root, const std::string& rootRelative,
                                const std::vector<std::string>& files, const std::string& what) {
    for (int workers : kWorkerCounts) {
        SCOPED_TRACE(what + ", " + std::to_string(workers) + " workers");
        std::vector<std::string> failures;
        FileSearch_SetErrorCallback([&failures](const SearchError& error) {
            failures.push_back(error.path + ": " + error.message + " (" + std::to_string(error.systemError) + ")");
        });
        const std::vector<FoundFile> found = searchTree(root, workers);
        FileSearch_ResetOptions();
        EXPECT_EQ(failures, std::vector<std::string>());
        EXPECT_EQ(found.size(), files.size());
        EXPECT_TRUE(testing::duplicatePaths(found).empty());
        const std::multiset<std::string> paths = testing::fullPaths(found);
        // A name the code page holds is delivered exactly.
        for (const std::string& file : files) {
            std::string exact;
            if (!exactHostPath(root, file, exact)) continue;
            EXPECT_EQ(paths.count(exact), 1u) << exact;
        }
        // Each other path opens its own file, never another one's, or nothing.
        std::set<std::string> opened;
        for (const FoundFile& file : found) {
            EXPECT_EQ(file.fullPath, file.folder + file.name);
            std::string content;
            if (!readThroughHostPath(file.fullPath, content)) {
                EXPECT_NE(file.fullPath.find('?'), std::string::npos)
                    << file.fullPath << " opens nothing and has no default character";
                continue;
            }
            EXPECT_EQ(content.compare(0, rootRelative.size(), rootRelative), 0) << file.fullPath;
            EXPECT_TRUE(opened.insert(content).second) << file.fullPath << " opens " << content << " a second time";
            EXPECT_EQ(file.name.find('?'), std::string::npos) << file.fullPath;
        }
    }
}

struct NamesCase {
    const char* what;
    std::vector<std::string> files;  // UTF-8, below the root
};

const NamesCase namesCases[] = {
    {"names of several scripts, files and directories",
     {"日本語/a.txt", "日本語/😀.txt", "Ελληνικά/b.txt", "Ελληνικά/日本.txt", "emoji😀/c.txt", "emoji😀/файл.txt", "😀.txt",
      "日本.txt", "файл.txt", "plain.txt", "日本語/Ελληνικά/deeper.txt"}},
    {"look-alikes a best-fit mapping merges",
     {"Łódź/own.txt", "Lodz/own.txt", "Lódz/own.txt", "ő.txt", "ō.txt", "o.txt", "café.txt"}},
    // A best-fit mapping makes U+2215 a slash in code page 1252, and the yen
    // sign a backslash in code page 932: a name would become two.
    {"characters a best-fit mapping makes separators", {"a∕b.txt", "a/b.txt", "price¥/x.txt", "price/x.txt"}},
    {"double-byte characters whose trail byte is a backslash",
     {"表/inside.txt", "表/表.txt", "ソ/x.txt", "能/y.txt", "表/能/z.txt"}},
    {"trailing dots and spaces beside the stripped names",
     {"dot./a.txt", "dot/a.txt", "space /b.txt", "space/b.txt", "file.", "file", "two..", "blank ", "blank"}},
    {"names the code page cannot hold at several depths",
     {"a/ő/b/ō/c/😀/d.txt", "a/ő/1.txt", "a/ő/b/2.txt", "a/ő/b/ō/3.txt", "a/ő/b/ō/c/4.txt", "a/ő/b/ō/c/😀/5.txt"}},
};

TEST(WindowsNames, EveryFileFoundAndNamedSafely) {
    for (const NamesCase& c : namesCases) {
        WideTree tree;
        for (const std::string& file : c.files) tree.addFile(file);
        expectEveryFileNamedSafely(tree.root(), "", c.files, c.what);
    }
}

// A file delivered by its short name or a substitute is still tested by its
// real name: ő.html (short name _~1.HTM in code page 1252) passes the tag
// .html, and so does "sp.html " with the tag's rule for whitespace around a
// name, where the host gets "sp.html?" or its short name.
TEST(WindowsNames, NameTagsTestTheRealNameOfAFileDeliveredByItsShortName) {
    WideTree tree;
    const std::set<std::string> tagged = {"ő.html", "a/ő.html", "ő/b.html", "sp.html ", "ő/sp.html  "};
    for (const std::string& file : tagged) tree.addFile(file);
    for (const char* file : {"plain.txt", "dot.html.", "sp.txt "}) tree.addFile(file);
    FileTag tag = testing::everyFileTag();
    tag.nameTags = ".html";
    tag.nameTagsEnabled = true;
    for (int workers : kWorkerCounts) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const std::vector<FoundFile> found = searchTree(tree.root(), workers, tag);
        EXPECT_EQ(found.size(), tagged.size());
        std::set<std::string> opened;
        for (const FoundFile& file : found) {
            std::string content;
            if (readThroughHostPath(file.fullPath, content)) opened.insert(content);
        }
        // Where the volume gives short names (Wine does), each opens its file.
        EXPECT_EQ(opened, tagged);
    }
}

// A root whose last name ends in dots or spaces is what the system makes of
// it, the directory without them (as the host's own calls open it); the
// records' folder is spelt the same way, so that each record opens a file of
// the directory that was listed, never of its sibling "dir " or "dir.". With
// a trailing backslash the name is kept, and so it is in the records.
TEST(WindowsNames, RootEndingInADotOrASpaceGivesPathsOfTheDirectoryListed) {
    WideTree tree;
    for (const char* directory : {"dir", "dir ", "dir.", "dir.."})
        for (const char* file : {"/top.txt", "/sub/inner.txt"}) tree.addFile(directory + std::string(file));
    struct Case {
        std::string given;   // below the tree's root
        std::string folder;  // the records' folder of top.txt, below the root
        std::string listed;  // the directory listed, UTF-8
    } cases[] = {
        {"dir", "dir\\", "dir"},     {"dir ", "dir\\", "dir"},       {"dir.", "dir\\", "dir"},
        {"dir..", "dir\\", "dir"},   {"dir. .", "dir\\", "dir"},     {"dir \\", "dir \\", "dir "},
        {"dir.\\", "dir.\\", "dir"}, {"dir..\\", "dir..\\", "dir."}, {"dir\\sub\\..", "dir\\sub\\..\\", "dir"},
    };
    for (const Case& c : cases) {
        const std::string root = tree.root() + "\\" + c.given;
        for (int workers : kWorkerCounts) {
            SCOPED_TRACE("root \"" + c.given + "\", " + std::to_string(workers) + " workers");
            const std::vector<FoundFile> found = searchTree(root, workers);
            ASSERT_EQ(found.size(), 2u);
            const std::string folder = tree.root() + "\\" + c.folder;
            for (const FoundFile& file : found) {
                ASSERT_EQ(file.fullPath.compare(0, folder.size(), folder), 0) << file.fullPath;
                std::string below = file.fullPath.substr(folder.size());
                for (char& unit : below)
                    if (unit == '\\') unit = '/';
                std::string content;
                EXPECT_TRUE(readThroughHostPath(file.fullPath, content)) << file.fullPath;
                EXPECT_EQ(content, c.listed + "/" + below) << file.fullPath;
            }
        }
    }
}

// Names that only a Linux file system seen through Wine holds, made by the
// host's shell, as Wine makes none of them. No path can carry some: a
// backslash would make a name two and open another file, "a\b" would not
// open as a directory. Others differ only in case, outside the code page:
// Wine derives short names from a hash that ignores case, so both names of
// such a pair get the same short name, which opens only one of them. Each is
// delivered as a name that opens it (a short name that was seen to open it)
// or opens nothing, and a directory so named is listed with everything below
// it. Runs only under Wine.
TEST(WindowsNames, NamesOnlyALinuxFileSystemHoldsAreDeliveredSafelyAndListedWineOnly) {
    WideTree tree;
    const std::string hostRoot = testing::hostPathOf(tree.root());
    if (hostRoot.empty()) GTEST_SKIP() << "runs under Wine, where the host's shell makes such names";
    const std::vector<std::string> files = {"back\\slash.txt", "back/slash.txt", "co:lon.txt",        "st*ar.txt",
                                            "pi|pe.txt",       "a\\b/in.txt",    "a\\b/deeper/d.txt", "a\\b/c\\d/e.txt",
                                            "a/b/in.txt",      "q?m/x.txt",      "日本語A.txt",       "日本語a.txt",
                                            "😀B.txt",          "😀b.txt"};
    // Each path goes to the shell as octal escapes for printf, so that the
    // command line, in the host's code page, carries any name; set -f keeps
    // * and ? from matching.
    std::string script = "set -f && cd '" + hostRoot + "'";
    for (const std::string& file : files) {
        std::string escaped;
        for (const char byte : file) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(byte));
            escaped += byte == '/' ? std::string("/") : std::string(octal);
        }
        script += " && f=$(printf '" + escaped + "') && mkdir -p $(dirname $f) && printf %s $f > $f";
    }
    const std::string done = tree.root() + "\\made";
    script += " && touch made";
    // Wine's calls cannot remove what they cannot name: the host's shell does,
    // before the tree is removed.
    struct HostRemoval {
        std::string hostRoot, removed;
        ~HostRemoval() {
            testing::runHostCommand("/bin/sh -c \"cd '" + hostRoot + "' && rm -rf ./* && touch removed\"",
                                    [this] { return GetFileAttributesA(removed.c_str()) != INVALID_FILE_ATTRIBUTES; });
            DeleteFileA(removed.c_str());
        }
    } removal{hostRoot, tree.root() + "\\removed"};
    ASSERT_TRUE(testing::runHostCommand("/bin/sh -c \"" + script + "\"", [&done] {
        return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES;
    }));
    ASSERT_TRUE(DeleteFileA(done.c_str()));
    expectEveryFileNamedSafely(tree.root(), "", files, "names no path can carry");
}

// Nine levels of 40-character names put the deepest files far past MAX_PATH;
// every level holds a file, and the deepest names are not all ASCII.
TEST(WindowsNames, TreeDeeperThanMaxPath) {
    WideTree tree;
    std::vector<std::string> files;
    std::string directory;
    for (int level = 0; level < 9; ++level) {
        directory += std::string(39, static_cast<char>('a' + level)) + std::to_string(level) + "/";
        files.push_back(directory + "file" + std::to_string(level) + ".txt");
    }
    files.push_back(directory + "ő😀.txt");
    files.push_back(directory + "dot./end.txt");
    for (const std::string& file : files) tree.addFile(file);
    ASSERT_GT(tree.root().size() + files.back().size(), 400u);
    expectEveryFileNamedSafely(tree.root(), "", files, "deeper than MAX_PATH");
}

// Roots spelt as hosts and shells spell them: with a trailing backslash, with
// slashes, relative to the drive's current directory ("X:" and "X:sub").
TEST(WindowsNames, RootsAsHostsSpellThem) {
    WideTree tree;
    const std::vector<std::string> files = {"top.txt", "sub/inner.txt", "sub/ő.txt"};
    for (const std::string& file : files) tree.addFile(file);
    const std::string drive = tree.root().substr(0, 2);
    char saved[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryA(sizeof saved, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(tree.root().c_str()));
    struct Case {
        std::string root;
        std::set<std::string> exactPaths;
    } cases[] = {
        {tree.root() + "\\", {tree.root() + "\\top.txt", tree.root() + "\\sub\\inner.txt"}},
        {drive, {drive + "top.txt", drive + "sub\\inner.txt"}},
        {drive + "sub", {drive + "sub\\inner.txt"}},
        {drive + "sub\\", {drive + "sub\\inner.txt"}},
        {tree.root() + "/sub/", {tree.root() + "/sub/inner.txt"}},
    };
    for (const Case& c : cases) {
        for (int workers : kWorkerCounts) {
            const std::vector<FoundFile> found = searchTree(c.root, workers);
            const std::multiset<std::string> paths = testing::fullPaths(found);
            EXPECT_EQ(found.size(), c.root.find("sub") == std::string::npos ? 3u : 2u) << c.root;
            for (const std::string& path : c.exactPaths) EXPECT_EQ(paths.count(path), 1u) << c.root << ": " << path;
            for (const FoundFile& file : found) {
                std::string content;
                EXPECT_TRUE(readThroughHostPath(file.fullPath, content)) << file.fullPath;
            }
        }
    }
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
}

// 表 is 0x95 0x5C in code page 932: a root ending in it gets a backslash of
// its own, and so does every directory named with it.
TEST(WindowsNames, RootEndingInATrailByteWithTheBackslashValueCodePage932Only) {
    if (GetACP() != 932) GTEST_SKIP() << "runs where the host's code page is 932 (Wine in ja_JP.UTF-8)";
    WideTree tree;
    const std::vector<std::string> files = {"in.txt", "表/inner.txt"};
    for (const std::string& file : files) tree.addFile("表/" + file);
    const std::string root = tree.root() + "\\\x95\x5c";
    expectEveryFileNamedSafely(root, "表/", files, "root ending in 表");
}

// The names the host receives where the volume has no short name: the code
// page's default character wherever the name cannot be held exactly or
// would be changed by the host's own calls, so the path opens nothing.
TEST(WindowsNames, SubstitutesCarryTheDefaultCharacterCodePages1252And932) {
    const UINT codePage = GetACP();
    if (codePage != 1252 && codePage != 932) GTEST_SKIP() << "the table is for code pages 1252 and 932";
    struct Case {
        const wchar_t* name;
        const char* in1252;  // what the host receives, and whether it is the exact name
        bool exactIn1252;
        const char* in932;
        bool exactIn932;
    } cases[] = {
        {L"plain.txt", "plain.txt", true, "plain.txt", true},
        {L".", ".", true, ".", true},
        {L"..", "..", true, "..", true},
        {L"caf\u00e9.txt", "caf\xe9.txt", true, "caf?.txt", false},
        {L"\u8868", "?", false, "\x95\x5c", true},
        {L"\u00a5", "\xa5", true, "?", false},      // never the backslash of a best fit
        {L"a\u2215b", "a?b", false, "a?b", false},  // never the slash of a best fit
        {L"\U0001F600.txt", "??.txt", false, "??.txt", false},
        {L"dot.", "dot?", false, "dot?", false},
        {L"two..", "two??", false, "two??", false},
        {L"space ", "space?", false, "space?", false},
        {L"...", ".??", false, ".??", false},
        {L"\xd800x", "?x", false, "?x", false},  // an unpaired surrogate
        // Characters no path can carry in a name, as a Linux file system
        // seen through Wine holds them.
        {L"back\\slash", "back?slash", false, "back?slash", false},
        {L"\u8868\\", "??", false, "\x95\x5c?", false},
        {L"co:lon", "co?lon", false, "co?lon", false},
        {L"a*b?c|d\"e<f>g", "a?b?c?d?e?f?g", false, "a?b?c?d?e?f?g", false},
        {L"tab\tbell\a", "tab?bell?", false, "tab?bell?", false},
    };
    std::string buffer;
    for (const Case& c : cases) {
        std::size_t length = 0;
        const bool exact = platform::toHostName(c.name, std::wcslen(c.name), buffer, length);
        const char* expected = codePage == 1252 ? c.in1252 : c.in932;
        EXPECT_EQ(std::string(buffer.data(), length), expected) << ::testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(exact, codePage == 1252 ? c.exactIn1252 : c.exactIn932)
            << ::testing::PrintToString(std::wstring(c.name));
        EXPECT_EQ(buffer[length], '\0');
    }
}

TEST(WindowsNames, DirectoryPrefixEndsInOneSeparatorByCharacter) {
    const bool doubleByte = GetACP() == 932;
    struct Case {
        std::string path;
        std::string prefix;
    } cases[] = {
        {"", ""},
        {"C:", "C:"},
        {"c:", "c:"},
        {"C:\\", "C:\\"},
        {"C:\\data", "C:\\data\\"},
        {"C:\\data\\", "C:\\data\\"},
        {"C:/data/", "C:/data/"},
        {"C:/data", "C:/data\\"},
        {"data", "data\\"},
        {"C:sub", "C:sub\\"},
        {"\\\\server\\share", "\\\\server\\share\\"},
        // 表 and ソ end in 0x5C in code page 932; elsewhere that byte is a
        // backslash of its own.
        {"C:\\\x95\x5c", doubleByte ? "C:\\\x95\x5c\\" : "C:\\\x95\x5c"},
        {"C:\\\x83\x5c", doubleByte ? "C:\\\x83\x5c\\" : "C:\\\x83\x5c"},
        {"C:\\\x95\x5c\\", "C:\\\x95\x5c\\"},
        // A last name's trailing dots and spaces go, as the system drops
        // them; "." and ".." stay.
        {"C:\\data ", "C:\\data\\"},
        {"C:\\data.", "C:\\data\\"},
        {"C:\\data. .", "C:\\data\\"},
        {"C:\\data\\...", "C:\\data\\"},
        {"C:\\data \\", "C:\\data \\"},
        {"C:\\data \\sub", "C:\\data \\sub\\"},
        {"C:\\data\\..", "C:\\data\\..\\"},
        {".", ".\\"},
        {"..", "..\\"},
        {"C:..", "C:..\\"},
        {"C: ", "C:"},
        {"data.", "data\\"},
        {" ", ""},
        {"C:\\\x95\x5c.", doubleByte ? "C:\\\x95\x5c\\" : "C:\\\x95\x5c.\\"},
    };
    std::string prefix;
    for (const Case& c : cases) {
        platform::makeDirectoryPrefix(c.path, prefix);
        EXPECT_EQ(prefix, c.prefix) << c.path;
    }
}

}  // namespace
}  // namespace ferrow
#endif  // _WIN32
