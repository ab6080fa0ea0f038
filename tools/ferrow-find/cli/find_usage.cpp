/*
 * Builds the texts a user can ask for in place of a search: the short and full help, the version
 * line and the completion scripts of three shells. Apart from the version line, each text is
 * generated from the option table, which findOptions fetches and turns into descriptions on each
 * call. A new table entry therefore reaches these generators without a change here, while the
 * introduction, the exit statuses and the examples are fixed text to be kept in step by hand.
 */
#include "cli/find_usage.h"

#include <cstddef>

#include "cli/option_table.h"
#include "common/cli/shell_completions.h"
#include "common/cli/usage_text.h"

#ifndef FERROW_FIND_VERSION
#error "the build defines FERROW_FIND_VERSION as the project's version"
#endif

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

// In a raw literal line breaks, quotes and backslashes stand as typed, so the layout here is the
// layout printed. A closing parenthesis directly followed by a double quote would end the text
// early.
const char kIntroduction[] = R"(Usage: ferrow-find [OPTIONS] [ROOT...]

Lists the entries under each ROOT in turn (default: the current directory,
with paths relative to it) that match every criterion given, searching on
several threads at once. Names that begin with a dot are skipped unless -H
is given; symbolic links are listed, and followed only with -L. With no
criterion every entry but directories is listed. The order of the results is
not fixed unless --sort is given. On a terminal, control characters in names
are shown as '?'. A short help: -h.
)";

// The line break right after the opening parenthesis belongs to the text, so this part begins with
// one after the last option's help.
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

// The count comes back through the reference argument, so optionGroups has to run before
// describeOptions reads it.
std::vector<ferrow_tools::OptionTextGroup> findOptions() {
    std::size_t groupCount = 0;
    const OptionGroup* groups = optionGroups(groupCount);
    return ferrow_tools::describeOptions(groups, groupCount);
}

}  // namespace

// Adjacent literals are joined before any + is applied; the std::string from shortOptionsHelpText
// is what makes each + a concatenation, as two bare literals cannot be added.
std::string shortHelpText() {
    return "Usage: ferrow-find [OPTIONS] [ROOT...]\n\n"
           "Lists the entries under each ROOT (default: the current directory) that\n"
           "match every criterion given, on several threads at once.\n\n" +
           ferrow_tools::shortOptionsHelpText(findOptions()) +
           "\nExample: ferrow-find -g '*.md' --sort time -l ~/notes\n"
           "Every option, the exit status and more examples: ferrow-find --help\n";
}

std::string helpText() { return kIntroduction + ferrow_tools::optionsHelpText(findOptions()) + kClosing; }

// FERROW_FIND_VERSION must expand to a string literal, because it is joined to its neighbours by
// adjacency; a bare number would not compile.
std::string versionText() { return "ferrow-find " FERROW_FIND_VERSION "\n"; }

std::string bashCompletion() { return ferrow_tools::bashCompletion("ferrow-find", findOptions()); }
std::string zshCompletion() { return ferrow_tools::zshCompletion("ferrow-find", findOptions()); }
std::string fishCompletion() { return ferrow_tools::fishCompletion("ferrow-find", findOptions()); }

}  // namespace ferrow_find
