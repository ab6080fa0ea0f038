// The words of a -x or -X command with their placeholders filled in:
//   {}    the path            {/}   its bare name      {//}  its folder
//   {.}   the path without its extension               {/.}  the name without it
// A command without any placeholder gets the path as its last word. A value
// that begins with '-' (a path, a folder or a bare name) is given as
// "./-..." so that no name can become an option of the command.
#ifndef FERROW_FIND_EXEC_COMMAND_TEMPLATE_H
#define FERROW_FIND_EXEC_COMMAND_TEMPLATE_H

#include <string>
#include <vector>

namespace ferrow_find {

// The value of placeholder `key` (the text between the braces: "", "/",
// "//", "." or "/.") for `path`, as it is, without the "./" of a command's
// word; false when `key` is none of them. --format shares it.
bool pathPlaceholderValue(const std::string& key, const std::string& path, std::string& value);

bool holdsPlaceholder(const std::vector<std::string>& command);

// The command for one path (-x).
std::vector<std::string> commandForPath(const std::vector<std::string>& command, const std::string& path);

// A batch command (-X) is its leading words, then for each path the words
// from the first word with a placeholder to the last one, filled in for that
// path (or the path alone, without any placeholder), then its trailing words.
// appendBatchWords appends the words of one path.
void appendBatchWords(const std::vector<std::string>& command, const std::string& path,
                      std::vector<std::string>& words);

// The words of a batch before the paths' words, and after them.
std::vector<std::string> batchLeadingWords(const std::vector<std::string>& command);
std::vector<std::string> batchTrailingWords(const std::vector<std::string>& command);

}  // namespace ferrow_find

#endif  // FERROW_FIND_EXEC_COMMAND_TEMPLATE_H
