#include "filter/ignore_sources.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "system/host_system.h"

namespace ferrow_find {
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

// core.excludesFile of one git configuration file, or empty. Only the plain
// forms a user writes by hand are read: "[core]" then "excludesfile = PATH",
// a leading "~/" for the home directory.
std::string excludesFileIn(const std::string& configPath, const std::string& home) {
    std::string content;
    if (!readWholeFile(configPath, content)) return std::string();
    std::string found;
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
        const std::size_t equals = line.find('=');
        if (!inCore || equals == std::string::npos) continue;
        std::string key = trimmed(line.substr(0, equals));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key != "excludesfile") continue;
        std::string value = trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("~/", 0) == 0 && !home.empty()) value = home + value.substr(1);
        found = value;
    }
    return found;
}

// The home directory git reads ~/.gitconfig and ~/.config from: HOME where
// it is set, else the platform's own (Windows sets no HOME).
std::string gitHomeDirectory(EnvironmentLookup environment) {
    if (const char* home = environment("HOME")) return home;
    return homeWithoutHomeVariable(environment);
}

// The directory above or at `root` that holds ".git", or empty.
fs::path workTreeTop(const std::string& root) {
    std::error_code error;
    fs::path directory = fs::absolute(fs::path(root.empty() ? "." : root), error);
    if (error) return fs::path();
    directory = directory.lexically_normal();
    for (;;) {
        if (fs::exists(directory / ".git", error)) return directory;
        const fs::path parent = directory.parent_path();
        if (parent == directory || parent.empty()) return fs::path();
        directory = parent;
    }
}

void addList(IgnoreSources& sources, const std::string& path, bool mustExist) {
    std::string content;
    if (readWholeFile(path, content))
        sources.ruleLists.push_back(std::move(content));
    else if (mustExist)
        sources.problems.push_back(path + ": cannot be read");
}

}  // namespace

std::string globalExcludesFile(EnvironmentLookup environment) {
    const std::string homeText = gitHomeDirectory(environment);
    const char* xdg = environment("XDG_CONFIG_HOME");
    const std::string configHome =
        xdg && *xdg ? std::string(xdg) : (homeText.empty() ? std::string() : homeText + "/.config");
    std::string file;
    if (!homeText.empty()) file = excludesFileIn(homeText + "/.gitconfig", homeText);
    if (!configHome.empty()) {
        const std::string xdgFile = excludesFileIn(configHome + "/git/config", homeText);
        if (!xdgFile.empty()) file = xdgFile;
    }
    if (file.empty() && !configHome.empty()) file = configHome + "/git/ignore";
    return file;
}

IgnoreSources ignoreSourcesFor(const Options& options, const std::string& root, EnvironmentLookup environment) {
    IgnoreSources sources;
    if (!options.noIgnore) {
        sources.fileNames = options.noIgnoreVcs ? ".ignore" : ".gitignore .ignore";
        if (!options.noIgnoreVcs) {
            const fs::path top = workTreeTop(root);
            if (!top.empty()) {
                // git ranks the global excludes below the work tree's own.
                const std::string global = globalExcludesFile(environment);
                if (!global.empty()) addList(sources, global, false);
                std::error_code error;
                const fs::path gitDirectory = top / ".git";
                if (fs::is_directory(gitDirectory, error))
                    addList(sources, (gitDirectory / "info" / "exclude").string(), false);
            }
        }
    }
    for (const std::string& file : options.ignoreFiles) addList(sources, file, true);
    return sources;
}

}  // namespace ferrow_find
