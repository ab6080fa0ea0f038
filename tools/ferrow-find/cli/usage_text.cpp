/*
 * Builds the texts the tool prints about itself and returns them as plain strings. The option part
 * comes from the option table: optionGroups gives the groups, describeOptions turns them into
 * their text form, and two formatters lay that out, one with headings and wrapped help, the other
 * with a single line for each option that has a short help. Both take the name column from the
 * same helper, so an option's names read alike in either. No state is kept between calls.
 */
#include "cli/usage_text.h"

#include "cli/option_table.h"

#ifndef FERROW_FIND_VERSION
#error "the build defines FERROW_FIND_VERSION as the project's version"
#endif

namespace ferrow_find {
namespace {

constexpr std::size_t kHelpColumn = 30;
constexpr std::size_t kHelpWidth = 79;  // the text stays within 80 columns
constexpr std::size_t kShortHelpColumn = 29;

// Printed as typed: no code wraps these lines, so each must be kept within the width by hand. The
// text starts right after the parenthesis so that no blank line comes first.
const char kIntroduction[] = R"(Usage: ferrow-find [OPTIONS] [ROOT...]

Lists the entries under each ROOT in turn (default: the current directory,
with paths relative to it) that match every criterion given, searching on
several threads at once. Names that begin with a dot are skipped unless -H
is given; symbolic links are listed, and followed only with -L. With no
criterion every entry but directories is listed. The order of the results is
not fixed unless --sort is given. On a terminal, control characters in names
are shown as '?'. A short help: -h.
)";

// The line break after the opening parenthesis belongs to the text and makes the blank line below
// the last option. Backslashes in a raw string stand as typed, which the examples with \. and \;
// rely on.
const char kClosing[] = R"(
Exit status: 0 when every ROOT was searched and everything in it could be
read, whether or not anything matched (also when the reader of the output
went away); 1 when a ROOT, a directory or an entry could not be read (each
told on stderr as "ferrow-find: PATH: reason"), a thread could not be
started or the output cannot be written; with -x or -X, the first non-zero
status of a command (not SIGPIPE once the reader went away); 2 for bad
usage. After SIGINT or SIGTERM, what was found until then is written whole
and the tool ends by that signal (a shell shows 130 or 143).

Examples:
  ferrow-find -e cpp -e h src include          C++ sources under two roots
  ferrow-find -g '*.md' -E node_modules ~/src  Markdown, not in node_modules
  ferrow-find -t d -d 2                        directories two levels deep
  ferrow-find --regex '^test_.*\.py$' -H       Python tests, dot names too
  ferrow-find -S +5GiB -l /var                 files of 5 GiB or more
  ferrow-find --changed-within 2h -t f         files written in two hours
  ferrow-find -t f --sort size --reverse -l    the largest files first
  ferrow-find -p -g 'src/**/*_test.cpp'        a pattern on the path
  ferrow-find --format '{size} {}' -e iso      sizes and paths
  ferrow-find -e log DIR -X gzip --            compress every .log in DIR
  ferrow-find -g '*.jpg' DIR -x convert {} {.}.png \;  JPEG to PNG in DIR
  ferrow-find --contains draft -0 DIR | xargs -0 -r rm --
                                               remove drafts (none: nothing)
)";

// Appends `text` from the help column on, each line cut at spaces to fit the
// width; later lines start at the column (plus the line's own indent).
void appendWrapped(std::string& out, const std::string& text) {
    // 79 - 30 leaves 49 characters for each line of help.
    const std::size_t width = kHelpWidth - kHelpColumn;
    bool firstLine = true;
    std::size_t lineStart = 0;
    // With <= rather than <, an empty text still passes once and so ends the option's line with a
    // newline.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        const std::size_t indent = line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' ');
        while (true) {
            // The caller has already padded the first line up to the column.
            if (!firstLine) out.append(kHelpColumn, ' ');
            firstLine = false;
            if (line.size() <= width) {
                out += line;
                out += '\n';
                break;
            }
            // The search starts at index 49 itself, since a space there still leaves a full line
            // of 49 characters before it.
            std::size_t cut = line.rfind(' ', width);
            // No space after the indent means one long word, which is cut hard at the width.
            // Cutting inside the indent would print a blank line and leave the word as long as
            // before.
            if (cut == std::string::npos || cut <= indent) cut = width;
            out += line.substr(0, cut);
            out += '\n';
            // The space at the cut is dropped, but a hard cut loses no character. The indent is
            // put back on the rest, so it must stay below the width for the line to get shorter on
            // each pass.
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
        // Four spaces stand in for "-t, ", so long names line up whether or not there is a short
        // one.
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
    // At least two spaces part names and help: 28 characters of names get 2 of padding, while 29
    // or more send the help to the next line.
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

// Names of 29 characters or more push their help right by one space instead of moving it to a new
// line, so each option keeps to one line. Headings are left out.
std::string shortOptionsHelpText(const std::vector<OptionTextGroup>& groups) {
    std::string text;
    for (const OptionTextGroup& group : groups)
        for (const OptionText& option : group.options) {
            if (option.shortHelp == nullptr) continue;
            std::string names = optionNames(option);
            names.append(names.size() < kShortHelpColumn ? kShortHelpColumn - names.size() : 1, ' ');
            text += names + option.shortHelp + "\n";
        }
    return text;
}

std::string shortHelpText() {
    std::size_t groupCount = 0;
    const OptionGroup* groups = optionGroups(groupCount);
    return "Usage: ferrow-find [OPTIONS] [ROOT...]\n\n"
           "Lists the entries under each ROOT (default: the current directory) that\n"
           "match every criterion given, on several threads at once.\n\n" +
           shortOptionsHelpText(describeOptions(groups, groupCount)) +
           "\nExample: ferrow-find -g '*.md' --sort time -l ~/notes\n"
           "Every option, the exit status and more examples: ferrow-find --help\n";
}

std::string helpText() {
    std::size_t groupCount = 0;
    const OptionGroup* groups = optionGroups(groupCount);
    return kIntroduction + optionsHelpText(describeOptions(groups, groupCount)) + kClosing;
}

// The literals are joined at compile time, so the build must define the version as a quoted
// string.
std::string versionText() { return "ferrow-find " FERROW_FIND_VERSION "\n"; }

}  // namespace ferrow_find
