#include "output/error_report.h"

#include "output/status_line.h"
#include "system/host_system.h"

namespace ferrow_find {
namespace {

constexpr int kStandardError = 2;

}  // namespace

std::string errorText(const SearchError& error) {
    if (error.failure == SearchFailure::startWorker) return "cannot start a search thread: " + error.message;
    return error.path + ": " + error.message;
}

void ErrorReport::tell(const SearchError& error) {
    anyError_ = true;
    if (quiet_) return;
    // Each worker that cannot start says the same: once is enough.
    if (error.failure == SearchFailure::startWorker) {
        if (toldThreadFailure_) return;
        toldThreadFailure_ = true;
    }
    // Through writeFully, as the records are, so that a Windows console shows
    // the names as the host's code page has them.
    const std::string message = program_ + ": " + errorText(error) + "\n";
    if (statusLine_)
        statusLine_->whileErased([&] { writeFully(kStandardError, message.data(), message.size()); });
    else
        writeFully(kStandardError, message.data(), message.size());
}

}  // namespace ferrow_find
