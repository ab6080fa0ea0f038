/*
 * Checks a line template once and then fills it in for each record. Both functions walk the text
 * with the same brace rules, but only the check handles malformed input, so it must have accepted
 * a template before the other sees it. A key is tried as a piece of the path first, then as one of
 * the record's values.
 */
#include "output/format_template.h"

#include <cstdint>

#include "common/output/display_width.h"
#include "exec/command_template.h"
#include "output/entry_text.h"

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

// Keep in step with valueOf: a key listed here without a branch there passes the check and prints
// the depth.
const char* const kValueKeys[] = {"size", "time", "kind", "mode", "owner", "group", "depth"};

bool knownKey(const std::string& key) {
    std::string ignored;
    // Only the returned flag matters here; the path "x" and the text made from it are dropped.
    if (pathPlaceholderValue(key, "x", ignored)) return true;
    for (const char* name : kValueKeys)
        if (key == name) return true;
    return false;
}

// The value of a key that is not a piece of the path.
std::string valueOf(const std::string& key, const ResultRecord& record, const FormatSettings& settings,
                    OwnerNames& owners) {
    const FoundFile& file = record.file;
    if (key == "size") {
        // A negative size counts as 0; cast directly, -1 would become the largest 64-bit number.
        const std::uint64_t bytes = file.size < 0 ? 0 : static_cast<std::uint64_t>(file.size);
        return settings.human ? humanSize(bytes) : std::to_string(bytes);
    }
    if (key == "time") return file.lastWriteTime.empty() ? std::string("-") : file.lastWriteTime;
    if (key == "kind") return kindWord(record.info.kind);
    if (key == "mode") return modeText(record);
    if (key == "owner") return record.knowsOwner() ? owners.user(record.info.ownerId) : std::string("-");
    if (key == "group") return record.knowsOwner() ? owners.group(record.info.groupId) : std::string("-");
    // No test is left for "depth": it is the one key that remains after the others.
    return std::to_string(record.info.depth);
}

}  // namespace

bool checkFormatTemplate(const std::string& formatTemplate, std::string& reason) {
    for (std::size_t at = 0; at < formatTemplate.size(); ++at) {
        const char c = formatTemplate[at];
        // Doubled braces are taken before single ones, so "{{size}}" is the literal text {size}
        // and no placeholder.
        if ((c == '{' || c == '}') && at + 1 < formatTemplate.size() && formatTemplate[at + 1] == c) {
            ++at;
            continue;
        }
        if (c == '}') {
            reason = "a lone '}' (write }} for a brace)";
            return false;
        }
        if (c != '{') continue;
        const std::size_t close = formatTemplate.find('}', at);
        const std::string key =
            close == std::string::npos ? std::string() : formatTemplate.substr(at + 1, close - at - 1);
        // The missing brace is tested first, because an unclosed '{' leaves an empty key, the same
        // one that "{}" has.
        if (close == std::string::npos || !knownKey(key)) {
            reason = close == std::string::npos ? "a '{' without its '}' (write {{ for a brace)"
                                                : "no placeholder {" + key + "}";
            return false;
        }
        at = close;
    }
    reason.clear();
    return true;
}

void appendFormatted(std::string& out, const std::string& formatTemplate, const ResultRecord& record,
                     const FormatSettings& settings, OwnerNames& owners) {
    for (std::size_t at = 0; at < formatTemplate.size(); ++at) {
        const char c = formatTemplate[at];
        if (c != '{' && c != '}') {
            out += c;
            continue;
        }
        if (at + 1 < formatTemplate.size() && formatTemplate[at + 1] == c) {
            out += c;
            ++at;
            continue;
        }
        // Relies on the check having found this brace: with npos, the loop's increment would wrap
        // `at` to 0 and start the template again without end.
        const std::size_t close = formatTemplate.find('}', at);
        const std::string key = formatTemplate.substr(at + 1, close - at - 1);
        std::string value;
        if (!pathPlaceholderValue(key, record.file.fullPath, value)) value = valueOf(key, record, settings, owners);
        // Values go through appendShownText, while the template's own text above is copied byte
        // for byte.
        appendShownText(out, value, settings.toTerminal);
        at = close;
    }
}

}  // namespace ferrow_find
