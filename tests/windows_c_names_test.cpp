// The names a C host gets on Windows: exact UTF-8 whatever the process's
// code page, never a short name, and WTF-8 (flagged) for a name that is not
// valid UTF-16, while the FileSearch_ functions still hand out names in the
// code page. Every delivered path that is valid UTF-16, converted back,
// opens the very file it names.
//
// Wine keeps names as UTF-8 on the host's file system, so it can neither
// make nor list a name with an unpaired surrogate. The search's seam stands
// in for a file system that can: it rewrites the private-use characters
// U+E000 and U+E001 of each listed name to the surrogates U+D800 and U+DC00.
//
// Windows only, and run under Wine by script/stages/30-windows twice: in
// C.UTF-8 (code page 1252, which holds café but not 日本語) and in
// ja_JP.UTF-8 (code page 932, which holds 日本語 but not café). Built
// everywhere; the cases exist only in Windows builds.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <ferrow/ferrow_c.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "c_api/c_entries.h"
#include "c_api/search_handle.h"
#if defined(_WIN32)
#include "platform/win32/code_page_names.h"
#endif
#include "search_runner.h"
#include "shared/search_state.h"
#include "windows_fixtures.h"

#if defined(_WIN32)
namespace ferrow::testing {
namespace {

// U+D800 and U+DC00 alone, each in its three-byte WTF-8 form.
const std::string kLoneHigh = "\xED\xA0\x80";
const std::string kLoneLow = "\xED\xB0\x80";

// The markers the seam turns into lone surrogates, in UTF-8.
const std::string kHighMarker = "\uE000";
const std::string kLowMarker = "\uE001";

void markersToSurrogates(wchar_t* name, std::size_t units) {
    for (std::size_t at = 0; at < units; ++at) {
        if (name[at] == 0xE000) name[at] = 0xD800;
        if (name[at] == 0xE001) name[at] = 0xDC00;
    }
}

struct NamedFile {
    std::string made;       // the name made on disk, UTF-8, names separated by '/'
    std::string delivered;  // what the C host gets below the root, UTF-8 or WTF-8
    bool wtf8;              // the delivered path must be flagged WTF-8
};

const NamedFile kFiles[] = {
    {"café.txt", "café.txt", false},
    {"日本語/😀.txt", "日本語/😀.txt", false},
    {"plain.txt", "plain.txt", false},
    {"trailing dot./kept.txt", "trailing dot./kept.txt", false},  // a name the ANSI calls would change
    {"lone" + kHighMarker + ".txt", "lone" + kLoneHigh + ".txt", true},
    // Low before high is no pair: two lone surrogates.
    {"pair" + kLowMarker + kHighMarker + "x.txt", "pair" + kLoneLow + kLoneHigh + "x.txt", true},
};

// A directory whose listed name has a lone surrogate: offered to the filter
// flagged, and, as the system cannot open that name, a failure flagged too.
const std::string kMarkedDirectory = "low" + kLowMarker;
const std::string kMarkedDirectoryDelivered = "low" + kLoneLow;

std::string utf8Of(const std::wstring& wide) {
    std::string text(wide.size() * 3, '\0');
    text.resize(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                     text.data(), static_cast<int>(text.size()), nullptr, nullptr)));
    return text;
}

// The relative path with the system's separator.
std::string backslashed(std::string relative) {
    for (char& byte : relative)
        if (byte == '/') byte = '\\';
    return relative;
}

// What a C host's callbacks gathered: each path with its FERROW_ENTRY_PATH_
// flags, the directories offered to the filter and the failures likewise.
struct Gathered {
    std::map<std::string, std::uint32_t> files;
    std::map<std::string, std::uint32_t> directories;
    std::map<std::string, std::uint32_t> failures;
    std::vector<std::string> nameMismatches;
};

constexpr std::uint32_t kPathFlags = FERROW_ENTRY_PATH_NOT_UTF8 | FERROW_ENTRY_PATH_WTF8;

int gatherEntry(void* user, const ferrow_entry* entry) {
    auto& gathered = *static_cast<Gathered*>(user);
    const std::string path(entry->path, static_cast<std::size_t>(entry->path_length));
    const std::string name(entry->name, static_cast<std::size_t>(entry->name_length));
    if (path.substr(static_cast<std::size_t>(entry->folder_length)) != name) gathered.nameMismatches.push_back(path);
    gathered.files[path] = entry->flags & kPathFlags;
    return 0;
}

int gatherDirectory(void* user, const ferrow_directory* directory) {
    auto& gathered = *static_cast<Gathered*>(user);
    gathered.directories[std::string(directory->path, static_cast<std::size_t>(directory->path_length))] =
        directory->flags & kPathFlags;
    return FERROW_DESCEND;
}

int gatherError(void* user, const ferrow_error* error) {
    static_cast<Gathered*>(user)->failures[std::string(error->path, static_cast<std::size_t>(error->path_length))] =
        error->flags & kPathFlags;
    return 0;
}

// Searches `rootUtf8` through the C interface with `workers` workers.
Gathered searchThroughC(const std::string& rootUtf8, unsigned workers) {
    Gathered gathered;
    ferrow_search* search = nullptr;
    EXPECT_EQ(ferrow_search_new(&search), FERROW_OK);
    ferrow_options options;
    ferrow_options_init(&options, FERROW_OPTIONS_VERSION);
    options.workers = workers;
    EXPECT_EQ(ferrow_search_set_options(search, &options), FERROW_OK);
    EXPECT_EQ(ferrow_search_add_root(search, rootUtf8.data(), static_cast<std::int64_t>(rootUtf8.size())), FERROW_OK)
        << ferrow_search_last_error(search);
    ferrow_search_set_entry_callback(search, gatherEntry, &gathered);
    ferrow_search_set_directory_filter(search, gatherDirectory, &gathered);
    ferrow_search_set_error_callback(search, gatherError, &gathered);
    search->search.seam.listedNameHook = markersToSurrogates;
    EXPECT_EQ(ferrow_search_run(search), FERROW_OK) << ferrow_search_last_error(search);
    ferrow_search_free(search);
    return gathered;
}

// What the file at a delivered path holds, opened by the UTF-16 form of the
// path in its "\\?\" form; false when it opens nothing.
bool readThroughExactPath(const std::string& pathUtf8, std::string& content) {
    return readThroughWidePath(L"\\\\?\\" + utf16(pathUtf8), content);
}

class WindowsCNames : public ::testing::Test {
protected:
    void SetUp() override {
        for (const NamedFile& file : kFiles) tree.addFile(file.made, file.delivered);
        tree.addFile(kMarkedDirectory + "/inner.txt");
        // The tree's root in the host's code page, and in UTF-8 for the C host.
        rootUtf8 = utf8Of(widen(tree.root()));
    }
    WideTree tree;
    std::string rootUtf8;
};

TEST_F(WindowsCNames, CHostGetsEveryNameExactlyInUtf8AndWtf8Flagged) {
    std::map<std::string, std::uint32_t> expectedFiles;
    for (const NamedFile& file : kFiles)
        expectedFiles[rootUtf8 + "\\" + backslashed(file.delivered)] = file.wtf8 ? FERROW_ENTRY_PATH_WTF8 : 0u;
    const std::string markedDirectory = rootUtf8 + "\\" + kMarkedDirectoryDelivered;
    const std::map<std::string, std::uint32_t> expectedDirectories = {
        {rootUtf8 + "\\日本語", 0u},
        {rootUtf8 + "\\trailing dot.", 0u},
        {markedDirectory, FERROW_ENTRY_PATH_WTF8},
    };
    for (unsigned workers : {1u, 2u, 16u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, code page " + std::to_string(GetACP()));
        const Gathered gathered = searchThroughC(rootUtf8, workers);
        EXPECT_EQ(gathered.failures, (std::map<std::string, std::uint32_t>{{markedDirectory, FERROW_ENTRY_PATH_WTF8}}));
        EXPECT_EQ(gathered.nameMismatches, std::vector<std::string>());
        EXPECT_EQ(gathered.files, expectedFiles);
        EXPECT_EQ(gathered.directories, expectedDirectories);
        for (const auto& [path, flags] : gathered.files) {
            if (flags != 0) continue;  // the seam's names are no file's
            std::string content;
            ASSERT_TRUE(readThroughExactPath(path, content)) << path << " opens nothing";
            EXPECT_EQ(rootUtf8 + "\\" + backslashed(content), path) << path << " opens another file";
        }
    }
}

TEST_F(WindowsCNames, TheFileSearchFunctionsStillGetCodePageNames) {
    if (GetACP() == CP_UTF8) GTEST_SKIP() << "in the UTF-8 code page both kinds of host get the same names";
    searchState().seam.listedNameHook = markersToSurrogates;
    for (int workers : kWorkerCounts) {
        SCOPED_TRACE(std::to_string(workers) + " workers, code page " + std::to_string(GetACP()));
        const std::multiset<std::string> paths = fullPaths(searchTree(tree.root(), workers));
        // The marked directory cannot be listed by its rewritten name.
        EXPECT_EQ(paths.size(), std::size(kFiles));
        for (const NamedFile& file : kFiles) {
            std::string exact;
            if (file.made == file.delivered && exactHostPath(tree.root(), file.made, exact)) {
                EXPECT_EQ(paths.count(exact), 1u) << exact;
            } else {
                // A short name or a substitute stands in: never the UTF-8 form.
                EXPECT_EQ(paths.count(tree.root() + "\\" + backslashed(file.delivered)), 0u) << file.delivered;
            }
        }
        // The code page that holds café delivers it in its own bytes, not UTF-8's.
        std::string cafe;
        if (toHostCodePage(L"caf\u00e9.txt", cafe)) {
            EXPECT_EQ(paths.count(tree.root() + "\\" + cafe), 1u);
            EXPECT_NE(cafe, "café.txt");
        }
    }
    searchState().seam.listedNameHook = nullptr;
}

// A WTF-8 path given back (as a root) is the UTF-16 it was made from: the
// conversions of both ways, over names no file system under Wine can hold.
TEST(WindowsCNameConversions, Wtf8RoundTrips) {
    const struct Case {
        const char* what;
        std::wstring units;
        std::string wtf8;
        bool validUtf16;
    } cases[] = {
        {"ASCII", L"a.txt", "a.txt", true},
        {"two bytes", L"caf\u00e9", "café", true},
        {"three bytes", L"\u65e5\u672c\u8a9e", "日本語", true},
        {"a pair", L"\xd83d\xde00", "😀", true},
        {"a lone high surrogate", std::wstring{L'a', 0xd800, L'b'}, "a" + kLoneHigh + "b", false},
        {"a lone low surrogate at the end", L"a\xdc00", "a" + kLoneLow, false},
        {"low before high", std::wstring{0xdc00, 0xd800}, kLoneLow + kLoneHigh, false},
        {"a high surrogate before a pair", std::wstring{0xd800, 0xd83d, 0xde00}, kLoneHigh + "😀", false},
    };
    for (const Case& c : cases) {
        std::string buffer;
        std::size_t written = 0;
        EXPECT_EQ(platform::toWtf8(c.units.data(), c.units.size(), buffer, written), c.validUtf16) << c.what;
        EXPECT_EQ(std::string(buffer.data(), written), c.wtf8) << c.what;
        std::wstring back;
        EXPECT_TRUE(platform::toWide(c.wtf8, back, platform::NameEncoding::utf8)) << c.what;
        EXPECT_EQ(back, c.units) << c.what;
    }
    // What toWtf8 never writes is refused.
    for (const std::string& refused :
         {kLoneHigh + kLoneLow, std::string("\xED\xA0"), std::string("caf\xE9"), std::string("\xC0\xAF")}) {
        std::wstring wide;
        EXPECT_FALSE(platform::toWide(refused, wide, platform::NameEncoding::utf8)) << refused;
    }
}

// The check of the paths a C host gets: WTF-8 is a flag of its own, and only
// where names can be WTF-8.
TEST(WindowsCPathFlags, Wtf8IsTold) {
    const struct Case {
        const char* what;
        std::string path;
        std::uint32_t flags;
    } cases[] = {
        {"ASCII", "C:\\a\\b.txt", 0u},
        {"UTF-8", "C:\\日本語\\😀.txt", 0u},
        {"a lone high surrogate", "C:\\a" + kLoneHigh + "b", FERROW_ENTRY_PATH_WTF8},
        {"a lone low surrogate", "C:\\" + kLoneLow, FERROW_ENTRY_PATH_WTF8},
        {"low then high", "C:\\" + kLoneLow + kLoneHigh, FERROW_ENTRY_PATH_WTF8},
        {"a high surrogate at the end", "C:\\" + kLoneHigh, FERROW_ENTRY_PATH_WTF8},
        {"a pair in two three-byte forms", "C:\\" + kLoneHigh + kLoneLow, FERROW_ENTRY_PATH_NOT_UTF8},
        {"a truncated surrogate", "C:\\\xED\xA0", FERROW_ENTRY_PATH_NOT_UTF8},
        {"a code page byte", "C:\\caf\xE9", FERROW_ENTRY_PATH_NOT_UTF8},
    };
    for (const Case& c : cases) EXPECT_EQ(c_api::pathFlags(c.path), c.flags) << c.what;
}

}  // namespace
}  // namespace ferrow::testing
#endif
