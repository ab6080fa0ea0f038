// The name test: the tag grammar, ASCII-only case folding, trimming of the
// name, and independence from the locale the host has set. A reference model
// that follows the textbook steps (trim, lower-case, split, compare, all with
// the classic locale) checks the in-place matcher over generated lists.
#include "tag/name_tags.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <boost/algorithm/string.hpp>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include "fixture_tree.h"
#include "tag/file_tag.h"

namespace ferrow {
namespace {

FileTag nameTag(const std::string& tags, bool enabled = true) {
    FileTag tag;
    tag.active = true;
    tag.nameTags = tags;
    tag.nameTagsEnabled = enabled;
    return tag;
}

// The test exactly as its steps read: copies, trimmed and lower-cased with
// the classic locale, the list split on spaces with runs compressed.
bool referenceNameTest(const std::string& tags, bool enabled, const std::string& name) {
    namespace ba = boost::algorithm;
    if (!enabled) return true;
    const std::locale& classic = std::locale::classic();
    std::string trimmed = ba::trim_copy(name, classic);
    if (trimmed.empty()) return true;
    ba::to_lower(trimmed, classic);
    std::string list = tags;
    ba::to_lower(list, classic);
    std::vector<std::string> pieces;
    ba::split(pieces, list, ba::is_any_of(" "), ba::token_compress_on);
    for (const std::string& piece : pieces) {
        if (piece.size() < 2) continue;
        const std::string text = piece.substr(1);
        if (piece[0] == '.' && ba::ends_with(trimmed, piece)) return true;
        if (piece[0] == '#' && ba::starts_with(trimmed, text)) return true;
        if (piece[0] == '@' && ba::contains(trimmed, text)) return true;
    }
    return false;
}

struct Case {
    const char* tags;
    const char* name;
    bool passes;
};

// Every case with the name test enabled.
const Case kCases[] = {
    // An empty or all-space list refuses every name that is not blank...
    {"", "notes.txt", false},
    {"   ", "notes.txt", false},
    // ...and a blank name passes whatever the list holds.
    {"", "", true},
    {"", " \t\n\v\f\r", true},
    {".txt", "\t ", true},
    // Extension tags compare the whole tag, dot included.
    {".txt", "notes.txt", true},
    {".txt", "a.b.txt", true},
    {".txt", ".txt", true},
    {".txt", "notes.txt.bak", false},
    {".txt", "txt", false},
    {".txt", "notes_txt", false},
    {".gz", "a.tar.gz", true},
    {".tar.gz", "a.tar.gz", true},
    {".tar.gz", "a.tgz", false},
    // Prefix tags compare the tag text with the start of the name only.
    {"#read", "readme.md", true},
    {"#read", "read", true},
    {"#read", "unread.md", false},
    {"#read", "rea", false},
    {"#a", "a", true},
    // Substring tags find the tag text anywhere, as one unbroken run.
    {"@read", "unread.md", true},
    {"@port", "report.doc", true},
    {"@port", "port", true},
    {"@port", "pot.doc", false},
    {"@port", "p-o-r-t", false},
    {"@report", "rep", false},
    // ASCII case is ignored on both sides; no other byte is folded.
    {".TXT", "notes.txt", true},
    {".txt", "NOTES.TXT", true},
    {"#READ", "ReadMe", true},
    {"@port", "EXPORT.CSV", true},
    {"#index", "INDEX.TXT", true},
    {"@\xC4", "\xE4", false},
    {"@\xE4", "\xC4.txt", false},
    {"@\xC4", "x\xC4y", true},
    {".\xC9", "a.\xE9", false},
    // Classic whitespace around the name is ignored; a no-break space is not
    // whitespace there.
    {".txt", "report.txt ", true},
    {"#rep", "\treport", true},
    {"#rep", "\v\f\r\nreport\n", true},
    {".txt", "report.txt\xA0", false},
    // Only the space separates, and runs of spaces count as one.
    {"  .txt   .doc ", "a.doc", true},
    {"  .txt   .doc ", "a.txt", true},
    {"  .txt   .doc ", "a.pdf", false},
    {".txt\t.doc", "a.txt", false},
    {".txt\t.doc", "a.doc", false},
    {".txt\t.doc", "a.txt\t.doc", true},
    {"\t.txt", "a.txt", false},
    {".txt\n", "a.txt", false},
    // Short tags and tags of no known kind accept nothing.
    {". # @", "a.txt", false},
    {".", ".", false},
    {"x", "x", false},
    {"txt", "txt", false},
    {"*.txt", "a.txt", false},
    {". # @ txt .txt", "a.txt", true},
    // Any tag anywhere in the list is enough.
    {".doc #rep", "report.txt", true},
    {"@zzz #zzz .zzz .txt", "a.txt", true},
};

void expectCases() {
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "tags \"" << c.tags << "\", name \"" << c.name << "\"");
        EXPECT_EQ(matchesNameTags(nameTag(c.tags), c.name), c.passes);
    }
}

TEST(NameTags, MatchesTheTable) { expectCases(); }

TEST(NameTags, ReferenceModelAgreesWithTheTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "tags \"" << c.tags << "\", name \"" << c.name << "\"");
        EXPECT_EQ(referenceNameTest(c.tags, true, c.name), c.passes);
    }
}

TEST(NameTags, DisabledPassesEveryName) {
    const char* lists[] = {"", "   ", ".none", ". # @", "#zzz @zzz"};
    const char* names[] = {"", " ", "a.txt", "zzz"};
    for (const char* list : lists)
        for (const char* name : names)
            EXPECT_TRUE(matchesNameTags(nameTag(list, false), name)) << list << " / " << name;
}

TEST(NameTags, LeavesTheTagAndTheNameUntouched) {
    const FileTag tag = nameTag("  .TXT #Read ");
    const std::string name = " README.TXT ";
    EXPECT_TRUE(matchesNameTags(tag, name));
    EXPECT_EQ(tag.nameTags, "  .TXT #Read ");
    EXPECT_EQ(name, " README.TXT ");
}

// Random lists and names over a small alphabet that is dense in the bytes
// that matter: tag kinds, separators, other whitespace, ASCII and Latin-1
// letters in both cases.
TEST(NameTags, AgreesWithTheReferenceModelOnGeneratedInput) {
    const std::vector<std::string> listPieces = {" ", " ", ".", "#", "@", "a", "A", "b", "t", "\t", "\xC4", "\xE4"};
    const std::vector<std::string> namePieces = {"a",  "A",  "b",    "B",    ".", "t", "T",   " ",
                                                 "\t", "\n", "\xC4", "\xE4", "#", "@", "\xA0"};
    std::mt19937 random(20240611);
    auto make = [&random](const std::vector<std::string>& pieces, int maxLength) {
        std::string text;
        const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
        for (int i = 0; i < length; ++i)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        return text;
    };
    int accepted = 0, refused = 0;
    for (int round = 0; round < 50000; ++round) {
        const std::string tags = make(listPieces, 12);
        const std::string name = make(namePieces, 8);
        const bool expected = referenceNameTest(tags, true, name);
        (expected ? accepted : refused)++;
        ASSERT_EQ(matchesNameTags(nameTag(tags), name), expected) << "tags \"" << tags << "\", name \"" << name << "\"";
        ASSERT_EQ(fileTagAdmitsName(nameTag(tags), name), expected)
            << "tags \"" << tags << "\", name \"" << name << "\"";
    }
    // Both answers must be common, or the comparison proves little.
    EXPECT_GT(accepted, 5000);
    EXPECT_GT(refused, 5000);
}

// A host locale in which case and space differ from the classic rules: 'I'
// folds to the dotless i of ISO-8859-9 (0xFD), 0xC4 folds to 0xE4, and the
// no-break space 0xA0 counts as whitespace.
class HostCtype : public std::ctype<char> {
public:
    HostCtype() : std::ctype<char>(hostTable()) {}

private:
    static const mask* hostTable() {
        static const std::vector<mask> table = [] {
            std::vector<mask> entries(classic_table(), classic_table() + table_size);
            entries[0xA0] |= space;
            entries[0xC4] |= upper | alpha;
            entries[0xE4] |= lower | alpha;
            return entries;
        }();
        return table.data();
    }
    static char fold(char c) {
        if (c == 'I') return '\xFD';
        if (c == '\xC4') return '\xE4';
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    char do_tolower(char c) const override { return fold(c); }
    const char* do_tolower(char* low, const char* high) const override {
        for (; low < high; ++low) *low = fold(*low);
        return high;
    }
};

// Installs `host` as the global C++ locale for the life of the object.
class GlobalCxxLocale {
public:
    explicit GlobalCxxLocale(const std::locale& host) { std::locale::global(host); }
    ~GlobalCxxLocale() { std::locale::global(std::locale::classic()); }
};

TEST(NameTags, IgnoresTheHostsCxxLocale) {
    const std::locale host(std::locale::classic(), new HostCtype);
    ASSERT_EQ(std::tolower('I', host), '\xFD');
    ASSERT_TRUE(std::isspace('\xA0', host));
    GlobalCxxLocale installed(host);
    expectCases();
}

#if !defined(_WIN32)  // localedef and LOCPATH belong to the GNU C library
// A real Turkish locale in ISO-8859-9, compiled into a temporary directory so
// that the test needs no locale installed on the machine, only localedef and
// the locale sources. It is set as the C locale; the C++ locale is left
// alone, as building a named std::locale from LOCPATH leaks inside the C
// library.
class TurkishCLocale {
public:
    TurkishCLocale() {
        const std::string command = "localedef -i tr_TR -f ISO-8859-9 '" + directory_.path(kName) + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // localedef exits with 1 when it only warned; the locale is usable.
        generated_ = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
        setenv("LOCPATH", directory_.root().c_str(), 1);
        installed_ = std::setlocale(LC_ALL, kName) != nullptr;
    }
    ~TurkishCLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    bool installed() const { return generated_ && installed_; }

private:
    static constexpr const char* kName = "tr_TR.ISO-8859-9";
    testing::FixtureTree directory_;
    bool generated_ = false;
    bool installed_ = false;
};

TEST(NameTags, IgnoresTheHostsCLocale) {
    TurkishCLocale turkish;
    ASSERT_TRUE(turkish.installed()) << "cannot make the tr_TR.ISO-8859-9 locale with localedef";
    ASSERT_EQ(::tolower('I'), 0xFD);
    ASSERT_EQ(::tolower(0xC4), 0xE4);
    expectCases();
}
#endif

}  // namespace
}  // namespace ferrow
