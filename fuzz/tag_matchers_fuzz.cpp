// libFuzzer target for the file tag's matchers: the name tags, the date and
// size ranges and the whole-tag test. Every result is checked against a small
// model written straight from the rules, with the plainest string operations
// and no attempt at speed; any disagreement aborts with both answers.
//
//   build/fuzz/fuzz/tag_matchers_fuzz -max_total_time=60 fuzz/corpus/tag_matchers
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tag/file_tag.h"
#include "tag/name_tags.h"
#include "tag/ranges.h"

namespace {

// The model. Whitespace and case are those of the classic "C" locale: the six
// characters tab, line feed, vertical tab, form feed, carriage return and
// space; and A-Z to a-z, every other byte unchanged.
bool isWhitespace(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

std::string lowerCased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isWhitespace(text[begin])) ++begin;
    while (end > begin && isWhitespace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The maximal runs of characters other than the space character.
std::vector<std::string> tagsOf(const std::string& list) {
    std::vector<std::string> tags;
    std::string current;
    for (char c : list) {
        if (c == ' ') {
            if (!current.empty()) tags.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) tags.push_back(current);
    return tags;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
bool startsWith(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool modelNameTags(bool enabled, const std::string& tagList, const std::string& name) {
    if (!enabled) return true;
    const std::string lowerName = lowerCased(trimmed(name));
    if (lowerName.empty()) return true;
    for (const std::string& tag : tagsOf(lowerCased(tagList))) {
        if (tag.size() < 2) continue;
        const std::string text = tag.substr(1);
        if (tag[0] == '.' && endsWith(lowerName, tag)) return true;
        if (tag[0] == '#' && startsWith(lowerName, text)) return true;
        if (tag[0] == '@' && lowerName.find(text) != std::string::npos) return true;
    }
    return false;
}

bool modelDateRange(const FileTag::DateRange& range, const std::string& text) {
    if (!range.enabled) return true;
    if (range.limit.empty() && range.upperLimit.empty()) return true;
    if (range.mode == 0) return range.limit < text && text < range.upperLimit;
    if (range.mode > 0) return text > range.limit;
    return text < range.limit;
}

bool modelSizeRange(const FileTag::SizeRange& range, std::int64_t size) {
    if (!range.enabled) return true;
    const std::int64_t limit = range.limit, upperLimit = range.upperLimit;  // widened without sign
    if (range.mode == 0) return limit <= size && size <= upperLimit;
    if (range.mode > 0) return size >= limit;
    return size <= limit;
}

void expectSame(bool actual, bool model, const char* what) {
    if (actual == model) return;
    std::fprintf(stderr, "%s: the matcher says %d, the model says %d\n", what, actual, model);
    std::abort();
}

// Strings are short and drawn often from the alphabet the rules care about,
// so the fuzzer meets tags, spaces and case differences early.
std::string consumeText(FuzzedDataProvider& data, std::size_t maxLength) {
    static const char kAlphabet[] = " \t\n\v\f\r.#@aAbBtTxX0-:\xC4\xE4\xFE";
    std::string text;
    const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, maxLength);
    for (std::size_t i = 0; i < length && data.remaining_bytes() > 0; ++i) {
        const std::uint8_t byte = data.ConsumeIntegral<std::uint8_t>();
        text += byte < 192 ? kAlphabet[byte % (sizeof kAlphabet - 1)] : static_cast<char>(byte);
    }
    return text;
}

// Timestamp texts and their near misses: a digit, a separator or a byte.
std::string consumeTimestamp(FuzzedDataProvider& data) {
    if (data.ConsumeBool()) return consumeText(data, 24);
    std::string text = "2026-12-22 17:45:09";
    const std::size_t edits = data.ConsumeIntegralInRange<std::size_t>(0, 3);
    for (std::size_t i = 0; i < edits && !text.empty(); ++i) {
        const std::size_t at = data.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1);
        if (data.ConsumeBool())
            text[at] = static_cast<char>(data.ConsumeIntegral<std::uint8_t>());
        else
            text.resize(at);
    }
    return text;
}

FileTag::DateRange consumeDateRange(FuzzedDataProvider& data) {
    FileTag::DateRange range;
    range.mode = data.ConsumeIntegral<std::int32_t>();
    range.limit = consumeTimestamp(data);
    range.upperLimit = consumeTimestamp(data);
    range.enabled = data.ConsumeBool();
    return range;
}

std::int64_t consumeSize(FuzzedDataProvider& data) {
    // Near the 32-bit bounds more often than anywhere else.
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return data.ConsumeIntegral<std::int64_t>();
        case 1:
            return (std::int64_t{1} << 32) + data.ConsumeIntegralInRange<std::int64_t>(-3, 3);
        default:
            return data.ConsumeIntegral<std::uint32_t>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    FileTag tag;
    tag.active = data.ConsumeBool();
    tag.nameTagsEnabled = data.ConsumeBool();
    tag.nameTags = consumeText(data, 40);
    const std::string name = consumeText(data, 24);
    tag.lastWriteRange = consumeDateRange(data);
    tag.creationRange = consumeDateRange(data);
    tag.sizeRange.mode = data.ConsumeIntegral<std::int32_t>();
    tag.sizeRange.limit = data.ConsumeIntegral<std::uint32_t>();
    tag.sizeRange.upperLimit = data.ConsumeBool() ? data.ConsumeIntegral<std::uint32_t>() : 4294967295u;
    tag.sizeRange.enabled = data.ConsumeBool();
    const std::string lastWrite = consumeTimestamp(data);
    const std::string creation = consumeTimestamp(data);
    const std::int64_t fileSize = consumeSize(data);

    const bool names = modelNameTags(tag.nameTagsEnabled, tag.nameTags, name);
    expectSame(ferrow::matchesNameTags(tag, name), names, "matchesNameTags");
    expectSame(ferrow::nameMatchesTagList(tag.nameTags, name), modelNameTags(true, tag.nameTags, name),
               "nameMatchesTagList");
    const bool lastWriteOk = modelDateRange(tag.lastWriteRange, lastWrite);
    const bool creationOk = modelDateRange(tag.creationRange, creation);
    const bool sizeOk = modelSizeRange(tag.sizeRange, fileSize);
    expectSame(ferrow::matchesDateRange(tag.lastWriteRange, lastWrite), lastWriteOk, "matchesDateRange");
    expectSame(ferrow::matchesDateRange(tag.creationRange, creation), creationOk, "matchesDateRange");
    expectSame(ferrow::matchesSizeRange(tag.sizeRange, fileSize), sizeOk, "matchesSizeRange");

    const bool whole = tag.active && names && lastWriteOk && creationOk && sizeOk;
    expectSame(ferrow::matchesFileTag(tag, name, fileSize, lastWrite, creation), whole, "matchesFileTag");
    // The search asks the same question in two halves.
    expectSame(
        ferrow::fileTagAdmitsName(tag, name) && ferrow::matchesFileTagDetails(tag, fileSize, lastWrite, creation),
        whole, "fileTagAdmitsName and matchesFileTagDetails");
    return 0;
}
