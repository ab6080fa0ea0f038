// Colours of printed paths by kind and extension, read from LS_COLORS in the
// manner of ls, fd and bfs: the folder in the directory colour, the name in
// the colour of its kind, or for a regular file of its extension.
#ifndef FERROW_TOOLS_OUTPUT_PATH_COLORS_H
#define FERROW_TOOLS_OUTPUT_PATH_COLORS_H

#include <ferrow/search_options.h>

#include <string>
#include <utility>
#include <vector>

namespace ferrow_tools {

class PathColors {
public:
    // `lsColors` is the value of LS_COLORS; null or empty gives the built-in
    // colours (those of dircolors' defaults for kinds and a few archives and
    // images). Entries whose value is anything but SGR codes (digits and ';')
    // are ignored, so no other escape sequence can reach the terminal.
    explicit PathColors(const char* lsColors);

    // Appends `folder` and `name` with their colours and a reset after each.
    void append(std::string& out, const std::string& folder, const std::string& name, EntryKind kind) const;

private:
    const std::string* colorOf(const std::string& name, EntryKind kind) const;
    void parse(const std::string& text);

    std::string directory_, link_, fifo_, socket_, blockDevice_, characterDevice_, regularFile_;
    std::vector<std::pair<std::string, std::string>> extensions_;  // ("*.tar.gz" without '*', codes)
};

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_OUTPUT_PATH_COLORS_H
