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
#include "cli/find_usage.h"
#include "common/output/display_width.h"
#include "common/output/error_report.h"
#include "common/output/output_sink.h"
#include "common/output/path_colors.h"
#include "common/output/progress_reporter.h"
#include "common/output/status_line.h"
#include "common/output/terminal_choice.h"
#include "common/search/root_search.h"
#include "common/system/host_system.h"
#include "common/system/signal_watcher.h"
#include "delivery/result_delivery.h"
#include "delivery/sorted_results.h"
#include "exec/command_runner.h"
#include "filter/file_tag_builder.h"
#include "filter/ignore_sources.h"
#include "filter/name_filter.h"
#include "output/result_writer.h"

namespace ferrow_find {

using namespace ferrow_tools;
namespace {

constexpr int kExitSearched = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

#if defined(_WIN32)
constexpr const char* kPathSeparators = "/\\:";
#else
constexpr const char* kPathSeparators = "/";
#endif

void printError(const std::string& message) { printToolError("ferrow-find", message); }

// For --help and --version; the exit status says whether the text got out.
int printText(const std::string& text) { return printToolText("ferrow-find", text) ? kExitSearched : kExitFailed; }

// The writer of the output form; only the path forms are coloured.
std::unique_ptr<ResultWriter> makeResultWriter(const Options& options, OutputSink& sink) {
    const OutputForm form = options.outputForm;
    std::unique_ptr<PathColors> colors;
    if ((form == OutputForm::paths || form == OutputForm::nulTerminated) && wantsColor(options.color, kStandardOutput))
        colors = std::make_unique<PathColors>(std::getenv("LS_COLORS"));
    WriterSettings settings;
    settings.formatTemplate = options.format;
    settings.human = options.human;
    settings.countsDirectories = options.kinds != 0 && (options.kinds & entryKindBit(EntryKind::directory)) != 0;
    return std::make_unique<ResultWriter>(form, sink, isTerminal(kStandardOutput), std::move(colors),
                                          std::move(settings));
}

// The details the library reads for each delivered entry: what the tests
// need, and the mode and owner that -l, --json and --format show (one statx
// on Linux gives them all).
EntryDetailMask entryDetails(const Options& options) {
    EntryDetailMask details = ResultFilter::neededDetails(options);
    if (options.outputForm == OutputForm::longListing || options.outputForm == OutputForm::jsonLines ||
        options.outputForm == OutputForm::formatted)
        details |= kEntryMode | kEntryOwner;
    return details;
}

// Quoted for a POSIX shell, where it needs it.
std::string shellWord(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-") ==
                             std::string::npos)
        return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A ROOT that does not exist and holds no separator was most likely meant
// as a name to look for, as other finders take their first word.
std::string missingRootHint(const SearchError& error) {
    if (error.failure != SearchFailure::openRoot || error.portableError != PortableError::notFound ||
        error.path.empty() || error.path.find_first_of(kPathSeparators) != std::string::npos)
        return std::string();
    return "ferrow-find: to match names, use -g " + shellWord(error.path + "*") + " or --contains " +
           shellWord(error.path) + "\n";
}

// The search of each root as the options say, with the tool's ignore rules;
// the callbacks are the caller's.
RootSearch rootSearch(const Options& options) {
    RootSearch search;
    search.workers = options.workers;
    search.kinds = options.kinds;
    search.hidden = options.hidden;
    search.oneFileSystem = options.oneFileSystem;
    search.followLinks = options.followLinks;
    search.details = entryDetails(options);
    search.configure = [&options](const std::string& root, std::string& failure) {
        const IgnoreSources ignore =
            ignoreSourcesFor(options, root, [](const char* name) -> const char* { return std::getenv(name); });
        FileSearch_SetIgnoreFiles(ignore.fileNames);
        FileSearch_SetGitIgnoreOnlyInWorkTree(true);
        FileSearch_SetIgnoreCase(ignore.ignoreCase);
        FileSearch_SetRepositoryExcludes(ignore.repositoryExcludes, ignore.globalExcludes);
        for (const std::string& rules : ignore.ruleLists) FileSearch_AddIgnoreRules(rules);
        if (ignore.problems.empty()) return true;
        failure = ignore.problems.front();
        return false;
    };
    return search;
}

// What the run ends with, once everything is written. A signal that ended
// it ends the process by that signal (on Windows: with 128 + its number).
int exitStatus(int caughtSignal, const std::string& searchFailure, int writeError, int commandStatus, bool anyError) {
    if (caughtSignal != 0) {
#if !defined(_WIN32)
        SignalWatcher::endBySignal(caughtSignal);
#else
        return 128 + caughtSignal;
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
    return anyError ? kExitFailed : kExitSearched;
}

int runSearch(const Options& options, const NameFilter& nameFilter) {
    const bool runsCommands = options.commandMode != CommandMode::none;
    // With -x the line stays while the commands run: their output is written
    // with the line erased. -X runs its command on the tool's own streams,
    // after the search, when the line is gone.
    const bool showProgress = !options.quiet && isTerminal(kStandardError) && !terminalIsDumb();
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
    std::unique_ptr<ResultWriter> writer;
    if (runsCommands)
        commands = std::make_unique<CommandRunner>(
            options.command, options.commandMode, workers,
            [&signalWatcher] { return signalWatcher.caughtSignal() != 0; }, statusLine.get());
    else
        writer = makeResultWriter(options, sink);

    const ResultFilter results(options, nameFilter);
    const std::uint64_t maxResults = options.maxResults ? *options.maxResults : 0;
    // Sorted, the first N are known only once everything is found.
    const bool sorts = options.sortKey != SortKey::none;
    ResultCount count(showProgress || maxResults > 0 || options.outputForm == OutputForm::count,
                      sorts ? 0 : maxResults);
    std::unique_ptr<SortedResults> sorted;
    if (sorts) sorted = std::make_unique<SortedResults>();
    ResultDelivery delivery(results, count, commands.get(), writer.get(), sorted.get());
    ErrorReport errors("ferrow-find", options.noErrors, statusLine.get(), missingRootHint);

    // The entries the progress line counts as scanned: every delivery, and
    // every directory the search asks about. The library counts the entries
    // it lists but does not hand out, so names its tags refuse are not in it.
    std::atomic<std::uint64_t> scanned{0};
    RootSearch search = rootSearch(options);
    search.deliver = [&delivery, &scanned, showProgress](FoundFile file, const EntryInfo& info) {
        if (showProgress) scanned.fetch_add(1, std::memory_order_relaxed);
        delivery.deliver(file, info);
    };
    // Runs on the workers at once: only reads what was set before the search.
    if (results.prunes() || showProgress)
        search.descend = [&results, &scanned, showProgress](const std::string& path, const std::string& name,
                                                            int depth) {
            if (showProgress) scanned.fetch_add(1, std::memory_order_relaxed);
            return !results.prunes() || results.descends(path, name, depth);
        };
    search.tellError = [&errors](const SearchError& error) { errors.tell(error); };

    search.tag = buildFileTag(options, nameFilter.tagHints());
    const std::vector<std::string> roots = options.roots.empty() ? std::vector<std::string>{""} : options.roots;

    std::string searchFailure;
    // Lives until the commands of -x have ended; stopped (and erased) sooner
    // otherwise.
    std::unique_ptr<ProgressReporter> progress;
    if (showProgress) progress = std::make_unique<ProgressReporter>(*statusLine, count.matched(), scanned);
    for (const std::string& root : roots) {
        if (count.limitReached() || signalWatcher.caughtSignal() != 0 || sink.failed() ||
            (commands && commands->readerWentAway()))
            break;
        if (!searchRoot(root, search, searchFailure)) break;
        // The workers that filled the output's lanes have ended; the next
        // root's workers take new ones. The formatting thread of -l, --json
        // and --format lives on and keeps its lane.
        if (!writer || !writer->formatsOnItsOwnThread()) sink.releaseLanes();
    }
    if (progress && options.commandMode != CommandMode::eachResult) progress->stop();
    if (signalWatcher.caughtSignal() == 0 && searchFailure.empty()) delivery.handHeldResults(options, maxResults);
    const bool interrupted = signalWatcher.caughtSignal() != 0;
    const int commandStatus = commands ? commands->finish(!interrupted) : 0;
    if (progress) progress->stop();
    if (writer) writer->finish();
    const int writeError = sink.finish(writer ? writer->closingText(count.matched().load()) : std::string());
    // Only now: a signal while the last output is written still counts.
    signalWatcher.stop();
    return exitStatus(signalWatcher.caughtSignal(), searchFailure, writeError, commandStatus, errors.anyError());
}

}  // namespace
}  // namespace ferrow_find

int main(int argc, char** argv) {
    using namespace ferrow_find;
    using namespace ferrow_tools;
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
    if (outcome.request == Request::shortHelp) return printText(shortHelpText());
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
