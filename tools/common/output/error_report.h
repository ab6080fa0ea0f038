// Tells on stderr what a search could not read, as "TOOL: PATH: reason",
// erasing the status line around each message. Shared by the tools that
// report the library's failures (ferrow-find, ferrow-du).
//
// Not thread-safe: the library calls it under its delivery lock, so never
// beside a delivery or itself; read anyError() after the search.
#ifndef FERROW_TOOLS_OUTPUT_ERROR_REPORT_H
#define FERROW_TOOLS_OUTPUT_ERROR_REPORT_H

#include <ferrow/search_options.h>

#include <functional>
#include <string>
#include <utility>

namespace ferrow_tools {

class StatusLine;

// "PROGRAM: MESSAGE" on stderr. Messages and texts go through writeFully,
// as the records do, so that a Windows console shows the names in them as
// the host's code page has them.
void printToolError(const std::string& program, const std::string& message);

// --help and --version: `text` on stdout. False, with the failure told as
// PROGRAM's, when it could not be written.
bool printToolText(const std::string& program, const std::string& text);

// The text after "TOOL: " for a failure: "PATH: reason".
std::string errorText(const SearchError& error);

class ErrorReport {
public:
    // A line a tool adds after a failure's message (with its newline), or
    // nothing.
    using Hint = std::function<std::string(const SearchError& error)>;

    // `program` begins each message; `quiet` counts failures without telling
    // them; `statusLine` may be null.
    ErrorReport(std::string program, bool quiet, StatusLine* statusLine, Hint hint = {});

    void tell(const SearchError& error);

    bool anyError() const { return anyError_; }

private:
    const std::string program_;
    const bool quiet_;
    StatusLine* const statusLine_;
    const Hint hint_;
    const bool toTerminal_;
    bool anyError_ = false;
    bool toldThreadFailure_ = false;
};

}  // namespace ferrow_tools

#endif  // FERROW_TOOLS_OUTPUT_ERROR_REPORT_H
