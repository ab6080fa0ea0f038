/*
 * Constant tables pair the words of three options with their meanings; their extern declarations
 * give no size, so a reader has to walk an array until it meets the entry whose word is null.
 */
#include "common/cli/value_words.h"

namespace ferrow_tools {

const ValueWord kEntryKindWords[] = {
    {"f", "regular file"},    {"d", "directory"},    {"l", "symbolic link"},    {"p", "FIFO (named pipe)"},
    {"s", "socket"},          {"b", "block device"}, {"c", "character device"}, {"e", "empty file or directory"},
    {"x", "executable file"}, {nullptr, nullptr},
};
const ValueWord kColorModeWords[] = {
    {"auto", "when stdout is a terminal"}, {"always", "always"}, {"never", "never"}, {nullptr, nullptr}};
const ValueWord kSortKeyWords[] = {
    {"name", "by name"}, {"path", "by path"}, {"size", "smallest first"}, {"time", "oldest first"}, {nullptr, nullptr}};

}  // namespace ferrow_tools
