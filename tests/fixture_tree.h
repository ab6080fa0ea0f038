// Fixture trees: a fresh temporary directory per test, filled by the test and
// removed with everything in it when the fixture goes out of scope.
#ifndef FERROW_TESTS_FIXTURE_TREE_H
#define FERROW_TESTS_FIXTURE_TREE_H

#include <cstdint>
#include <string>
#include <vector>

namespace ferrow::testing {

// The separator of the platform's paths, as the search writes them.
#if defined(_WIN32)
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

class FixtureTree {
public:
    FixtureTree();
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    // The tree's root, without a trailing separator.
    const std::string& root() const { return root_; }
    // root(), a separator and `relative`, whose '/' become kSeparator.
    std::string path(const std::string& relative) const;

    // Each creates the missing parent directories of `relative` first.
    void addDirectory(const std::string& relative);
    void addFile(const std::string& relative, const std::string& content = "");
    // A file of `size` bytes that holds no data (a hole from start to end).
    void addSparseFile(const std::string& relative, std::int64_t size);
    // A symbolic link; POSIX systems only (it throws on Windows).
    void addLink(const std::string& relative, const std::string& target);
    // Sets the modification time, in seconds since 1970-01-01 UTC.
    void setLastWriteTime(const std::string& relative, std::int64_t unixSeconds);

private:
    void makeParents(const std::string& relative);
    std::string root_;
};

}  // namespace ferrow::testing

#endif  // FERROW_TESTS_FIXTURE_TREE_H
