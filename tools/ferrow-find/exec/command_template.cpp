/*
 * Fills the placeholders in a command's words for one path, and cuts a batch command into the part
 * before the paths, the part repeated for each path and the part after them. Text goes through
 * expandWord, which takes each value from pathPlaceholderValue and passes it through safePath. The
 * batch functions look for placeholders from the second word on, so the program's name is never
 * expanded and the three parts fit together. Nothing is kept between calls.
 */
#include "exec/command_template.h"

#include <cstddef>

namespace ferrow_find {
namespace {

bool isSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::size_t nameStart(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1])) --end;
    return end;
}

std::string withoutExtension(const std::string& text, std::size_t nameBegin) {
    // Only a dot after the start of the name counts: "a.d/file" stays whole, and "a/b.tar.gz"
    // loses just ".gz".
    const std::size_t dot = text.rfind('.');
    // A leading dot ("~/.profile") names the file; it is no extension.
    if (dot == std::string::npos || dot <= nameBegin) return text;
    return text.substr(0, dot);
}

}  // namespace

bool pathPlaceholderValue(const std::string& key, const std::string& path, std::string& value) {
    const std::size_t start = nameStart(path);
    if (key.empty()) {
        value = path;
    } else if (key == "/") {
        value = path.substr(start);
    } else if (key == "//") {
        // Drops the separators before the name but stops at one character, so "/a" gives "/" and
        // "a//b" gives "a". A path without a separator gives ".".
        std::size_t end = start;
        while (end > 1 && isSeparator(path[end - 1])) --end;
        value = start == 0 ? std::string(".") : path.substr(0, end);
    } else if (key == ".") {
        value = withoutExtension(path, start);
    } else if (key == "/.") {
        value = withoutExtension(path.substr(start), 0);
    } else {
        return false;
    }
    return true;
}

namespace {

std::string safePath(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

// Replaces every placeholder of `word`; `replaced` tells whether it held one.
std::string expandWord(const std::string& word, const std::string& path, bool& replaced) {
    replaced = false;
    std::string out;
    for (std::size_t at = 0; at < word.size();) {
        if (word[at] != '{') {
            out += word[at++];
            continue;
        }
        const std::size_t close = word.find('}', at);
        std::string value;
        if (close == std::string::npos || !pathPlaceholderValue(word.substr(at + 1, close - at - 1), path, value)) {
            // Only the brace is copied and the scan resumes right after it, so "{{}}" still
            // expands its inner "{}" and keeps the outer braces.
            out += word[at++];
            continue;
        }
        out += safePath(value);
        replaced = true;
        at = close + 1;
    }
    return out;
}

bool wordHoldsPlaceholder(const std::string& word) {
    bool replaced = false;
    // Any path would do here: whether a word is expanded depends on its braces alone.
    expandWord(word, "x", replaced);
    return replaced;
}

}  // namespace

bool holdsPlaceholder(const std::vector<std::string>& command) {
    for (std::size_t i = 1; i < command.size(); ++i)
        if (wordHoldsPlaceholder(command[i])) return true;
    return false;
}

std::vector<std::string> commandForPath(const std::vector<std::string>& command, const std::string& path) {
    std::vector<std::string> words;
    words.reserve(command.size() + 1);
    bool replaced = false;
    for (std::size_t i = 0; i < command.size(); ++i)
        words.push_back(i == 0 ? command[i] : expandWord(command[i], path, replaced));
    if (!holdsPlaceholder(command)) words.push_back(safePath(path));
    return words;
}

void appendBatchWords(const std::vector<std::string>& command, const std::string& path,
                      std::vector<std::string>& words) {
    if (!holdsPlaceholder(command)) {
        words.push_back(safePath(path));
        return;
    }
    // Both scans below have no bound of their own; they end because holdsPlaceholder found a word
    // at index 1 or later. For "cp -v {} x {/} end" first is 2 and last is 5, so "{} x {/}" is
    // repeated for each path.
    std::size_t first = 1, last = command.size();
    while (!wordHoldsPlaceholder(command[first])) ++first;
    while (!wordHoldsPlaceholder(command[last - 1])) --last;
    bool replaced = false;
    for (std::size_t i = first; i < last; ++i) words.push_back(expandWord(command[i], path, replaced));
}

std::vector<std::string> batchLeadingWords(const std::vector<std::string>& command) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < command.size(); ++i) {
        // Without a placeholder the loop never breaks, and the whole command leads.
        if (i > 0 && wordHoldsPlaceholder(command[i])) break;
        words.push_back(command[i]);
    }
    return words;
}

std::vector<std::string> batchTrailingWords(const std::vector<std::string>& command) {
    std::size_t last = command.size();
    while (last > 1 && !wordHoldsPlaceholder(command[last - 1])) --last;
    if (last <= 1) return {};  // no placeholder: the paths come last
    return std::vector<std::string>(command.begin() + static_cast<std::ptrdiff_t>(last), command.end());
}

}  // namespace ferrow_find
