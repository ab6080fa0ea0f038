// ferrow-find: the command-line host of the ferrow library. Reads the
// command line, checks the root, runs one search through the exported
// functions and writes every match in the chosen output form.
#include <ferrow/ferrow.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "file_tag_builder.h"
#include "host_system.h"
#include "output_sink.h"
#include "progress_reporter.h"
#include "record_format.h"
#include "record_queue.h"
#include "signal_watcher.h"
#include "status_line.h"
#include "usage_text.h"

namespace ferrow_find {
namespace {

constexpr int kExitSearched = 0;
constexpr int kExitOutputFailed = 1;
constexpr int kExitUsage = 2;

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

void printError(const std::string& message) { std::fprintf(stderr, "ferrow-find: %s\n", message.c_str()); }

// For --help and --version; the exit status says whether the text got out.
int printText(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitSearched;
    printError(std::string("cannot write the output: ") + std::strerror(errno));
    return kExitOutputFailed;
}

// The library reports nothing about its root, so a root it could not search
// is refused here, before the search, with the reason.
bool checkRoot(const Options& options) {
    if (!options.rootGiven) return true;
    const std::string problem = rootProblem(options.root);
    if (!problem.empty()) printError(problem);
    return problem.empty();
}

// The forms whose records need more than the path; the plain path forms are
// copied to the output directly.
RecordFormatter formatterFor(OutputForm form) {
    return form == OutputForm::jsonLines ? appendJsonRecord : appendLongRecord;
}

// One worker per processor, at most 16.
int defaultWorkerCount() { return processorCount() < 16 ? processorCount() : 16; }

int runSearch(const Options& options) {
    std::atomic<std::uint64_t> matched{0};
    std::uint64_t matchedBytes = 0;  // written by the serialised callback, read after the search

    const bool showProgress = !options.quiet && isTerminal(kStandardError);
    std::unique_ptr<StatusLine> statusLine;
    if (showProgress) statusLine = std::make_unique<StatusLine>(kStandardError);
    StatusLine* sharedTerminal = showProgress && isTerminal(kStandardOutput) ? statusLine.get() : nullptr;

    SignalWatcher signalWatcher;
    // Fewer waits for the reader between blocks.
    enlargePipe(kStandardOutput);
    // A failed write (the reader closed the pipe) makes the rest of the search
    // pointless; the writer thread asks it to stop.
    OutputSink sink(
        kStandardOutput, [] { FileSearch_Abort(); }, sharedTerminal);

    const bool testsTimes = !options.modifiedAfter.empty() || !options.modifiedBefore.empty() ||
                            !options.createdAfter.empty() || !options.createdBefore.empty();
    const OutputForm form = options.outputForm;
    std::unique_ptr<RecordQueue> formattedRecords;
    if (form == OutputForm::longListing || form == OutputForm::jsonLines)
        formattedRecords = std::make_unique<RecordQueue>(formatterFor(form), sink);

    SearchConfig config;
    config.workerCount = options.workers > 0 ? options.workers : defaultWorkerCount();
    // Runs under the library's delivery lock: count, copy the path to the
    // output block or hand the record over, return.
    config.foundFileCallback = [&](FoundFile file) {
        if (testsTimes && lacksTestedTime(options, file)) return;
        // Deliveries never overlap, so a plain load and store do; only the
        // progress reporter reads the count from another thread.
        matched.store(matched.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        switch (form) {
            case OutputForm::paths:
                sink.append(file.fullPath, '\n');
                break;
            case OutputForm::nulTerminated:
                sink.append(file.fullPath, '\0');
                break;
            case OutputForm::count:
                matchedBytes += static_cast<std::uint64_t>(file.size);
                break;
            case OutputForm::longListing:
            case OutputForm::jsonLines:
                formattedRecords->append(std::move(file));
                break;
        }
    };

    FileSearch_Init(config);
    FileSearch_SetScanPath(options.root);
    FileSearch_SetFileTag(buildFileTag(options));

    std::string searchFailure;
    {
        std::unique_ptr<ProgressReporter> progress;
        if (showProgress) progress = std::make_unique<ProgressReporter>(*statusLine, matched);
        try {
            FileSearch_Scan();
        } catch (const std::exception& failure) {
            // The library stops the search and rethrows what the callback threw
            // (in practice only a failed allocation).
            searchFailure = failure.what();
        }
        if (progress) progress->stop();
    }

    if (formattedRecords) formattedRecords->finish();
    const int writeError =
        sink.finish(form == OutputForm::count ? countSummary(matched.load(), matchedBytes) : std::string());
    // Only now: a signal while the last output is written still counts.
    signalWatcher.stop();

    if (!searchFailure.empty()) {
        printError("the search failed: " + searchFailure);
        return kExitOutputFailed;
    }
    if (writeError != 0 && writeError != EPIPE) {
        printError(std::string("cannot write the output: ") + std::strerror(writeError));
        return kExitOutputFailed;
    }
    if (signalWatcher.caughtSignal() != 0) return 128 + signalWatcher.caughtSignal();
    // A reader that went away (EPIPE) wanted no more: not an error.
    return kExitSearched;
}

}  // namespace
}  // namespace ferrow_find

int main(int argc, char** argv) {
    using namespace ferrow_find;
    // First, before any thread exists, so that every thread inherits the mask.
    SignalWatcher::prepareProcess();
    prepareStandardStreams();

    const ParseOutcome outcome = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!outcome.error.empty()) {
        printError(outcome.error);
        std::fputs("Try 'ferrow-find --help' for more information.\n", stderr);
        return kExitUsage;
    }
    if (outcome.request == Request::help) return printText(helpText());
    if (outcome.request == Request::version) return printText(versionText());
    if (!checkRoot(outcome.options)) return kExitUsage;
    return runSearch(outcome.options);
}
