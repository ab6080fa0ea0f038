#include "output/ncdu_export.h"

#include <cerrno>

#include "output/json_text.h"

namespace ferrow_du {
namespace {

// Collects the text and hands it to the file in large pieces.
class ExportText {
public:
    explicit ExportText(std::FILE* out) : out_(out) {}

    std::string& text() { return text_; }

    void flushIfLarge() {
        if (text_.size() >= kFlushSize) flush();
    }
    int flush() {
        if (error_ == 0 && !text_.empty() && std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size())
            error_ = errno != 0 ? errno : EIO;
        text_.clear();
        return error_;
    }

private:
    static constexpr std::size_t kFlushSize = 1 << 20;
    std::FILE* const out_;
    std::string text_;
    int error_ = 0;
};

void appendNumber(std::string& out, const char* key, std::uint64_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
}

void appendName(std::string& out, const std::string& name) {
    out += "{\"name\":";
    ferrow_find::appendJsonString(out, name);
}

void appendFile(std::string& out, const ExportedFile& file) {
    appendName(out, file.name);
    if (file.excluded || file.otherFileSystem) {
        out += file.excluded ? ",\"excluded\":\"pattern\"}" : ",\"excluded\":\"otherfs\"}";
        return;
    }
    appendNumber(out, "asize", file.apparentBytes);
    appendNumber(out, "dsize", file.diskBytes);
    appendNumber(out, "ino", file.inode);
    if (file.linkCount > 1) {
        out += ",\"hlnkc\":true";
        appendNumber(out, "nlink", file.linkCount);
    }
    if (file.notRegular) out += ",\"notreg\":true";
    out += '}';
}

void appendDirectory(ExportText& text, const DirectoryUsage& directory, const std::string* rootName) {
    std::string& out = text.text();
    out += '[';
    appendName(out, rootName != nullptr ? *rootName : directory.name);
    appendNumber(out, "asize", directory.selfApparentBytes);
    appendNumber(out, "dsize", directory.selfDiskBytes);
    // Every entry below inherits the device of its directory.
    if (directory.parent == nullptr || directory.device != directory.parent->device)
        appendNumber(out, "dev", directory.device);
    appendNumber(out, "ino", directory.inode);
    if (directory.readError) out += ",\"read_error\":true";
    out += '}';
    for (const ExportedFile& file : directory.files) {
        out += ',';
        appendFile(out, file);
    }
    text.flushIfLarge();
    for (const DirectoryUsage* child : directory.children) {
        text.text() += ',';
        appendDirectory(text, *child, nullptr);
    }
    text.text() += ']';
}

}  // namespace

int writeNcduExport(std::FILE* out, const DirectoryUsage& root, const ExportHeader& header) {
    ExportText text(out);
    std::string& start = text.text();
    start += "[1,2,{\"progname\":\"ferrow-du\",\"progver\":";
    ferrow_find::appendJsonString(start, header.version);
    start += ",\"timestamp\":" + std::to_string(header.timestamp) + "},\n";
    appendDirectory(text, root, &header.rootName);
    text.text() += "]\n";
    const int error = text.flush();
    if (error != 0) return error;
    return std::fflush(out) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

}  // namespace ferrow_du
