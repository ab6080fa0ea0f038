#include "output/ncdu_export.h"

#include <cerrno>
#include <string_view>

#include "common/system/host_system.h"

namespace ferrow_du {
namespace {

// Collects the text and hands it to the file in large pieces; once
// `interrupted` holds, it writes nothing more and fails with EINTR.
class ExportText {
public:
    ExportText(std::FILE* out, const std::function<bool()>& interrupted) : out_(out), interrupted_(interrupted) {}

    std::string& text() { return text_; }

    void flushIfLarge() {
        if (text_.size() >= kFlushSize) flush();
    }
    int flush() {
        if (error_ == 0 && interrupted_ && interrupted_()) error_ = EINTR;
        if (error_ == 0 && !text_.empty() && std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size())
            error_ = errno != 0 ? errno : EIO;
        text_.clear();
        return error_;
    }

private:
    static constexpr std::size_t kFlushSize = 1 << 20;
    std::FILE* const out_;
    const std::function<bool()>& interrupted_;
    std::string text_;
    int error_ = 0;
};

void appendNumber(std::string& out, const char* key, std::uint64_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
}

// A name as ncdu writes it: the bytes as they are, UTF-8 or not, so that
// two names stay two and each is the real one; quotes, backslashes and the
// control characters (DEL too, which ncdu refuses raw) escaped. Names of
// another code page than UTF-8 (a Windows ANSI code page) are converted.
void appendExportString(std::string& out, std::string_view bytes) {
    // Pairs of a byte and the letter that follows the backslash for it.
    static constexpr std::string_view kLetterEscapes = "\"\"\\\\\nn\rr\bb\tt\ff";
    static const char kHex[] = "0123456789abcdef";
    thread_local std::string converted;
    if (ferrow_tools::hostTextToUtf8(bytes, converted)) bytes = converted;
    out += '"';
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        std::size_t pair = 0;
        while (pair < kLetterEscapes.size() && kLetterEscapes[pair] != byte) pair += 2;
        if (pair < kLetterEscapes.size()) {
            out += '\\';
            out += kLetterEscapes[pair + 1];
        } else if (code < 0x20 || code == 0x7f) {
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
        } else {
            out += byte;
        }
    }
    out += '"';
}

void appendName(std::string& out, std::string_view name) {
    out += "{\"name\":";
    appendExportString(out, name);
}

void appendFile(std::string& out, const FileUsage& file, std::uint64_t folderDevice) {
    appendName(out, file.name);
    if (file.unreachable) {
        out += ",\"read_error\":true}";
        return;
    }
    if (file.excluded || file.otherFileSystem) {
        out += file.excluded ? ",\"excluded\":\"pattern\"}" : ",\"excluded\":\"otherfs\"}";
        return;
    }
    appendNumber(out, "asize", file.apparentBytes);
    appendNumber(out, "dsize", file.diskBytes);
    // A followed link may lead to another device than its directory's.
    if (file.device != folderDevice) appendNumber(out, "dev", file.device);
    appendNumber(out, "ino", file.inode);
    if (file.linkCount > 1 || file.sharedByInode) {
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
    for (const FileUsage& file : directory.files) {
        out += ',';
        appendFile(out, file, directory.device);
    }
    text.flushIfLarge();
    for (const DirectoryUsage* child : directory.children) {
        text.text() += ',';
        appendDirectory(text, *child, nullptr);
    }
    text.text() += ']';
}

}  // namespace

int writeNcduExport(std::FILE* out, const DirectoryUsage& root, const ExportHeader& header,
                    const std::function<bool()>& interrupted) {
    ExportText text(out, interrupted);
    std::string& start = text.text();
    start += "[1,2,{\"progname\":\"ferrow-du\",\"progver\":";
    appendExportString(start, header.version);
    start += ",\"timestamp\":" + std::to_string(header.timestamp) + "},\n";
    appendDirectory(text, root, &header.rootName);
    text.text() += "]\n";
    const int error = text.flush();
    if (error != 0) return error;
    return std::fflush(out) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

}  // namespace ferrow_du
