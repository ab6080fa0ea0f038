// The export read back: ncdu's own export (ncdu -o) of a small tree gives
// each directory du's size, a hard-linked file counted once; and texts that
// are no export are refused with where they go wrong.
#include "browse/export_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "fixture_tree.h"
#include "shell_output.h"

namespace ferrow_du {
namespace {

using ferrow::testing::FixtureTree;
using namespace ferrow_du_testing;

// Keys are built from the path passed in and the names below it, never from the root's own name,
// so they match the paths du prints when the caller passes the root it gave du.
void addSizes(const DirectoryUsage& directory, const std::string& path, std::map<std::string, std::uint64_t>& sizes) {
    sizes[path] = directory.diskBytes;
    for (const DirectoryUsage* child : directory.children) addSizes(*child, path + "/" + child->name, sizes);
}

TEST(ExportReader, NcdusOwnExportGivesEachDirectoryDusSize) {
    FixtureTree tree;
    tree.addFile("a/one", std::string(70000, 'a'));
    tree.addFile("a/b/two", std::string(12345, 'b'));
    tree.addFile("a/b/c/three", "c");
    tree.addFile("same/original", std::string(40000, 's'));
    ASSERT_EQ(::link(tree.path("same/original").c_str(), tree.path("same/again").c_str()), 0);
    // The name needs JSON escapes for its backslash, quotes and line feed. Being a file, it never
    // appears in du's directory rows, so the line feed cannot split one of the lines read below.
    tree.addFile("we\\ird \"name\"\n", "w");
    // The export goes to a second tree, so that it is not itself measured by ncdu or du.
    FixtureTree scratch;
    const std::string exportPath = scratch.path("ncdu.json");
    ASSERT_EQ(std::system(("ncdu -0 -o '" + exportPath + "' '" + tree.root() + "' 2>/dev/null").c_str()), 0);
    std::ifstream file(exportPath);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    ImportedTree imported;
    std::string error;
    ASSERT_TRUE(readNcduExport(text, imported, error)) << error;
    std::map<std::string, std::uint64_t> read, expected;
    addSizes(*imported.root(), tree.root(), read);
    // Without -a, du prints one row for each directory, subdirectories included, and -B1 gives
    // disk usage in bytes.
    std::istringstream lines(commandOutput("du -B1 '" + tree.root() + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        expected[line.substr(tab + 1)] = std::stoull(line.substr(0, tab));
    }
    EXPECT_EQ(read, expected);
    // Four directories below the root (a, a/b, a/b/c, same) and six file names: both links count
    // as entries though their blocks count once, and the root is left out.
    EXPECT_EQ(imported.root()->entries, 10u);
}

TEST(ExportReader, TextsThatAreNoExportAreRefused) {
    const char* const texts[] = {
        "",
        "{}",
        "[1,2,{}]",
        "[1,2,{},[{\"name\":\"r\"}",
        "[1,2,{},[{\"name\":\"r\",\"asize\":\"x\"}]]",
        "[1,2,{},[{\"name\":\"r\"},{\"name\":\"unclosed]]",
        "[1,2,{},[{\"name\":\"r\"}]] trailing",
    };
    for (const char* text : texts) {
        ImportedTree imported;
        std::string error;
        EXPECT_FALSE(readNcduExport(text, imported, error)) << text;
        // With position 0, rfind matches only at the start, so the message must begin with the
        // byte offset.
        EXPECT_EQ(error.rfind("at byte ", 0), 0u) << error;
    }
    ImportedTree imported;
    std::string error;
    ASSERT_TRUE(readNcduExport("[1,2,{},[{\"name\":\"r\",\"dsize\":4096},{\"name\":\"x\\u0001\",\"dsize\":8}]]",
                               imported, error))
        << error;
    // 4096 for the directory's own object plus 8 for its file.
    EXPECT_EQ(imported.root()->diskBytes, 4104u);
    ASSERT_EQ(imported.root()->files.size(), 1u);
    // The JSON escape must come back as the single byte 1.
    EXPECT_EQ(imported.root()->files.begin()->name, "x\x01");
}

}  // namespace
}  // namespace ferrow_du
