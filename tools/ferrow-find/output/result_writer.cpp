/*
 * Sends each result down one of three ways picked by form_: a path built and appended to the sink
 * in the calling thread, a size added to matchedBytes_, or a record passed to the RecordQueue. The
 * constructor binds the queue to one formatter, so the form is not tested again for each formatted
 * record. finish has to run before the sink ends its output, since queued records reach it late.
 */
#include "output/result_writer.h"

#include <utility>

#include "common/output/display_width.h"
#include "common/output/output_sink.h"
#include "output/format_template.h"
#include "output/record_format.h"

namespace ferrow_find {

using namespace ferrow_tools;
ResultWriter::ResultWriter(OutputForm form, OutputSink& sink, bool toTerminal, std::unique_ptr<PathColors> colors,
                           WriterSettings settings)
    : form_(form), sink_(sink), toTerminal_(toTerminal), colors_(std::move(colors)), settings_(std::move(settings)) {
    RecordFormatter formatter;
    if (form == OutputForm::jsonLines) {
        formatter = appendJsonRecord;
    } else if (form == OutputForm::longListing) {
        const LongListingStyle style{toTerminal, settings_.human};
        // This lambda and the next run on the queue's thread and reach owners_ and settings_
        // through this. Both members are declared before formattedRecords_, so they are destroyed
        // only after the queue has joined that thread.
        formatter = [this, style](std::string& out, const ResultRecord& record) {
            appendLongRecord(out, record, style, owners_);
        };
    } else if (form == OutputForm::formatted) {
        const FormatSettings format{toTerminal, settings_.human};
        formatter = [this, format](std::string& out, const ResultRecord& record) {
            appendFormatted(out, settings_.formatTemplate, record, format, owners_);
            out += '\n';
        };
    }
    // An empty formatter means a path form or the count; the null pointer then tells the later
    // methods that there is no queue.
    if (formatter) formattedRecords_ = std::make_unique<RecordQueue>(std::move(formatter), sink);
}

void ResultWriter::write(FoundFile&& file, const EntryInfo& info) {
    switch (form_) {
        case OutputForm::paths:
        case OutputForm::nulTerminated:
            writePath(file, info.kind);
            break;
        case OutputForm::count:
            matchedBytes_ += static_cast<std::uint64_t>(file.size);
            break;
        case OutputForm::longListing:
        case OutputForm::jsonLines:
        case OutputForm::formatted:
            formattedRecords_->append(makeResultRecord(std::move(file), info));
            break;
    }
}

void ResultWriter::write(ResultRecord&& record) {
    if (formattedRecords_) {
        formattedRecords_->append(std::move(record));
    } else if (form_ == OutputForm::count) {
        matchedBytes_ += static_cast<std::uint64_t>(record.file.size);
    } else {
        writePath(record.file, record.info.kind);
    }
}

void ResultWriter::writePath(const FoundFile& file, EntryKind kind) {
    const char terminator = form_ == OutputForm::paths ? '\n' : '\0';
    if (colors_) {
        coloredText_.clear();
        // Folder and name need a buffer each, because both references are read together in the
        // colouring call below. Where appendForTerminal returns false, the original string is used
        // and the buffer is ignored.
        const std::string& folder =
            toTerminal_ && appendForTerminal(shownFolder_.erase(), file.folder) ? shownFolder_ : file.folder;
        const std::string& name =
            toTerminal_ && appendForTerminal(shownName_.erase(), file.name) ? shownName_ : file.name;
        colors_->append(coloredText_, folder, name, kind);
        sink_.append(coloredText_, terminator);
    } else if (toTerminal_ && appendForTerminal(shownName_.erase(), file.fullPath)) {
        sink_.append(shownName_, terminator);
    } else {
        sink_.append(file.fullPath, terminator);
    }
}

void ResultWriter::finish() {
    if (formattedRecords_) formattedRecords_->finish();
}

std::string ResultWriter::closingText(std::uint64_t matched) const {
    return form_ == OutputForm::count
               ? countSummary(matched, matchedBytes_, settings_.countsDirectories, settings_.human)
               : std::string();
}

}  // namespace ferrow_find
