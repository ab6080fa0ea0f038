/*
 * Supplies the fixed texts for the help and the version, each returned as a complete string ending
 * in a line feed for the caller to print. The help is one literal without substitutions, so
 * nothing ties it to the code that parses the options. The version comes from the build through a
 * macro, and compiling without it stops with an error instead of yielding an empty version.
 */
#include "usage_text.h"

#ifndef FERROW_FIND_VERSION
#error "the build defines FERROW_FIND_VERSION as the project's version"
#endif

namespace ferrow_find {

// Limits are written out as prose, so they have to be changed together with the code: '1 to 16'
// for --workers repeats the range in parseWorkerCount, and 'below 4G' for the sizes repeats
// kLargestSizeBound.
std::string helpText() {
    // A raw literal keeps each space and line break as typed, so the column layout below is what
    // the user sees and quotes or backslashes need no escaping. The text starts right after the
    // opening parenthesis to avoid a blank first line. A closing parenthesis directly followed by
    // a double quote would end the literal early, and a comment placed inside would be printed.
    return R"(Usage: ferrow-find [OPTIONS] [ROOT]

Lists the files under ROOT (default: the current directory, with paths
relative to it) that match every criterion given, searching on several
threads at once. Names that begin with a dot are skipped, files and
directories alike; symbolic links are listed, never followed. With no
criterion every file is listed.

Name criteria (a file matches when any one tag accepts its name; ASCII case
is ignored):
      --tags LIST          a space-separated list of tags:
                             .EXT     the name ends with .EXT
                             #TEXT    the name begins with TEXT
                             @TEXT    the name contains TEXT
  -e, --ext EXT            same as the tag .EXT ("txt" or ".txt")
      --prefix TEXT        same as the tag #TEXT
      --contains TEXT      same as the tag @TEXT
                           All four may be repeated; a tag cannot contain a
                           space, since spaces separate the tags.

Date criteria (UTC; DATE is YYYY-MM-DD or "YYYY-MM-DD HH:MM:SS", a date
alone meaning its 00:00:00; both bounds are exclusive):
      --modified-after DATE     last written after DATE
      --modified-before DATE    last written before DATE
      --created-after DATE      created after DATE
      --created-before DATE     created before DATE
                           A file whose time the file system does not report
                           never matches a criterion on that time.

Size criteria (SIZE in bytes, or with k, M or G for powers of 1024; both
bounds inclusive; below 4G, the largest bound the library can hold):
      --min-size SIZE      at least SIZE
      --max-size SIZE      at most SIZE

Output (one form at a time):
                           default: one path per line
  -l, --long               size, last-write time and creation time (UTC,
                           "-" when unknown) in columns, then the path
  -0, --print0             paths ended by NUL instead of line feed (xargs -0)
      --json               JSON Lines, one object per file with the keys
                           fullPath, name, folder, size, creationTime,
                           lastWriteTime (null when unknown), preFilterResult.
                           In a path, name or folder that is not valid UTF-8,
                           each bad byte is replaced by U+FFFD, and the exact
                           bytes follow in base64 under fullPathBase64,
                           nameBase64 or folderBase64.
  -c, --count              only the number of matches and their total size

Other options:
  -j, --workers N          threads to search on, 1 to 16 (default: one per
                           processor, at most 16)
  -q, --quiet              no progress line (it is shown on stderr only when
                           stderr is a terminal)
  -h, --help               this text
      --version            the version

Exit status: 0 after a search, whether or not a file matched (also when the
reader of the output went away); 1 when the output cannot be written; 2 for
bad usage or a ROOT that is not a directory; 130 after SIGINT, 143 after
SIGTERM (what was found until then is written whole).

Examples:
  ferrow-find -e cpp -e h src                  C++ sources under src
  ferrow-find --tags '#read .md' ~/projects    READMEs and Markdown files
  ferrow-find --min-size 100M -l /var          files of 100 MiB or more
  ferrow-find --modified-after 2024-06-01 -c   count files written since
  ferrow-find --created-before '2020-01-01 12:00:00' --json /data
  ferrow-find --contains draft -0 | xargs -0 rm --
  ferrow-find -j 4 --prefix core /tmp | head -1
)";
}

// The pieces are joined at compile time, so the macro must expand to a quoted string literal; a
// bare number would not compile. The blank before the macro name is needed too, since a name
// directly after a closing quote is read as a literal suffix.
std::string versionText() { return "ferrow-find " FERROW_FIND_VERSION "\n"; }

}  // namespace ferrow_find
