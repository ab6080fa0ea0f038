/*
 * Builds complete output records: a padded listing line, a JSON object, or the closing count. The
 * two record functions append to the caller's buffer and leave what it already holds, so records
 * can collect there. The listing adapts its text to a terminal and to human sizes, and may read a
 * link's target from the file system; the JSON form uses only what the record holds.
 */
#include "output/record_format.h"

#include <cstddef>

#include "common/output/display_width.h"
#include "common/output/json_text.h"
#include "common/system/file_queries.h"
#include "output/entry_text.h"

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

// Holds sizes up to 999999999999 bytes; a longer number is still written whole.
constexpr std::size_t kSizeColumnWidth = 12;
// "YYYY-MM-DD HH:MM:SS" with a year of up to five digits, the most the
// library writes; times are right-aligned, so a shorter year keeps the
// seconds in the same column.
constexpr std::size_t kTimeColumnWidth = 20;

// Text wider than the column is never cut; it pushes the rest of the line to the right. The
// comparison comes before the subtraction because the sizes are unsigned and would wrap. "4096"
// right-aligned in 12 columns gets 8 spaces in front.
void appendPadded(std::string& out, const std::string& text, std::size_t width, bool alignRight) {
    const std::size_t padding = text.size() < width ? width - text.size() : 0;
    if (alignRight) out.append(padding, ' ');
    out += text;
    if (!alignRight) out.append(padding, ' ');
}

void appendTimeColumn(std::string& out, const std::string& timestampText) {
    appendPadded(out, timestampText.empty() ? std::string("-") : timestampText, kTimeColumnWidth, true);
}

// `key` carries its own comma, quotes and colon. An unknown time is a bare null, so a reader can
// tell it from a text.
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

// The Base64 alphabet has no quote or backslash, so the text needs no escaping between its quotes.
void appendJsonBytes(std::string& out, const char* key, const std::string& text) {
    out += key;
    out += '"';
    appendBase64(out, text);
    out += '"';
}

// Owner and group, each left-aligned in this many columns.
constexpr std::size_t kOwnerColumnWidth = 8;
// The longest text humanSize gives has five characters, such as "1023K", so one space is always
// left.
constexpr std::size_t kHumanSizeColumnWidth = 6;

}  // namespace

void appendLongRecord(std::string& out, const ResultRecord& record, const LongListingStyle& style, OwnerNames& owners) {
    const FoundFile& file = record.file;
    out += modeText(record);
    out += ' ';
    // One flag covers both IDs; without it neither name is looked up.
    const bool knowsOwner = record.knowsOwner();
    appendPadded(out, knowsOwner ? owners.user(record.info.ownerId) : std::string("-"), kOwnerColumnWidth, false);
    out += ' ';
    appendPadded(out, knowsOwner ? owners.group(record.info.groupId) : std::string("-"), kOwnerColumnWidth, false);
    out += ' ';
    // A negative size is listed as 0, since the cast alone would show a huge number.
    const std::uint64_t bytes = file.size < 0 ? 0 : static_cast<std::uint64_t>(file.size);
    if (style.human)
        appendPadded(out, humanSize(bytes), kHumanSizeColumnWidth, true);
    else
        appendPadded(out, std::to_string(bytes), kSizeColumnWidth, true);
    out += "  ";
    appendTimeColumn(out, file.lastWriteTime);
    out += "  ";
    appendShownText(out, file.fullPath, style.toTerminal);
    if (record.info.kind == EntryKind::symbolicLink) {
        // An empty target leaves out the arrow, and the line then ends with the path.
        const std::string target = linkTarget(file.fullPath);
        if (!target.empty()) {
            out += " -> ";
            appendShownText(out, target, style.toTerminal);
        }
    }
    out += '\n';
}

void appendJsonRecord(std::string& out, const ResultRecord& record) {
    const FoundFile& file = record.file;
    // Kept until the end, so the extra Base64 keys follow the regular fields and appear only for
    // the texts that need them.
    bool fullPathNeedsBytes = false, nameNeedsBytes = false, folderNeedsBytes = false;
    // The key pieces hold the object's punctuation: this one opens the brace and the later ones
    // begin with a comma, so a field put before it would break the object.
    appendJsonPath(out, "{\"fullPath\":", file.fullPath, fullPathNeedsBytes);
    appendJsonPath(out, ",\"name\":", file.name, nameNeedsBytes);
    appendJsonPath(out, ",\"folder\":", file.folder, folderNeedsBytes);
    out += ",\"size\":";
    // Written as stored, so a negative size stays negative here, unlike in the long listing.
    out += std::to_string(file.size);
    appendJsonTime(out, ",\"creationTime\":", file.creationTime);
    appendJsonTime(out, ",\"lastWriteTime\":", file.lastWriteTime);
    out += ",\"preFilterResult\":";
    out += std::to_string(file.preFilterResult);
    out += ",\"kind\":\"";
    out += kindWord(record.info.kind);
    out += "\",\"depth\":";
    out += std::to_string(record.info.depth);
    const std::string mode = permissionOctal(record);
    out += ",\"mode\":";
    // The mode is a quoted string because a JSON number may not begin with 0: 0644 becomes "0644".
    out += mode.empty() ? std::string("null") : "\"" + mode + "\"";
    if (fullPathNeedsBytes) appendJsonBytes(out, ",\"fullPathBase64\":", file.fullPath);
    if (nameNeedsBytes) appendJsonBytes(out, ",\"nameBase64\":", file.name);
    if (folderNeedsBytes) appendJsonBytes(out, ",\"folderBase64\":", file.folder);
    out += "}\n";
}

std::string countSummary(std::uint64_t results, std::uint64_t bytes, bool countsDirectories, bool human) {
    // Only exactly 1 takes the singular, so an empty search says "0 files, 0 bytes".
    const char* noun =
        countsDirectories ? (results == 1 ? " entry, " : " entries, ") : (results == 1 ? " file, " : " files, ");
    // The word "bytes" is left out here, as humanSize brings its own unit: one file of 1536 bytes
    // gives "1 file, 1.5K".
    if (human) return std::to_string(results) + noun + humanSize(bytes) + "\n";
    return std::to_string(results) + noun + std::to_string(bytes) + (bytes == 1 ? " byte\n" : " bytes\n");
}

}  // namespace ferrow_find
