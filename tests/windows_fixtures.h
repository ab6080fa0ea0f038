// Fixtures of the Windows tests: trees whose names are given in UTF-8 and made
// through the wide calls (so any name the file system holds, whatever the
// host's code page, at any depth), directory links, and the host's view of a
// delivered path.
#ifndef FERROW_TESTS_WINDOWS_FIXTURES_H
#define FERROW_TESTS_WINDOWS_FIXTURES_H

#include <functional>
#include <string>
#include <vector>

#include "fixture_tree.h"

namespace ferrow::testing {

// From UTF-8, or WTF-8 for a name that is not valid UTF-16: the three-byte
// form of a surrogate ("\xED\xA0\x80" is U+D800) stays that unit alone.
std::wstring utf16(const std::string& utf8);
std::wstring widen(const std::string& hostText);  // from the host's code page

// The host's code page form of `text`, without best-fit mapping; false when
// the code page cannot hold it exactly.
bool toHostCodePage(const std::wstring& text, std::string& host);

// The host's path of `relativeUtf8` (names separated by '/') below `root`,
// when the code page holds every name, none ends in a dot or a space and none
// holds a character no path can carry in a name (the names the search must
// deliver exactly); false otherwise.
bool exactHostPath(const std::string& root, const std::string& relativeUtf8, std::string& path);

// A fixture tree filled through the "\\?\" form of its paths. Its removal
// goes through the same form, so no depth stops it, and never through a
// link: a link it meets is removed itself.
class WideTree {
public:
    WideTree() = default;
    ~WideTree();
    WideTree(const WideTree&) = delete;
    WideTree& operator=(const WideTree&) = delete;

    const std::string& root() const { return tree_.root(); }
    std::wstring exactPath(const std::string& relativeUtf8) const;
    // Each makes the missing parents first. A file holds its own relative
    // path, so that whoever opens it can tell which file it is, unless it is
    // given a content.
    void addDirectory(const std::string& relativeUtf8);
    void addFile(const std::string& relativeUtf8);
    void addFile(const std::string& relativeUtf8, const std::string& content);

private:
    void makeParents(const std::string& relativeUtf8);
    FixtureTree tree_;
};

// What the file at the host's `path` holds, opened as a host opens it (by
// the ANSI calls, past MAX_PATH through the "\\?\" form of the same path,
// as a host that knows long paths does); false when the path opens nothing.
bool readThroughHostPath(const std::string& path, std::string& content);
// The same through the wide calls, for a path already in its exact UTF-16
// form.
bool readThroughWidePath(const std::wstring& path, std::string& content);

// Wine's host system: the host's path of a Windows path (empty when not
// under Wine), and a host program run by its path there, given as a command
// line. Wine gives no handle to wait on for such a program, so
// runHostCommand waits up to ten seconds for `done` to hold and returns
// whether it did.
std::string hostPathOf(const std::string& path);
bool runHostCommand(const std::string& commandLine, const std::function<bool()>& done);

// Sets the last-write time of the file at `path` to FILETIME 0 (1601-01-01
// 00:00:00 UTC) through the host's touch(1); the file system must keep such
// a time (a tmpfs does, ext4 does not).
bool setHostTimeToFileTimeZero(const std::string& path);

// Directory links: a junction where the system makes them (Windows, no
// privilege needed), else, under Wine, which keeps links as the host's
// symbolic links, one made by the host's own ln. Fails the test if neither
// works.
void makeDirectoryLink(const std::string& link, const std::string& target);
bool isDirectoryLink(const std::string& path);
// Takes a link away; ends the process if it cannot, before a fixture's
// removal could walk through the link.
void removeDirectoryLink(const std::string& link);

// Removes the links when the test ends, however it ends.
struct LinkRemover {
    std::vector<std::string> links;
    ~LinkRemover() {
        for (const std::string& link : links) removeDirectoryLink(link);
    }
};

}  // namespace ferrow::testing

#endif  // FERROW_TESTS_WINDOWS_FIXTURES_H
