#include "filter/ignore_sources.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "common/system/host_system.h"
#include "filter/ignore_anchor.h"

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

namespace fs = std::filesystem;

bool readWholeFile(const std::string& path, std::string& content) {
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string trimmed(const std::string& text) {
    std::size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

// The last value of `key` (lower case) in the [core] section of one git
// configuration file; false when it is not set there. Only the plain forms
// a user writes by hand are read: "[core]" then "key = value"; a key alone
// is a boolean that is true, as git reads it.
bool coreValueIn(const std::string& configPath, const std::string& wanted, std::string& value) {
    std::string content;
    if (!readWholeFile(configPath, content)) return false;
    bool found = false;
    bool inCore = false;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = trimmed(content.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            std::string section = trimmed(line.substr(1, line.find(']') - 1));
            for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            inCore = section == "core";
            continue;
        }
        if (!inCore) continue;
        const std::size_t equals = line.find('=');
        std::string key = trimmed(line.substr(0, equals));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key != wanted) continue;
        value = equals == std::string::npos ? std::string("true") : trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        found = true;
    }
    return found;
}

// core.excludesFile of one git configuration file, or empty; a leading "~/"
// stands for the home directory.
std::string excludesFileIn(const std::string& configPath, const std::string& home) {
    std::string value;
    if (!coreValueIn(configPath, "excludesfile", value)) return std::string();
    if (value.rfind("~/", 0) == 0 && !home.empty()) value = home + value.substr(1);
    return value;
}

// The home directory git reads ~/.gitconfig and ~/.config from: HOME where
// it is set, else the platform's own (Windows sets no HOME).
std::string gitHomeDirectory(EnvironmentLookup environment) {
    if (const char* home = environment("HOME")) return home;
    return homeWithoutHomeVariable(environment);
}

// Whether `directory` holds a repository as git tells one: a ".git"
// directory with HEAD, objects and refs, or a ".git" file naming one
// ("gitdir: ..."). An empty or partial ".git" is none; git looks further up.
bool holdsRepository(const fs::path& directory) {
    std::error_code error;
    const fs::path dotGit = directory / ".git";
    if (fs::is_directory(dotGit, error))
        return fs::is_directory(dotGit / "objects", error) && fs::is_directory(dotGit / "refs", error) &&
               fs::exists(fs::symlink_status(dotGit / "HEAD", error));
    std::string content;
    return fs::is_regular_file(dotGit, error) && readWholeFile(dotGit.string(), content) &&
           content.rfind("gitdir: ", 0) == 0;
}

// The directory above or at `root` that holds a repository, or empty. The
// path is the real one, as the library finds the work tree, so that the
// names from the top down to the root are those the library reads rules
// with; like git and the library, the search up ends at a file system's
// boundary.
fs::path workTreeTop(const std::string& root) {
    std::error_code error;
    fs::path directory = fs::canonical(fs::path(root.empty() ? "." : root), error);
    if (error) return fs::path();
    const auto deviceOf = [](const fs::path& path, std::uint64_t& device) {
        struct stat details;
        if (stat(path.string().c_str(), &details) != 0) return false;
        device = static_cast<std::uint64_t>(details.st_dev);
        return true;
    };
    std::uint64_t device = 0;
    if (!deviceOf(directory, device)) return fs::path();
    for (;;) {
        if (holdsRepository(directory)) return directory;
        const fs::path parent = directory.parent_path();
        std::uint64_t parentDevice = 0;
        if (parent == directory || parent.empty() || !deviceOf(parent, parentDevice) || parentDevice != device)
            return fs::path();
        directory = parent;
    }
}

// The path a file of a repository directory holds ("gitdir: PATH" of a
// .git file, the PATH of "commondir"), read from `base` when relative;
// empty when the file holds none.
fs::path pathInRepositoryFile(const fs::path& file, const std::string& label, const fs::path& base) {
    std::string content;
    if (!readWholeFile(file.string(), content)) return fs::path();
    std::string value = trimmed(content);
    if (value.rfind(label, 0) != 0) return fs::path();
    value = trimmed(value.substr(label.size()));
    if (value.empty()) return fs::path();
    const fs::path path(value);
    return path.is_absolute() ? path : base / path;
}

// The repository directory whose configuration applies to the work tree at
// `top`: its .git directory, or the one its .git file names; a linked
// worktree's own directory names the main repository's in "commondir",
// where git keeps the configuration they share.
fs::path configRepositoryOf(const fs::path& top) {
    std::error_code error;
    const fs::path dotGit = top / ".git";
    if (fs::is_directory(dotGit, error)) return dotGit;
    const fs::path gitDirectory = pathInRepositoryFile(dotGit, "gitdir:", top);
    if (gitDirectory.empty()) return fs::path();
    const fs::path common = pathInRepositoryFile(gitDirectory / "commondir", "", gitDirectory);
    return common.empty() ? gitDirectory : common;
}

// The names from `from` down to `to`, or false when `to` is not at or below
// `from`.
bool namesDownTo(const fs::path& from, const fs::path& to, std::vector<std::string>& names) {
    names.clear();
    const fs::path relative = to.lexically_relative(from);
    if (relative.empty()) return false;
    for (const fs::path& name : relative) {
        if (name == "..") return false;
        if (name != ".") names.push_back(name.string());
    }
    return true;
}

// The rules of an --ignore-file, written for the working directory, as the
// library reads them: from the work tree's top where it reads the root's
// ignore files from there, else from the root. The root is placed in the
// working directory as it is spelled, so "sub" and "$PWD/sub" read the same.
std::string rulesForTheSearchBase(const std::string& rules, const std::string& root, const fs::path& top,
                                  bool readsFromTop) {
    std::error_code error;
    const fs::path workingDirectory = fs::current_path(error);
    if (error) return rules;
    const fs::path rootPath = (workingDirectory / fs::path(root.empty() ? "." : root)).lexically_normal();
    std::vector<std::string> names;
    std::string rootRules;
    if (namesDownTo(workingDirectory, rootPath, names))
        rootRules = names.empty() ? rules : ignoreRulesReadBelowAnchor(rules, names);
    else if (namesDownTo(rootPath, workingDirectory, names))
        rootRules = ignoreRulesReadAboveAnchor(rules, names);
    else
        rootRules = ignoreRulesReadApartFromAnchor(rules);
    if (!readsFromTop) return rootRules;
    const fs::path realRoot = fs::canonical(fs::path(root.empty() ? "." : root), error);
    if (error || !namesDownTo(top, realRoot, names) || names.empty()) return rootRules;
    return ignoreRulesReadAboveAnchor(rootRules, names);
}

void addList(IgnoreSources& sources, const std::string& path, bool mustExist) {
    std::string content;
    if (readWholeFile(path, content))
        sources.ruleLists.push_back(std::move(content));
    else if (mustExist)
        sources.problems.push_back(path + ": cannot be read");
}

// core.ignorecase as git reads it for a work tree whose top is `top` (none
// when empty): $XDG_CONFIG_HOME/git/config, then ~/.gitconfig, then the
// repository's own .git/config, a later file above an earlier one. Unset,
// it is true on Windows, where git for Windows sets it in every repository
// it makes, and false elsewhere.
bool ignoresCase(const fs::path& top, EnvironmentLookup environment) {
#if defined(_WIN32)
    bool ignoreCase = true;
#else
    bool ignoreCase = false;
#endif
    const char* xdg = environment("XDG_CONFIG_HOME");
    const std::string homeText = gitHomeDirectory(environment);
    std::vector<std::string> configs;
    if (xdg && *xdg)
        configs.push_back(std::string(xdg) + "/git/config");
    else if (!homeText.empty())
        configs.push_back(homeText + "/.config/git/config");
    if (!homeText.empty()) configs.push_back(homeText + "/.gitconfig");
    // A linked worktree's configuration is its main repository's.
    const fs::path repository = top.empty() ? fs::path() : configRepositoryOf(top);
    if (!repository.empty()) configs.push_back((repository / "config").string());
    for (const std::string& config : configs) {
        std::string value;
        if (!coreValueIn(config, "ignorecase", value)) continue;
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (value == "true" || value == "yes" || value == "on" || value == "1")
            ignoreCase = true;
        else if (value == "false" || value == "no" || value == "off" || value == "0" || value.empty())
            ignoreCase = false;
    }
    return ignoreCase;
}

}  // namespace

std::string globalExcludesFile(EnvironmentLookup environment) {
    const std::string homeText = gitHomeDirectory(environment);
    const char* xdg = environment("XDG_CONFIG_HOME");
    const std::string configHome =
        xdg && *xdg ? std::string(xdg) : (homeText.empty() ? std::string() : homeText + "/.config");
    std::string file;
    // git reads $XDG_CONFIG_HOME/git/config before ~/.gitconfig, and the
    // later setting wins.
    if (!configHome.empty()) file = excludesFileIn(configHome + "/git/config", homeText);
    if (!homeText.empty()) {
        const std::string homeFile = excludesFileIn(homeText + "/.gitconfig", homeText);
        if (!homeFile.empty()) file = homeFile;
    }
    if (file.empty() && !configHome.empty()) file = configHome + "/git/ignore";
    return file;
}

IgnoreSources ignoreSourcesFor(const Options& options, const std::string& root, EnvironmentLookup environment) {
    IgnoreSources sources;
    const fs::path top = workTreeTop(root);
    if (!options.noIgnore) {
        sources.fileNames = options.noIgnoreVcs ? ".ignore" : ".gitignore .ignore";
        if (!options.noIgnoreVcs) sources.ignoreCase = ignoresCase(top, environment);
        if (!options.noIgnoreVcs) {
            // The library reads each repository's info/exclude where it
            // meets the repository, the one the ROOT lies in or one below
            // it, and applies the global excludes there, as git does.
            sources.repositoryExcludes = true;
            const std::string global = globalExcludesFile(environment);
            if (!global.empty()) readWholeFile(global, sources.globalExcludes);
        }
    }
    // The library reads the lists from the work tree's top, with ignore
    // files or without (-I), and from the root outside a work tree.
    const bool readsFromTop = !top.empty();
    for (const std::string& file : options.ignoreFiles) {
        const std::size_t before = sources.ruleLists.size();
        addList(sources, file, true);
        if (sources.ruleLists.size() > before)
            sources.ruleLists.back() = rulesForTheSearchBase(sources.ruleLists.back(), root, top, readsFromTop);
    }
    return sources;
}

}  // namespace ferrow_find
