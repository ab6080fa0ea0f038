#include "common/output/error_report.h"

#include <cstring>

#include "common/output/display_width.h"
#include "common/output/status_line.h"
#include "common/system/host_system.h"

namespace ferrow_tools {
namespace {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

}  // namespace

void printToolError(const std::string& program, const std::string& message) {
    const std::string line = program + ": " + message + "\n";
    writeFully(kStandardError, line.data(), line.size());
}

bool printToolText(const std::string& program, const std::string& text) {
    const int error = writeFully(kStandardOutput, text.data(), text.size());
    if (error == 0) return true;
    printToolError(program, std::string("cannot write the output: ") + std::strerror(error));
    return false;
}

std::string errorText(const SearchError& error) {
    if (error.failure == SearchFailure::startWorker) return "cannot start a search thread: " + error.message;
    if (error.failure == SearchFailure::directoryLoop)
        return error.path + ": file system loop: the link leads to a directory above it, which is not searched again";
    return error.path + ": " + error.message;
}

ErrorReport::ErrorReport(std::string program, bool quiet, StatusLine* statusLine, Hint hint)
    : program_(std::move(program)),
      quiet_(quiet),
      statusLine_(statusLine),
      hint_(std::move(hint)),
      toTerminal_(isTerminal(kStandardError)) {}

void ErrorReport::tell(const SearchError& error) {
    anyError_ = true;
    if (quiet_) return;
    // Each worker that cannot start says the same: once is enough.
    if (error.failure == SearchFailure::startWorker) {
        if (toldThreadFailure_) return;
        toldThreadFailure_ = true;
    }
    // Through writeFully, as the records are, so that a Windows console shows
    // the names as the host's code page has them; on a terminal, no name in
    // the message can act on it.
    std::string message = program_ + ": ";
    appendShownText(message, errorText(error), toTerminal_);
    message += "\n";
    if (hint_) appendShownText(message, hint_(error), toTerminal_);
    if (statusLine_)
        statusLine_->whileErased([&] { writeFully(kStandardError, message.data(), message.size()); });
    else
        writeFully(kStandardError, message.data(), message.size());
}

}  // namespace ferrow_tools
