/*
 * Chooses terminal colours for paths and wraps text in them. The constructor parses one list of
 * KEY=CODES entries, the given one or the built-in default, into a colour per entry kind and a
 * list of name suffixes. append then colours the folder part as a directory and the name as
 * colorOf decides, by kind first and by suffix for kinds without a case of their own.
 */
#include "common/output/path_colors.h"

#include <cstddef>

namespace ferrow_tools {
namespace {

const char kDefaultColors[] =
    "di=01;34:ln=01;36:pi=40;33:so=01;35:bd=40;33;01:cd=40;33;01:"
    "*.tar=01;31:*.tgz=01;31:*.zip=01;31:*.gz=01;31:*.xz=01;31:*.zst=01;31:*.bz2=01;31:*.7z=01;31:"
    "*.deb=01;31:*.rpm=01;31:*.jpg=01;35:*.jpeg=01;35:*.png=01;35:*.gif=01;35:*.svg=01;35:*.webp=01;35:"
    "*.mp4=01;35:*.mkv=01;35:*.mp3=00;36:*.flac=00;36:*.ogg=00;36:*.wav=00;36";

// The codes go straight into an escape sequence, so only digits and semicolons pass; another
// character could end the sequence early. An entry such as ln=target is refused and leaves link_
// unchanged.
bool isSgrCodes(const std::string& codes) {
    if (codes.empty()) return false;
    for (char c : codes)
        if (!((c >= '0' && c <= '9') || c == ';')) return false;
    return true;
}

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// PHOTO.JPG matches .jpg from offset 9 - 4 = 5. The size test comes first because the unsigned
// offset would otherwise wrap.
bool endsWithFolded(const std::string& name, const std::string& suffix) {
    if (suffix.size() > name.size()) return false;
    const std::size_t offset = name.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (foldAscii(name[offset + i]) != foldAscii(suffix[i])) return false;
    return true;
}

void appendColored(std::string& out, const std::string* codes, const std::string& text) {
    if (codes == nullptr || codes->empty() || text.empty()) {
        out += text;
        return;
    }
    // Codes 01;34 and text src give ESC[01;34m, src, ESC[0m; the reset keeps the colour from
    // running on into later text.
    out += "\x1b[";
    out += *codes;
    out += 'm';
    out += text;
    out += "\x1b[0m";
}

}  // namespace

PathColors::PathColors(const char* lsColors) {
    // A given list replaces the default entirely; the two are not merged.
    parse(lsColors != nullptr && *lsColors != '\0' ? lsColors : kDefaultColors);
}

void PathColors::parse(const std::string& text) {
    std::size_t start = 0;
    // After the last entry start is size + 1, which ends the loop. A trailing colon only adds an
    // empty entry, skipped because it has no '='.
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = entry.substr(0, equals);
        const std::string codes = entry.substr(equals + 1);
        if (!isSgrCodes(codes)) continue;
        // The star is dropped and the rest kept as a suffix, so *.tar is stored as .tar. A lone
        // star matches no branch and is ignored.
        if (key.size() > 1 && key[0] == '*')
            extensions_.emplace_back(key.substr(1), codes);
        else if (key == "di")
            directory_ = codes;
        else if (key == "ln")
            link_ = codes;
        else if (key == "pi")
            fifo_ = codes;
        else if (key == "so")
            socket_ = codes;
        else if (key == "bd")
            blockDevice_ = codes;
        else if (key == "cd")
            characterDevice_ = codes;
        else if (key == "fi")
            regularFile_ = codes;
    }
}

// The result is never null; it points to a string held by this object and is valid only while the
// object lives.
const std::string* PathColors::colorOf(const std::string& name, EntryKind kind) const {
    switch (kind) {
        case EntryKind::directory:
            return &directory_;
        case EntryKind::symbolicLink:
            return &link_;
        case EntryKind::fifo:
            return &fifo_;
        case EntryKind::socket:
            return &socket_;
        case EntryKind::blockDevice:
            return &blockDevice_;
        case EntryKind::characterDevice:
            return &characterDevice_;
        default:
            break;
    }
    // The longest matching suffix wins ("*.tar.gz" over "*.gz").
    const std::string* best = nullptr;
    // For a.tar.gz, .gz sets this to 3 and .tar.gz to 7, so the longer one wins in either order.
    std::size_t bestLength = 0;
    for (const auto& extension : extensions_)
        if (extension.first.size() > bestLength && endsWithFolded(name, extension.first)) {
            best = &extension.second;
            bestLength = extension.first.size();
        }
    return best != nullptr ? best : &regularFile_;
}

void PathColors::append(std::string& out, const std::string& folder, const std::string& name, EntryKind kind) const {
    appendColored(out, &directory_, folder);
    appendColored(out, colorOf(name, kind), name);
}

}  // namespace ferrow_tools
