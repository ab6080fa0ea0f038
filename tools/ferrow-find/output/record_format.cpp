#include "output/record_format.h"

#include <cstddef>

#include "output/display_width.h"
#include "output/json_text.h"

namespace ferrow_find {
namespace {

constexpr std::size_t kSizeColumnWidth = 12;
// "YYYY-MM-DD HH:MM:SS" with a year of up to five digits, the most the
// library writes; times are right-aligned, so a shorter year keeps the
// seconds in the same column.
constexpr std::size_t kTimeColumnWidth = 20;

void appendPadded(std::string& out, const std::string& text, std::size_t width, bool alignRight) {
    const std::size_t padding = text.size() < width ? width - text.size() : 0;
    if (alignRight) out.append(padding, ' ');
    out += text;
    if (!alignRight) out.append(padding, ' ');
}

void appendTimeColumn(std::string& out, const std::string& timestampText) {
    appendPadded(out, timestampText.empty() ? std::string("-") : timestampText, kTimeColumnWidth, true);
}

void appendJsonTime(std::string& out, const char* key, const std::string& timestampText) {
    out += key;
    if (timestampText.empty())
        out += "null";
    else
        appendJsonString(out, timestampText);
}

// Appends `"key":"text"` and remembers whether the text was not valid UTF-8.
void appendJsonPath(std::string& out, const char* key, const std::string& text, bool& needsBytes) {
    out += key;
    needsBytes = !appendJsonString(out, text);
}

void appendJsonBytes(std::string& out, const char* key, const std::string& text) {
    out += key;
    out += '"';
    appendBase64(out, text);
    out += '"';
}

// Size and both times, each followed by the two spaces before the next column.
void appendLongColumns(std::string& out, const FoundFile& file) {
    appendPadded(out, std::to_string(file.size), kSizeColumnWidth, true);
    out += "  ";
    appendTimeColumn(out, file.lastWriteTime);
    out += "  ";
    appendTimeColumn(out, file.creationTime);
    out += "  ";
}

}  // namespace

void appendLongRecord(std::string& out, const FoundFile& file) {
    appendLongColumns(out, file);
    out += file.fullPath;
    out += '\n';
}

void appendLongRecordForTerminal(std::string& out, const FoundFile& file) {
    appendLongColumns(out, file);
    if (!appendForTerminal(out, file.fullPath)) out += file.fullPath;
    out += '\n';
}

void appendJsonRecord(std::string& out, const FoundFile& file) {
    bool fullPathNeedsBytes = false, nameNeedsBytes = false, folderNeedsBytes = false;
    appendJsonPath(out, "{\"fullPath\":", file.fullPath, fullPathNeedsBytes);
    appendJsonPath(out, ",\"name\":", file.name, nameNeedsBytes);
    appendJsonPath(out, ",\"folder\":", file.folder, folderNeedsBytes);
    out += ",\"size\":";
    out += std::to_string(file.size);
    appendJsonTime(out, ",\"creationTime\":", file.creationTime);
    appendJsonTime(out, ",\"lastWriteTime\":", file.lastWriteTime);
    out += ",\"preFilterResult\":";
    out += std::to_string(file.preFilterResult);
    if (fullPathNeedsBytes) appendJsonBytes(out, ",\"fullPathBase64\":", file.fullPath);
    if (nameNeedsBytes) appendJsonBytes(out, ",\"nameBase64\":", file.name);
    if (folderNeedsBytes) appendJsonBytes(out, ",\"folderBase64\":", file.folder);
    out += "}\n";
}

std::string countSummary(std::uint64_t files, std::uint64_t bytes) {
    return std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(bytes) +
           (bytes == 1 ? " byte\n" : " bytes\n");
}

}  // namespace ferrow_find
