#include "output/result_writer.h"

#include <utility>

#include "output/display_width.h"
#include "output/output_sink.h"
#include "output/record_format.h"

namespace ferrow_find {
namespace {

// The forms whose records need more than the path; the plain path forms are
// copied to the output directly.
RecordFormatter formatterFor(OutputForm form, bool toTerminal) {
    if (form == OutputForm::jsonLines) return appendJsonRecord;
    return toTerminal ? appendLongRecordForTerminal : appendLongRecord;
}

}  // namespace

ResultWriter::ResultWriter(OutputForm form, OutputSink& sink, bool toTerminal, std::unique_ptr<PathColors> colors)
    : form_(form), sink_(sink), toTerminal_(toTerminal), colors_(std::move(colors)) {
    if (form == OutputForm::longListing || form == OutputForm::jsonLines)
        formattedRecords_ = std::make_unique<RecordQueue>(formatterFor(form, toTerminal), sink);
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
            formattedRecords_->append(std::move(file));
            break;
    }
}

void ResultWriter::writePath(const FoundFile& file, EntryKind kind) {
    const char terminator = form_ == OutputForm::paths ? '\n' : '\0';
    if (colors_) {
        coloredText_.clear();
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
    return form_ == OutputForm::count ? countSummary(matched, matchedBytes_) : std::string();
}

}  // namespace ferrow_find
