// Lower-casing both sides and then comparing byte by byte is the same as
// comparing with ASCII case folded, so the test folds each byte as it
// compares instead of building lower-cased copies. The tag list is walked in
// place, tag by tag, so a name costs no allocation whatever the list holds.
#include "tag/name_tags.h"

namespace ferrow {
namespace {

// The classic "C" locale's rules, independent of the host's locale.
constexpr bool isClassicSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalFolded(const char* left, const char* right, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (foldAscii(left[i]) != foldAscii(right[i])) return false;
    return true;
}

bool containsFolded(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    const char first = foldAscii(needle.front());
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at)
        if (foldAscii(text[at]) == first && equalFolded(text.data() + at + 1, needle.data() + 1, needle.size() - 1))
            return true;
    return false;
}

bool tagAccepts(std::string_view tag, std::string_view name) {
    if (tag.size() < 2) return false;
    const std::string_view text = tag.substr(1);
    switch (tag.front()) {
        case '.':  // the whole tag, dot included, ends the name
            return name.size() >= tag.size() &&
                   equalFolded(name.data() + name.size() - tag.size(), tag.data(), tag.size());
        case '#':
            return name.size() >= text.size() && equalFolded(name.data(), text.data(), text.size());
        case '@':
            return containsFolded(name, text);
        default:
            return false;
    }
}

}  // namespace

bool nameMatchesTagList(std::string_view tagList, std::string_view name) {
    while (!name.empty() && isClassicSpace(name.front())) name.remove_prefix(1);
    while (!name.empty() && isClassicSpace(name.back())) name.remove_suffix(1);
    if (name.empty()) return true;

    // Tags are the maximal runs of characters other than the space character;
    // any other whitespace belongs to the tag it stands in.
    std::size_t start = 0;
    while (start < tagList.size()) {
        if (tagList[start] == ' ') {
            ++start;
            continue;
        }
        std::size_t end = tagList.find(' ', start);
        if (end == std::string_view::npos) end = tagList.size();
        if (tagAccepts(tagList.substr(start, end - start), name)) return true;
        start = end;
    }
    return false;
}

bool matchesNameTags(const FileTag& tag, const std::string& name) {
    return !tag.nameTagsEnabled || nameMatchesTagList(tag.nameTags, name);
}

}  // namespace ferrow
