// ferrow-du: where the space went. Walks each ROOT once through the ferrow
// library, on many threads, adds every entry's size into its directory's
// record as du counts it, and prints the directories' totals as a tree of
// rows, largest first; --json writes the whole tree for ncdu to browse.
#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(FERROW_DU_BROWSER)
#include "browse/browser_screen.h"
#include "browse/browser_view.h"
#include "browse/export_reader.h"
#endif
#include "cli/du_command_line.h"
#include "cli/du_option_table.h"
#include "common/cli/usage_text.h"
#include "common/output/error_report.h"
#include "common/output/output_sink.h"
#include "common/output/path_colors.h"
#include "common/output/progress_reporter.h"
#include "common/output/status_line.h"
#include "common/output/terminal_choice.h"
#include "common/search/root_search.h"
#include "common/system/host_system.h"
#include "common/system/signal_watcher.h"
#include "output/ncdu_export.h"
#include "output/parallel_rows.h"
#include "output/size_format.h"
#include "output/usage_rows.h"
#include "system/directory_identity.h"
#include "system/mount_points.h"
#include "system/root_status.h"
#include "tally/queued_tally.h"
#include "tally/usage_tally.h"

#ifndef FERROW_DU_VERSION
#error "the build defines FERROW_DU_VERSION as the project's version"
#endif

namespace ferrow_du {
namespace {

using namespace ferrow_tools;

constexpr int kExitMeasured = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

const char kIntroduction[] = R"(Usage: ferrow-du [OPTIONS] [ROOT...]

Shows where the space under each ROOT went (default: the current directory):
a row per directory (with -a, per file too) with its size, on a terminal a
bar and the percentage of its parent, the number of entries below it and
its path, largest first, down to -d levels. du's options mean what they
mean in du; -h is du's human-readable sizes (the default form: 4.0K, 12M,
which sort -h reads), the help is --help. Sizes are the blocks allocated,
as du gives them (with -A the bytes of content), a directory's own blocks
included; a file with several hard links counts once, under the first of
its paths in name order, the same on every run. Names that begin with a
dot are counted, links are not followed. The tree is walked on several
threads at once.
)";

const char kClosing[] = R"(
Exit status: 0 when every ROOT could be read whole; 1 when a ROOT, a
directory or an entry could not be read (each told on stderr as
"ferrow-du: PATH: reason"; the sizes are those of what could be read), a
thread could not be started or the output cannot be written; 2 for bad
usage.

Examples:
  ferrow-du                          the current directory, one level
  ferrow-du -d 3 -x /                three levels, this file system only
  ferrow-du -n 20 -a ~               the 20 largest files and directories
  ferrow-du -sh * | sort -h          as du -sh, smallest last
  ferrow-du --tsv -0 -a . | ...      for scripts: tabs, rows ended by NUL
  ferrow-du -i /srv                  browse /srv while it is walked
  ferrow-du --json t.json /srv && ferrow-du -f t.json   browse it later
)";

// Never freed: the process's exit takes it back at once (see runDu).
// Volatile, so that the store of a pointer nothing reads is kept, and a
// leak checker finds the tally still reachable.
UsageTally* volatile tallyLeftToExit = nullptr;

void printError(const std::string& message) { printToolError("ferrow-du", message); }

int printText(const std::string& text) { return printToolText("ferrow-du", text) ? kExitMeasured : kExitFailed; }

std::string duHelpText() { return kIntroduction + optionsHelpText(duOptionTexts()) + kClosing; }

std::string progressText(const UsageTally& tally, const SizeUnit& unit, double elapsedSeconds,
                         const std::string& directory, std::size_t width) {
    char counts[96];
    std::snprintf(counts, sizeof counts, "%llu entries  %s  %.1f s  ",
                  static_cast<unsigned long long>(tally.entriesSeen().load(std::memory_order_relaxed)),
                  sizeText(tally.bytesSeen().load(std::memory_order_relaxed), unit).c_str(), elapsedSeconds);
    return fitStatusText(counts, directory, width);
}

// Following links, a link delivered as a link leads nowhere; du -L tells it
// as "cannot access".
void tellUnreachableLink(std::string_view path, ErrorReport& errors) {
    SearchError error;
    error.failure = SearchFailure::readDetails;
    error.path = "cannot access '" + std::string(path) + "'";
    error.systemError = unreachableLinkError(std::string(path));
    error.message = std::strerror(error.systemError);
    error.portableError = PortableError::other;
    errors.tell(error);
}

// Whether the walk reads each file's number of links. On Windows each count
// costs an open of the file, most of the walk's time under Wine, while the
// identity comes with the listing: the tally goes without the counts and
// decides the owner of every file (usage_tally.h).
#if defined(_WIN32)
constexpr bool kReadsLinkCounts = false;
#else
constexpr bool kReadsLinkCounts = true;
#endif

// Walks one root into `tally`, through a queue to a thread of the tally's
// own unless the tally is live (the browser shows each entry as it comes).
// False when the walk failed as a whole; `failure` then says why.
bool walkRoot(const std::string& root, const DuOptions& options, UsageTally& tally, SeenDirectories* seenDirectories,
              ErrorReport& errors, std::string& failure) {
    QueuedTally queued(tally, !tally.live());
    RootSearch search;
    search.workers = options.workers;
    search.kinds = kAllEntryKinds;
    search.hidden = true;
    search.oneFileSystem = options.oneFileSystem;
    search.followLinks = options.followLinks;
    search.details = kEntryIdentity | kEntryAllocated | (kReadsLinkCounts ? kEntryLinkCount : 0);
    if (!options.excludes.empty() || !options.pathExcludes.empty() || seenDirectories != nullptr)
        search.descend = [&tally, seenDirectories](const std::string& path, const std::string& name, int) {
            if (tally.excludes(path, name)) return false;
            return seenDirectories == nullptr || seenDirectories->firstVisit(path);
        };
    // Each entry is read and none is kept: views, without records or time texts.
    const bool followLinks = options.followLinks;
    search.view = [&queued, &errors, followLinks](const EntryView& entry) {
        if (followLinks && entry.info.kind == EntryKind::symbolicLink) tellUnreachableLink(entry.fullPath, errors);
        queued.add(entry);
    };
    search.tellError = [&queued, &errors](const SearchError& error) {
        errors.tell(error);
        if (error.failure == SearchFailure::openDirectory || error.failure == SearchFailure::readDirectory ||
            error.failure == SearchFailure::openRoot)
            queued.markUnreadable(error.path);
        else if (error.failure == SearchFailure::readDetails)
            queued.markUnexamined(error.path);
    };
    search.tag.active = true;
    const bool walked = searchRoot(root, search, failure);
    queued.finish();
    return walked;
}

TallySettings tallySettingsFor(const DuOptions& options, std::size_t rootCount) {
    TallySettings settings;
    settings.apparentSize = options.apparentSize;
    settings.countLinks = options.countLinks;
    settings.linkCountsRead = kReadsLinkCounts;
    settings.followLinks = options.followLinks;
    settings.anyFileMetTwice = options.followLinks || rootCount > 1;
    settings.oneFileSystem = options.oneFileSystem;
    settings.excludes = options.excludes;
    settings.pathExcludes = options.pathExcludes;
    settings.encoding = hostNameEncoding();
    return settings;
}

RowChoice rowChoiceFor(const DuOptions& options) {
    RowChoice choice;
    choice.maxDepth = options.top && !options.depthGiven ? INT_MAX : options.maxDepth;
    choice.top = options.top;
    choice.files = (options.showFiles || options.filesOnly) && !options.dirsOnly;
    choice.directories = !options.filesOnly;
    choice.order = options.order;
    choice.reverse = options.reverse;
    choice.threshold = options.threshold;
    choice.measure.apparentSize = options.apparentSize;
    choice.measure.countInodes = options.countInodes;
    return choice;
}

RowStyle rowStyleFor(const DuOptions& options, bool toTerminal, const PathColors* colors) {
    RowStyle style;
    style.unit = options.unit;
    // As du --inodes, counts are whole numbers unless -h or --si asks.
    if (options.countInodes && !options.unitGiven) style.unit = SizeUnit{SizeUnit::Kind::blocks, 1, ""};
    style.tabSeparated = options.tabSeparated;
    style.showBar = !options.tabSeparated &&
                    (options.bars == ColorMode::always || (options.bars == ColorMode::automatic && toTerminal));
    style.barWidth = toTerminal ? barWidthFor(terminalColumns(kStandardOutput)) : 10;
    style.rowEnd = options.nulTerminated ? '\0' : '\n';
    style.toTerminal = toTerminal && !options.tabSeparated;
    style.colors = colors;
    return style;
}

int openExport(const DuOptions& options, std::FILE*& file) {
    file = nullptr;
    if (!options.jsonPath) return 0;
    if (*options.jsonPath == "-") {
        file = stdout;
        return 0;
    }
    file = std::fopen(options.jsonPath->c_str(), "wb");
    return file != nullptr ? 0 : errno;
}

#if defined(FERROW_DU_BROWSER)
// -f: the tree of an export, browsed as it is.
int browseExport(const DuOptions& options) {
    std::string text;
    std::FILE* file = *options.importPath == "-" ? stdin : std::fopen(options.importPath->c_str(), "rb");
    if (file == nullptr) {
        printError(*options.importPath + ": " + std::strerror(errno));
        return kExitFailed;
    }
    char buffer[1 << 16];
    std::size_t length;
    while ((length = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, length);
    const bool readWhole = !std::ferror(file);
    if (file != stdin) std::fclose(file);
    ImportedTree tree;
    std::string error = readWhole ? "" : "cannot be read";
    if (!readWhole || !readNcduExport(text, tree, error)) {
        printError(*options.importPath + ": " + error);
        return kExitFailed;
    }
    BrowserView view(*tree.root(), nullptr, options.apparentSize);
    SignalWatcher signalWatcher;
    const std::string status = "read from " + *options.importPath;
    const bool shown = runBrowserScreen(
        view, [&status] { return status; }, [&signalWatcher] { return signalWatcher.caughtSignal() != 0; });
    signalWatcher.stop();
    if (!shown) printError("the terminal cannot be used for the browser");
    return shown ? kExitMeasured : kExitFailed;
}

// -i: the browser opens at once on the root and shows the tree as the walk
// fills it in; quitting stops the walk.
int browseWalk(const DuOptions& options) {
    const std::string root = options.roots.empty() ? "" : options.roots.front();
    const RootStatus rootStatus = readRootStatus(root, options.followLinks || options.followRootLinks);
    if (!rootStatus.found || !rootStatus.isDirectory) {
        printError((root.empty() ? "." : root) + ": " + (rootStatus.found ? "not a directory" : std::strerror(ENOENT)));
        return kExitFailed;
    }
    TallySettings settings = tallySettingsFor(options, 1);
    settings.keepFiles = true;
    settings.live = true;
    LinkedInodes linkedInodes(!options.followLinks && !hasMountPointBelow(root));
    SeenDirectories seenDirectories;
    SeenDirectories* const onceDirectories = options.followLinks ? &seenDirectories : nullptr;
    UsageTally tally(root, rootStatus, settings, linkedInodes, onceDirectories);
    // Messages would tear the screen: they are counted, and told as one line
    // once the browser has closed.
    ErrorReport errors("ferrow-du", true, nullptr);
    SignalWatcher signalWatcher;
    std::mutex walkLock;
    std::condition_variable walkEnded;
    bool walkDone = false;  // guarded by walkLock
    std::string failure;
    const auto started = std::chrono::steady_clock::now();
    std::atomic<double> walkSeconds{0};
    std::thread walker([&] {
        walkRoot(root, options, tally, onceDirectories, errors, failure);
        tally.sumTotals();
        walkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::lock_guard<std::mutex> ended(walkLock);
        walkDone = true;
        walkEnded.notify_all();
    });
    const auto isDone = [&] {
        std::lock_guard<std::mutex> ended(walkLock);
        return walkDone;
    };
    BrowserView view(tally.root(), &tally.liveLock(), options.apparentSize);
    const auto status = [&] {
        char text[96];
        const auto entries = static_cast<unsigned long long>(tally.entriesSeen().load(std::memory_order_relaxed));
        if (isDone())
            std::snprintf(text, sizeof text, "walked: %llu entries in %.1f s", entries, walkSeconds.load());
        else
            std::snprintf(text, sizeof text, "walking: %llu entries...", entries);
        return std::string(text);
    };
    const bool shown = runBrowserScreen(view, status, [&signalWatcher] { return signalWatcher.caughtSignal() != 0; });
    // An abort asked for before the walk has started is lost: ask until it
    // ends.
    std::unique_lock<std::mutex> ended(walkLock);
    while (!walkDone) {
        FileSearch_Abort();
        walkEnded.wait_for(ended, std::chrono::milliseconds(20));
    }
    ended.unlock();
    walker.join();
    signalWatcher.stop();
    if (!shown) printError("the terminal cannot be used for the browser");
    if (!failure.empty()) printError("the walk failed: " + failure);
    if (errors.anyError()) printError("some entries could not be read; ferrow-du without -i names them");
    return shown && failure.empty() && !errors.anyError() ? kExitMeasured : kExitFailed;
}
#endif

int runDu(const DuOptions& options) {
    const bool showProgress = !options.quiet && isTerminal(kStandardError) && !terminalIsDumb();
    std::unique_ptr<StatusLine> statusLine;
    if (showProgress) statusLine = std::make_unique<StatusLine>(kStandardError);
    SignalWatcher signalWatcher;
    ErrorReport errors("ferrow-du", options.noErrors, statusLine.get());

    std::FILE* exportFile = nullptr;
    if (const int error = openExport(options, exportFile)) {
        printError(*options.jsonPath + ": " + std::strerror(error));
        return kExitFailed;
    }
    const bool rowsShown = !(options.jsonPath && *options.jsonPath == "-");
    const bool toTerminal = isTerminal(kStandardOutput);
    std::unique_ptr<PathColors> colors;
    if (rowsShown && wantsColor(options.color, kStandardOutput))
        colors = std::make_unique<PathColors>(std::getenv("LS_COLORS"));
    const RowStyle style = rowStyleFor(options, toTerminal, colors.get());
    const RowChoice choice = rowChoiceFor(options);
    OutputSink sink(
        kStandardOutput, [] {}, nullptr);

    const std::vector<std::string> roots = options.roots.empty() ? std::vector<std::string>{""} : options.roots;
    TallySettings settings = tallySettingsFor(options, roots.size());
    settings.keepFiles = exportFile != nullptr || choice.files;
    // A file met through all its links cannot be met again within one root
    // when links are not followed and no mount point below the root can
    // show a file system twice; over several roots it can.
    LinkedInodes linkedInodes(!options.followLinks && roots.size() == 1 && !hasMountPointBelow(roots.front()));
    // As du, a directory is counted once over the whole run, where it is met
    // first: through links, and over several roots (unless links are
    // counted, where du counts each root whole).
    SeenDirectories seenDirectories;
    SeenDirectories* const onceDirectories =
        options.followLinks || (roots.size() > 1 && !options.countLinks) ? &seenDirectories : nullptr;
    Row totalRow;
    totalRow.path = "total";
    // Rows go to the sink in batches, each appended whole, made on as many
    // threads as the walk.
    const unsigned rowThreads = options.workers > 0 ? static_cast<unsigned>(options.workers)
                                                    : std::min(16u, std::max(1u, std::thread::hardware_concurrency()));

    std::string failure;
    int exportError = 0;
    bool refusedRoot = false;
    const auto interrupted = [&signalWatcher] { return signalWatcher.caughtSignal() != 0; };
    for (const std::string& root : roots) {
        if (interrupted()) break;
        // "" stands for the current directory only when no ROOT is given; an
        // empty ROOT is most often an unset variable.
        if (root.empty() && !options.roots.empty()) {
            printError("invalid zero-length file name");
            refusedRoot = true;
            continue;
        }
        const RootStatus rootStatus = readRootStatus(root, options.followLinks || options.followRootLinks);
        // du matches --exclude against "./NAME" where no ROOT is given.
        settings.pathPrefix = root.empty() ? "./" : "";
        // A ROOT met already, as a ROOT or below one, shows no row.
        if (rootStatus.found && rootStatus.hasIdentity && !options.countLinks) {
            const InodeKey rootIdentity{rootStatus.device, rootStatus.inode};
            if (rootStatus.isDirectory && onceDirectories != nullptr && !onceDirectories->markRoot(rootIdentity))
                continue;
            if (!rootStatus.isDirectory && (rootStatus.linkCount > 1 || settings.anyFileMetTwice) &&
                !linkedInodes.meet(rootIdentity, rootStatus.linkCount))
                continue;
        }
        auto owned = std::make_unique<UsageTally>(root, rootStatus, settings, linkedInodes, onceDirectories);
        UsageTally& tally = *owned;
        // The last root's tally is left to the exit: freeing the records of a
        // large tree one by one takes longer than making its rows.
        if (&root == &roots.back()) tallyLeftToExit = owned.release();
        if (!rootStatus.found || rootStatus.isDirectory) {
            std::unique_ptr<ProgressReporter> progress;
            if (showProgress)
                progress = std::make_unique<ProgressReporter>(
                    *statusLine, [&](double elapsed, const std::string& directory, std::size_t width) {
                        return progressText(tally, style.unit, elapsed, directory, width);
                    });
            const bool walked = walkRoot(root, options, tally, onceDirectories, errors, failure);
            if (progress) progress->stop();
            if (!walked) break;
            // The sizes of a walk cut short would pass for the whole tree's.
            if (interrupted()) break;
            if (!rootStatus.found) continue;  // the library told why
        }
        const DirectoryUsage& summed = tally.sumTotals();
        if (rowsShown)
            writeRowTexts(summed, summed.name, choice, style, rowThreads,
                          [&sink](std::string& texts) { sink.append(texts); });
        totalRow.amount += measuredAmount(summed, choice.measure);
        totalRow.entries += summed.entries;
        if (exportFile != nullptr) {
            ExportHeader header{absolutePath(root), FERROW_DU_VERSION, static_cast<std::int64_t>(std::time(nullptr))};
            exportError = writeNcduExport(exportFile, summed, header, interrupted);
        }
    }
    if (options.grandTotal && rowsShown && !interrupted()) {
        totalRow.shareBase = totalRow.amount;
        sink.append(rowText(totalRow, style));
    }
    const int writeError = sink.finish();
    if (exportFile != nullptr && exportFile != stdout && std::fclose(exportFile) != 0 && exportError == 0)
        exportError = errno;
    signalWatcher.stop();
    if (signalWatcher.caughtSignal() != 0) {
        // No export of a tree cut short is left for ncdu to take as whole;
        // standard output or a FIFO keeps what it got, which is unfinished.
        std::error_code ignored;
        if (exportFile != nullptr && exportFile != stdout &&
            std::filesystem::is_regular_file(*options.jsonPath, ignored))
            std::filesystem::remove(*options.jsonPath, ignored);
#if !defined(_WIN32)
        SignalWatcher::endBySignal(signalWatcher.caughtSignal());
#else
        return 128 + signalWatcher.caughtSignal();
#endif
    }
    if (!failure.empty()) {
        printError("the walk failed: " + failure);
        return kExitFailed;
    }
    if (exportError != 0) {
        printError(*options.jsonPath + ": " + std::strerror(exportError));
        return kExitFailed;
    }
    if (writeError != 0 && writeError != EPIPE) {
        printError(std::string("cannot write the output: ") + std::strerror(writeError));
        return kExitFailed;
    }
    return errors.anyError() || refusedRoot ? kExitFailed : kExitMeasured;
}

}  // namespace
}  // namespace ferrow_du

int main(int argc, char** argv) {
    using namespace ferrow_du;
    ferrow_tools::SignalWatcher::prepareProcess();
    ferrow_tools::prepareStandardStreams();
    const DuParseOutcome outcome = parseDuCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    std::string error = outcome.error;
    if (error.empty() && outcome.options.jsonPath && outcome.options.roots.size() > 1)
        error = "--json writes one tree: give one ROOT";
    if (error.empty() && outcome.options.importPath && !outcome.options.roots.empty())
        error = "-f browses the tree of its FILE: give no ROOT";
    if (error.empty() && outcome.options.interactive && outcome.options.jsonPath)
        error = "-i browses the tree; write the export without -i";
    if (error.empty() && outcome.options.filesOnly && outcome.options.dirsOnly)
        error = "--files-only and --dirs-only leave no rows: give one of them";
    if (!error.empty()) {
        printError(error);
        const std::string hint = "Try 'ferrow-du --help' for more information.\n";
        ferrow_tools::writeFully(kStandardError, hint.data(), hint.size());
        return kExitUsage;
    }
    if (outcome.request == Request::help) return printText(duHelpText());
    if (outcome.request == Request::version) return printText("ferrow-du " FERROW_DU_VERSION "\n");
    // gdu, dust and ncdu spell help -h; here it is du's, so a lone -h,
    // which may be either, says where the help is.
    if (argc == 2 && std::string(argv[1]) == "-h") {
        const std::string hint = "ferrow-du: -h gives du's human-readable sizes; --help shows the help\n";
        ferrow_tools::writeFully(kStandardError, hint.data(), hint.size());
    }
    try {
        if (outcome.options.interactive) {
#if defined(FERROW_DU_BROWSER)
            if (!isTerminal(kStandardOutput) || (!outcome.options.importPath && !isTerminal(0))) {
                printError("-i and -f need a terminal");
                return kExitUsage;
            }
            if (outcome.options.importPath) return browseExport(outcome.options);
            if (outcome.options.roots.size() > 1) {
                printError("-i browses one ROOT");
                return kExitUsage;
            }
            return browseWalk(outcome.options);
#else
            printError("this build has no browser: -i and -f are left out of Windows builds");
            return kExitUsage;
#endif
        }
        return runDu(outcome.options);
    } catch (const std::system_error& failure) {
        printError(std::string("cannot start a thread: ") + failure.what());
        return kExitFailed;
    }
}
