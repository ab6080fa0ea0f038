// Writes each accepted result in the output form the command line chose: a
// path (coloured, and made safe for a terminal, where asked) copied into the
// output block of the delivering thread, a record handed to the formatting
// thread of -l, --json and --format, or for -c only its size added up. Not
// thread-safe: write is called under the library's delivery lock only, and
// finish after the last search.
#ifndef FERROW_FIND_OUTPUT_RESULT_WRITER_H
#define FERROW_FIND_OUTPUT_RESULT_WRITER_H

#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/output/path_colors.h"
#include "config/options.h"
#include "output/owner_names.h"
#include "output/record_queue.h"
#include "output/result_record.h"

namespace ferrow_tools {
class OutputSink;
}

namespace ferrow_find {

using ferrow_tools::OutputSink;
using ferrow_tools::PathColors;

// What the forms beyond the plain paths need from the command line.
struct WriterSettings {
    std::string formatTemplate;      // --format
    bool human = false;              // --human
    bool countsDirectories = false;  // -c then says "entries"
};

class ResultWriter {
public:
    // `colors` null: plain paths. `toTerminal`: stdout is a terminal, so the
    // controls in a name are replaced (display_width.h); into a pipe or a
    // file every byte goes out as it is.
    ResultWriter(OutputForm form, OutputSink& sink, bool toTerminal, std::unique_ptr<PathColors> colors,
                 WriterSettings settings = {});

    void write(FoundFile&& file, const EntryInfo& info);
    // The same for a result that was held (--sort).
    void write(ResultRecord&& record);

    // True when a thread of the writer's own fills the sink (-l, --json), so
    // its lane in the sink lives on from one root to the next.
    bool formatsOnItsOwnThread() const { return formattedRecords_ != nullptr; }

    // Waits until every record handed over is in the sink.
    void finish();

    // What the sink writes after the last record: for -c the summary of
    // `matched` results, otherwise nothing.
    std::string closingText(std::uint64_t matched) const;

private:
    void writePath(const FoundFile& file, EntryKind kind);

    const OutputForm form_;
    OutputSink& sink_;
    const bool toTerminal_;
    const std::unique_ptr<PathColors> colors_;
    const WriterSettings settings_;
    OwnerNames owners_;  // for the formatting thread
    std::unique_ptr<RecordQueue> formattedRecords_;
    std::uint64_t matchedBytes_ = 0;
    std::string coloredText_, shownFolder_, shownName_;  // reused from one result to the next
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_OUTPUT_RESULT_WRITER_H
