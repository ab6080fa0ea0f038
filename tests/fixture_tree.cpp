#include "fixture_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ferrow::testing {
namespace {

void check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("fixture tree: cannot " + what);
}

}  // namespace

FixtureTree::FixtureTree() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ferrow-test-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "make a temporary directory");
    root_ = pattern;
}

FixtureTree::~FixtureTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string FixtureTree::path(const std::string& relative) const { return root_ + "/" + relative; }

void FixtureTree::makeParents(const std::string& relative) {
    const std::filesystem::path parent = std::filesystem::path(path(relative)).parent_path();
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    check(!error, "make " + parent.string());
}

void FixtureTree::addDirectory(const std::string& relative) {
    makeParents(relative);
    check(mkdir(path(relative).c_str(), 0755) == 0 || errno == EEXIST, "make directory " + relative);
}

void FixtureTree::addFile(const std::string& relative, const std::string& content) {
    makeParents(relative);
    const int fd = open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "make file " + relative);
    const bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    close(fd);
    check(written, "write file " + relative);
}

void FixtureTree::addSparseFile(const std::string& relative, std::int64_t size) {
    addFile(relative);
    check(truncate(path(relative).c_str(), size) == 0, "extend file " + relative);
}

void FixtureTree::addLink(const std::string& relative, const std::string& target) {
    makeParents(relative);
    check(symlink(target.c_str(), path(relative).c_str()) == 0, "make link " + relative);
}

void FixtureTree::setLastWriteTime(const std::string& relative, std::int64_t unixSeconds) {
    const struct timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    check(utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0, "set time of " + relative);
}

}  // namespace ferrow::testing
