// Tells on stderr what a search could not read, as "TOOL: PATH: reason",
// erasing the status line around each message. Shared by the tools that
// report the library's failures (ferrow-find, ferrow-du).
//
// Not thread-safe: the library calls it under its delivery lock, so never
// beside a delivery or itself; read anyError() after the search.
#ifndef FERROW_FIND_OUTPUT_ERROR_REPORT_H
#define FERROW_FIND_OUTPUT_ERROR_REPORT_H

#include <ferrow/search_options.h>

#include <string>
#include <utility>

namespace ferrow_find {

class StatusLine;

// The text after "TOOL: " for a failure: "PATH: reason".
std::string errorText(const SearchError& error);

class ErrorReport {
public:
    // `program` begins each message; `quiet` counts failures without telling
    // them; `statusLine` may be null.
    ErrorReport(std::string program, bool quiet, StatusLine* statusLine)
        : program_(std::move(program)), quiet_(quiet), statusLine_(statusLine) {}

    void tell(const SearchError& error);

    bool anyError() const { return anyError_; }

private:
    const std::string program_;
    const bool quiet_;
    StatusLine* const statusLine_;
    bool anyError_ = false;
    bool toldThreadFailure_ = false;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_ERROR_REPORT_H
