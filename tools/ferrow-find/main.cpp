// ferrow-find: the command-line host of the ferrow library. Reads the
// command line, runs one search per root through the exported functions and
// writes every match in the chosen output form, or hands it to a command.
#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/usage_text.h"
#include "exec/command_runner.h"
#include "filter/file_tag_builder.h"
#include "filter/name_filter.h"
#include "filter/result_filter.h"
#include "output/display_width.h"
#include "output/output_sink.h"
#include "output/path_colors.h"
#include "output/progress_reporter.h"
#include "output/record_format.h"
#include "output/record_queue.h"
#include "output/status_line.h"
#include "system/host_system.h"
#include "system/signal_watcher.h"

namespace ferrow_find {
namespace {

constexpr int kExitSearched = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Messages and texts go through writeFully, as the records do, so that a
// Windows console shows the names in them as the host's code page has them.
void printError(const std::string& message) {
    const std::string line = "ferrow-find: " + message + "\n";
    writeFully(kStandardError, line.data(), line.size());
}

// For --help and --version; the exit status says whether the text got out.
int printText(const std::string& text) {
    const int error = writeFully(kStandardOutput, text.data(), text.size());
    if (error == 0) return kExitSearched;
    printError(std::string("cannot write the output: ") + std::strerror(error));
    return kExitFailed;
}

// The forms whose records need more than the path; the plain path forms are
// copied to the output directly.
RecordFormatter formatterFor(OutputForm form, bool toTerminal) {
    if (form == OutputForm::jsonLines) return appendJsonRecord;
    return toTerminal ? appendLongRecordForTerminal : appendLongRecord;
}

// One worker per processor, at most 16.
int defaultWorkerCount() { return processorCount() < 16 ? processorCount() : 16; }

bool terminalIsDumb() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool wantsColor(const Options& options) {
    if (options.color != ColorMode::automatic) return options.color == ColorMode::always;
    const char* noColor = std::getenv("NO_COLOR");
    return isTerminal(kStandardOutput) && (noColor == nullptr || *noColor == '\0') && !terminalIsDumb();
}

std::string errorText(const SearchError& error) {
    if (error.failure == SearchFailure::startWorker) return "cannot start a search thread: " + error.message;
    return error.path + ": " + error.message;
}

int runSearch(const Options& options, const NameFilter& nameFilter) {
    std::atomic<std::uint64_t> matched{0};
    std::uint64_t matchedBytes = 0;   // written by the serialised callback, read after the search
    bool resultLimitReached = false;  // likewise
    std::atomic<bool> anyError{false};

    const bool runsCommands = options.commandMode != CommandMode::none;
    const bool showProgress = !options.quiet && !runsCommands && isTerminal(kStandardError) && !terminalIsDumb();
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

    const int workers = options.workers > 0 ? options.workers : defaultWorkerCount();
    std::unique_ptr<CommandRunner> commands;
    if (runsCommands)
        commands = std::make_unique<CommandRunner>(options.command, options.commandMode, workers,
                                                   [&signalWatcher] { return signalWatcher.caughtSignal() != 0; });

    const ResultFilter results(options, nameFilter);
    const std::uint64_t maxResults = options.maxResults ? *options.maxResults : 0;
    const OutputForm form = options.outputForm;
    const bool countsMatches = showProgress || maxResults > 0 || form == OutputForm::count;
    std::unique_ptr<PathColors> colors;
    if ((form == OutputForm::paths || form == OutputForm::nulTerminated) && !runsCommands && wantsColor(options))
        colors = std::make_unique<PathColors>(std::getenv("LS_COLORS"));
    // A name shown on a terminal has its controls replaced (display_width.h);
    // into a pipe or a file every byte goes out as it is.
    const bool toTerminal = isTerminal(kStandardOutput);
    std::unique_ptr<RecordQueue> formattedRecords;
    if (!runsCommands && (form == OutputForm::longListing || form == OutputForm::jsonLines))
        formattedRecords = std::make_unique<RecordQueue>(formatterFor(form, toTerminal), sink);
    std::string coloredText, shownFolder, shownName;  // reused by the serialised callback

    // Runs under the library's delivery lock: test what the tag cannot, count,
    // copy the path to the output block or hand the record over, return.
    FoundEntryCallback deliver = [&](FoundFile file, const EntryInfo& info) {
        if (resultLimitReached || !results.accepts(file, info)) return;
        // Deliveries never overlap, so a plain load and store do; only the
        // progress reporter reads the count from another thread. Without a
        // reader the count is not kept: its cache line would move to the
        // core of every delivery.
        if (countsMatches) {
            const std::uint64_t count = matched.load(std::memory_order_relaxed) + 1;
            matched.store(count, std::memory_order_relaxed);
            if (count == maxResults) {
                resultLimitReached = true;
                FileSearch_Abort();
            }
        }
        if (commands) {
            commands->add(file.fullPath);
            // As when the output itself cannot be written.
            if (commands->readerWentAway()) FileSearch_Abort();
            return;
        }
        switch (form) {
            case OutputForm::paths:
            case OutputForm::nulTerminated: {
                const char terminator = form == OutputForm::paths ? '\n' : '\0';
                if (colors) {
                    coloredText.clear();
                    const std::string& folder =
                        toTerminal && appendForTerminal(shownFolder.erase(), file.folder) ? shownFolder : file.folder;
                    const std::string& name =
                        toTerminal && appendForTerminal(shownName.erase(), file.name) ? shownName : file.name;
                    colors->append(coloredText, folder, name, info.kind);
                    sink.append(coloredText, terminator);
                } else if (toTerminal && appendForTerminal(shownName.erase(), file.fullPath)) {
                    sink.append(shownName, terminator);
                } else {
                    sink.append(file.fullPath, terminator);
                }
                break;
            }
            case OutputForm::count:
                matchedBytes += static_cast<std::uint64_t>(file.size);
                break;
            case OutputForm::longListing:
            case OutputForm::jsonLines:
                formattedRecords->append(std::move(file));
                break;
        }
    };
    // Runs on the workers at once: only reads what was set before the search.
    DirectoryFilter descend;
    if (results.prunes())
        descend = [&results](const std::string& path, const std::string& name, int depth) {
            return results.descends(path, name, depth);
        };
    // Runs under the delivery lock, so never beside a delivery or itself.
    bool toldThreadFailure = false;  // by the serialised error callback only
    SearchErrorCallback tellError = [&](const SearchError& error) {
        anyError.store(true);
        if (options.noErrors) return;
        // Each worker that cannot start says the same: once is enough.
        if (error.failure == SearchFailure::startWorker) {
            if (toldThreadFailure) return;
            toldThreadFailure = true;
        }
        const std::string message = "ferrow-find: " + errorText(error) + "\n";
        if (statusLine)
            statusLine->whileErased([&] { writeFully(kStandardError, message.data(), message.size()); });
        else
            writeFully(kStandardError, message.data(), message.size());
    };

    SearchConfig config;
    config.workerCount = workers;
    const FileTag tag = buildFileTag(options, nameFilter.tagHints());
    const std::vector<std::string> roots = options.roots.empty() ? std::vector<std::string>{""} : options.roots;

    std::string searchFailure;
    {
        std::unique_ptr<ProgressReporter> progress;
        if (showProgress) progress = std::make_unique<ProgressReporter>(*statusLine, matched);
        for (const std::string& root : roots) {
            if (resultLimitReached || signalWatcher.caughtSignal() != 0 || sink.failed() ||
                (commands && commands->readerWentAway()))
                break;
            FileSearch_Init(config);
            FileSearch_ResetOptions();
            if (options.kinds != 0) FileSearch_SetEntryKinds(options.kinds);
            FileSearch_SetShowHidden(options.hidden);
            FileSearch_SetOneFileSystem(options.oneFileSystem);
            FileSearch_SetDirectoryFilter(descend);
            FileSearch_SetFoundEntryCallback(deliver);
            FileSearch_SetErrorCallback(tellError);
            // Left to choose, read many directories at once: a cold search
            // waits for the device, and directories in flight cost a warm one
            // nothing measurable. -j means exactly the threads asked for.
            if (options.workers == 0) FileSearch_SetDirectoriesInFlight(kMaxDirectoriesInFlight);
            FileSearch_SetScanPath(root);
            FileSearch_SetFileTag(tag);
            try {
                FileSearch_Scan();
            } catch (const std::exception& failure) {
                // The library stops the search and rethrows what the callback threw
                // (in practice only a failed allocation).
                searchFailure = failure.what();
                break;
            }
            // The workers that filled the output's lanes have ended; the next
            // root's workers take new ones. The formatting thread of -l and
            // --json lives on and keeps its lane.
            if (!formattedRecords) sink.releaseLanes();
        }
        if (progress) progress->stop();
    }

    const bool interrupted = signalWatcher.caughtSignal() != 0;
    const int commandStatus = commands ? commands->finish(!interrupted) : 0;
    if (formattedRecords) formattedRecords->finish();
    const int writeError = sink.finish(
        form == OutputForm::count && !runsCommands ? countSummary(matched.load(), matchedBytes) : std::string());
    // Only now: a signal while the last output is written still counts.
    signalWatcher.stop();

    if (signalWatcher.caughtSignal() != 0) {
#if !defined(_WIN32)
        SignalWatcher::endBySignal(signalWatcher.caughtSignal());
#else
        return 128 + signalWatcher.caughtSignal();
#endif
    }
    if (!searchFailure.empty()) {
        printError("the search failed: " + searchFailure);
        return kExitFailed;
    }
    if (writeError != 0 && writeError != EPIPE) {
        printError(std::string("cannot write the output: ") + std::strerror(writeError));
        return kExitFailed;
    }
    if (commandStatus != 0) return commandStatus;
    // A reader that went away (EPIPE) wanted no more: not an error.
    return anyError.load() ? kExitFailed : kExitSearched;
}

}  // namespace
}  // namespace ferrow_find

int main(int argc, char** argv) {
    using namespace ferrow_find;
    // First, before any thread exists, so that every thread inherits the mask.
    SignalWatcher::prepareProcess();
    prepareStandardStreams();

    const ParseOutcome outcome = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    std::string error = outcome.error;
    NameFilter nameFilter;
    if (error.empty() && outcome.request == Request::search) nameFilter.build(outcome.options, error);
    if (error.empty() && outcome.options.commandMode != CommandMode::none) CommandRunner::available(error);
    if (!error.empty()) {
        printError(error);
        const std::string hint = "Try 'ferrow-find --help' for more information.\n";
        writeFully(kStandardError, hint.data(), hint.size());
        return kExitUsage;
    }
    if (outcome.request == Request::help) return printText(helpText());
    if (outcome.request == Request::version) return printText(versionText());
    try {
        return runSearch(outcome.options, nameFilter);
    } catch (const std::system_error& failure) {
        // A thread of the tool's own (the writer, the signal watcher, a job of
        // -x) could not be started.
        printError(std::string("cannot start a thread: ") + failure.what());
        return kExitFailed;
    }
}
