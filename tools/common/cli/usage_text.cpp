/*
 * Lays out the option table as two texts: the long help, with headings, and the short one, with a
 * line for each option that has a short text. Both build an option's left side with optionNames
 * and pad it to a fixed column; the long help also wraps what follows. Columns are counted in
 * bytes.
 */
#include "common/cli/usage_text.h"

namespace ferrow_tools {
namespace {

constexpr std::size_t kHelpColumn = 30;
constexpr std::size_t kHelpWidth = 79;  // the text stays within 80 columns
constexpr std::size_t kShortHelpColumn = 29;

// Appends `text` from the help column on, each line cut at spaces to fit the
// width; later lines start at the column (plus the line's own indent).
void appendWrapped(std::string& out, const std::string& text) {
    const std::size_t width = kHelpWidth - kHelpColumn;
    bool firstLine = true;
    std::size_t lineStart = 0;
    // The test is <= so that an empty text, or one that ends in '\n', still gets a last line.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        const std::size_t indent = line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' ');
        while (true) {
            if (!firstLine) out.append(kHelpColumn, ' ');
            firstLine = false;
            if (line.size() <= width) {
                out += line;
                out += '\n';
                break;
            }
            // A space at index 49 still counts, as the 49 characters before it fill the line.
            // Without a space past the indent, the word itself is cut at the width.
            std::size_t cut = line.rfind(' ', width);
            if (cut == std::string::npos || cut <= indent) cut = width;
            out += line.substr(0, cut);
            out += '\n';
            line = std::string(indent, ' ') + line.substr(line[cut] == ' ' ? cut + 1 : cut);
        }
        lineStart = lineEnd + 1;
    }
}

// "  -t, --type KIND" as the help's option column shows it.
std::string optionNames(const OptionText& option) {
    std::string names = "  ";
    if (option.shortName != '\0') {
        names += '-';
        names += option.shortName;
        if (option.longName != nullptr) names += ", ";
    } else {
        // Takes the width of "-t, ", so that long names line up.
        names += "    ";
    }
    if (option.longName != nullptr) {
        names += "--";
        names += option.longName;
    }
    if (option.valueName != nullptr) {
        names += ' ';
        names += option.valueName;
    }
    return names;
}

void appendHelpEntry(std::string& out, const OptionText& option) {
    const std::string names = optionNames(option);
    out += names;
    // Keeps at least two spaces before the text: names of 28 characters still fit, but with 29 the
    // text starts on the next line.
    if (names.size() + 1 >= kHelpColumn) {
        out += '\n';
        out.append(kHelpColumn, ' ');
    } else {
        out.append(kHelpColumn - names.size(), ' ');
    }
    appendWrapped(out, option.help);
}

}  // namespace

std::string optionsHelpText(const std::vector<OptionTextGroup>& groups) {
    std::string text;
    for (const OptionTextGroup& group : groups) {
        text += '\n';
        text += group.heading;
        text += '\n';
        for (const OptionText& option : group.options) appendHelpEntry(text, option);
    }
    return text;
}

std::string shortOptionsHelpText(const std::vector<OptionTextGroup>& groups) {
    std::string text;
    for (const OptionTextGroup& group : groups)
        for (const OptionText& option : group.options) {
            if (option.shortHelp == nullptr) continue;
            std::string names = optionNames(option);
            // Names that reach the column get one space here, not a new line as in the long help.
            names.append(names.size() < kShortHelpColumn ? kShortHelpColumn - names.size() : 1, ' ');
            text += names + option.shortHelp + "\n";
        }
    return text;
}

}  // namespace ferrow_tools
