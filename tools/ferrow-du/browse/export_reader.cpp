/*
 * Rebuilds a directory tree from JSON text in three passes. ExportParser walks the text once, left
 * to right, making one record for each directory and file. countFiles then visits the finished
 * tree in name order, settles which path of a hard-linked file counts, and sums each directory's
 * own files. Last, readNcduExport adds the totals up from the deepest directories to the root. The
 * order matters: a link's first path is known only once the tree is whole, and the totals need
 * that choice.
 */
#include "browse/export_reader.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace ferrow_du {
namespace {

// A recursive-descent reader of the JSON the export holds: each directory
// an array of its info object and its entries, each file an info object.
class ExportParser {
public:
    ExportParser(const std::string& text, ImportedTree& tree) : text_(text), tree_(tree) {}

    bool parse(std::string& error) {
        // The header is checked for its shape alone: three values of any kind, each followed by a
        // comma. What they hold is not compared.
        if (!expect('[') || !skipValue() || !expect(',') || !skipValue() || !expect(',') || !skipValue() ||
            !expect(','))
            return fail(error, "not an ncdu export: it must begin [1, 2, {...},");
        tree_.directories.clear();
        if (!readDirectory(nullptr, 0)) return fail(error, failure_.empty() ? "a malformed tree" : failure_);
        if (!expect(']')) return fail(error, "the export does not end after its tree");
        skipSpace();
        if (position_ != text_.size()) return fail(error, "text after the end of the export");
        return true;
    }

private:
    struct Info {
        std::string name;
        std::uint64_t apparentBytes = 0, diskBytes = 0, device = 0, inode = 0, linkCount = 1;
        std::int64_t lastWrite = 0;
        bool hardLinked = false, readError = false, excluded = false, notRegular = false;
        bool excludedOtherFileSystem = false;
        // Tells a device of 0 from no device given; in the second case the directory's device is
        // used.
        bool hasDevice = false;
    };

    bool fail(std::string& error, const std::string& why) const {
        error = "at byte " + std::to_string(position_) + ": " + why;
        return false;
    }
    void skipSpace() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\n' ||
                                            text_[position_] == '\r' || text_[position_] == '\t'))
            ++position_;
    }
    bool peek(char wanted) {
        skipSpace();
        return position_ < text_.size() && text_[position_] == wanted;
    }
    // Moves on only when the character is there. A mismatch passes white space at most, so the
    // caller can still try something else, as the loops on expect(',') do when they end.
    bool expect(char wanted) {
        if (!peek(wanted)) return false;
        ++position_;
        return true;
    }

    // A string's bytes: \u00XX escapes are the bytes the export escaped, any
    // other \u a code point written as UTF-8.
    bool readString(std::string& out) {
        out.clear();
        if (!expect('"')) return false;
        while (position_ < text_.size()) {
            const char byte = text_[position_++];
            if (byte == '"') return true;
            if (byte != '\\') {
                out += byte;
                continue;
            }
            if (position_ >= text_.size()) return false;
            const char escape = text_[position_++];
            static const std::string kPlain = "\"\\/bfnrt", kMeant = "\"\\/\b\f\n\r\t";
            const std::size_t plain = kPlain.find(escape);
            // The two strings run in step: n is at index 5 of kPlain, and kMeant[5] is the line
            // feed.
            if (plain != std::string::npos) {
                out += kMeant[plain];
                continue;
            }
            if (escape != 'u' || position_ + 4 > text_.size()) return false;
            const unsigned long point = std::strtoul(text_.substr(position_, 4).c_str(), nullptr, 16);
            position_ += 4;
            if (point < 0x80) {
                out += static_cast<char>(point);
            } else if (point < 0x800) {
                out += static_cast<char>(0xC0 | (point >> 6));
                out += static_cast<char>(0x80 | (point & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (point >> 12));
                out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (point & 0x3F));
            }
        }
        return false;
    }
    bool readNumber(std::uint64_t& value) {
        skipSpace();
        const char* start = text_.c_str() + position_;
        char* end = nullptr;
        value = std::strtoull(start, &end, 10);
        if (end == start) return false;
        // Only the digits up to here make the value: 1.5e3 gives 1, and the loop below passes over
        // .5e3.
        position_ += static_cast<std::size_t>(end - start);
        // A fraction or an exponent, which no size has, is read and dropped.
        while (position_ < text_.size() &&
               std::string_view(".eE+-0123456789").find(text_[position_]) != std::string_view::npos)
            ++position_;
        return true;
    }
    bool readWord(const char* word) {
        skipSpace();
        const std::size_t length = std::char_traits<char>::length(word);
        if (text_.compare(position_, length, word) != 0) return false;
        position_ += length;
        return true;
    }
    // Passes over one value of any kind, calling itself for nested ones. The header and the keys
    // readInfo does not know go through here, so an export with further keys still reads.
    bool skipValue() {
        skipSpace();
        if (position_ >= text_.size()) return false;
        const char first = text_[position_];
        std::string ignored;
        std::uint64_t number = 0;
        if (first == '"') return readString(ignored);
        if (first == 't') return readWord("true");
        if (first == 'f') return readWord("false");
        if (first == 'n') return readWord("null");
        if (first == '[' || first == '{') {
            const char close = first == '[' ? ']' : '}';
            ++position_;
            if (expect(close)) return true;
            do {
                if (first == '{' && (!readString(ignored) || !expect(':'))) return false;
                if (!skipValue()) return false;
            } while (expect(','));
            return expect(close);
        }
        if (first == '-') ++position_;
        return readNumber(number);
    }
    bool readBool(bool& value) {
        value = readWord("true");
        return value || readWord("false");
    }
    bool readInfo(Info& info) {
        if (!expect('{')) return false;
        if (expect('}')) return true;
        std::string key, text;
        do {
            if (!readString(key) || !expect(':')) return false;
            bool ok = true;
            if (key == "name")
                ok = readString(info.name);
            else if (key == "asize")
                ok = readNumber(info.apparentBytes);
            else if (key == "dsize")
                ok = readNumber(info.diskBytes);
            else if (key == "dev")
                ok = info.hasDevice = readNumber(info.device);
            else if (key == "ino")
                ok = readNumber(info.inode);
            else if (key == "nlink")
                ok = readNumber(info.linkCount);
            else if (key == "hlnkc")
                ok = readBool(info.hardLinked);
            else if (key == "read_error")
                ok = readBool(info.readError);
            else if (key == "notreg")
                ok = readBool(info.notRegular);
            else if (key == "mtime") {
                std::uint64_t seconds = 0;
                // strtoull takes a minus sign and wraps: -5 is read as 2^64 - 5, and the cast
                // below turns it back into -5, so times before 1970 survive.
                ok = readNumber(seconds);
                info.lastWrite = static_cast<std::int64_t>(seconds);
            } else if (key == "excluded") {
                ok = readString(text);
                // Whatever the reason given, the entry was left out; the two spellings below also
                // mark it as on another file system, which readDirectory records separately.
                info.excluded = true;
                info.excludedOtherFileSystem = text == "otherfs" || text == "othfs";
            } else {
                ok = skipValue();
            }
            if (!ok) {
                failure_ = "the value of \"" + key + "\" cannot be read";
                return false;
            }
        } while (expect(','));
        return expect('}');
    }

    bool readDirectory(DirectoryUsage* parent, std::uint64_t parentDevice) {
        // The root is level 1, so 4096 levels are read and the next is refused before it recurses
        // further. Only a success counts the level down again, since a failure ends the whole
        // parse.
        if (++nesting_ > kDeepestNesting) {
            failure_ = "directories nested too deep";
            return false;
        }
        Info info;
        if (!expect('[') || !readInfo(info)) return false;
        // A deque does not move its elements when it grows at the end, so this reference and the
        // parent and child pointers stay valid while the calls below add more. Adding the record
        // before reading its children also puts it ahead of its whole subtree, which the summing
        // in readNcduExport relies on.
        DirectoryUsage& directory = tree_.directories.emplace_back();
        directory.name = info.name;
        directory.parent = parent;
        directory.depth = parent != nullptr ? parent->depth + 1 : 0;
        directory.device = info.hasDevice ? info.device : parentDevice;
        directory.inode = info.inode;
        directory.readError = info.readError;
        directory.selfApparentBytes = info.apparentBytes;
        directory.selfDiskBytes = info.diskBytes;
        directory.directInodes = 1;
        directory.directLatestWrite = info.lastWrite;
        if (parent != nullptr) {
            parent->children.push_back(&directory);
            ++parent->directEntries;
        }
        while (expect(',')) {
            // A [ opens a subdirectory; anything else must be a file's object. The device is
            // handed down, so a directory without a dev of its own takes that of the nearest one
            // above that gave it.
            if (peek('[')) {
                if (!readDirectory(&directory, directory.device)) return false;
                continue;
            }
            Info fileInfo;
            if (!readInfo(fileInfo)) return false;
            FileUsage file;
            file.name = fileInfo.name;
            file.apparentBytes = fileInfo.apparentBytes;
            file.diskBytes = fileInfo.diskBytes;
            file.device = fileInfo.hasDevice ? fileInfo.device : directory.device;
            file.inode = fileInfo.inode;
            // Without hlnkc, nlink is ignored. With it the count is at least 2, even if nlink is
            // absent, because countFiles treats only files with more than 1 as linked.
            file.linkCount =
                fileInfo.hardLinked
                    ? static_cast<std::uint32_t>(std::clamp<std::uint64_t>(fileInfo.linkCount, 2, UINT32_MAX))
                    : 1;
            file.lastWriteSeconds = fileInfo.lastWrite;
            file.notRegular = fileInfo.notRegular;
            file.excluded = fileInfo.excluded && !fileInfo.excludedOtherFileSystem;
            file.otherFileSystem = fileInfo.excludedOtherFileSystem;
            file.unreachable = fileInfo.readError;
            // An excluded entry was never measured; the rest is counted once
            // the tree is whole.
            file.counted = !fileInfo.excluded && !fileInfo.readError;
            // An entry on another file system, or one that could not be read, still adds to the
            // number of entries, though its sizes stay out of the totals.
            if (!file.excluded) ++directory.directEntries;
            tree_.files.add(directory.files, file);
        }
        --nesting_;
        return expect(']');
    }

    // Each level is a frame of this reader (and of the writer, which made it).
    static constexpr int kDeepestNesting = 4096;
    const std::string& text_;
    ImportedTree& tree_;
    std::size_t position_ = 0;
    int nesting_ = 0;
    std::string failure_;
};

// Counts each hard-linked file under its first path in name order: each
// directory's files and subdirectories are taken in one name order, depth
// first, which is the order of their paths compared name by name.
void countFiles(DirectoryUsage& directory, std::unordered_set<InodeKey, InodeKeyHash>& linkedSeen) {
    struct Step {
        std::string_view name;
        DirectoryUsage* child;
        FileUsage file;
        KeptFile kept;
    };
    std::vector<Step> steps;
    for (DirectoryUsage* child : directory.children) steps.push_back({child->name, child, {}, {}});
    for (auto file = directory.files.begin(); file != directory.files.end(); ++file)
        steps.push_back({file->name, nullptr, *file, file.kept()});
    std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.name < b.name; });
    for (const Step& step : steps) {
        if (step.child != nullptr) {
            // Going down at once, not after the files, keeps path order: a link a/x is met before
            // a link b that lies beside directory a.
            countFiles(*step.child, linkedSeen);
            continue;
        }
        const FileUsage& file = step.file;
        // counted is tested first, so an excluded or unread link never takes the place of one that
        // counts. If a/x and b share device 1 and inode 7, a/x is inserted and counts, and b finds
        // the pair already there. The mark goes through kept, as file is the step's own copy.
        if (file.counted && file.linkCount > 1 && !linkedSeen.insert({file.device, file.inode}).second) {
            step.kept.setCounted(false);
            continue;
        }
        if (!file.counted) continue;
        directory.filesApparentBytes += file.apparentBytes;
        directory.filesDiskBytes += file.diskBytes;
        ++directory.directInodes;
        directory.directLatestWrite = std::max(directory.directLatestWrite, file.lastWriteSeconds);
    }
}

}  // namespace

// On false the tree may hold part of what was read, without totals, so use it only after true.
bool readNcduExport(const std::string& text, ImportedTree& tree, std::string& error) {
    ExportParser parser(text, tree);
    if (!parser.parse(error)) return false;
    std::unordered_set<InodeKey, InodeKeyHash> linkedSeen;
    countFiles(tree.directories.front(), linkedSeen);
    // Deepest first: the records were made parents before children.
    for (auto directory = tree.directories.rbegin(); directory != tree.directories.rend(); ++directory) {
        // The += keeps what the children have added by now. A directory of 4096 bytes with a
        // 100-byte file and a child totalling 4146 already holds 4146 and ends at 8342, which then
        // goes to its own parent.
        directory->apparentBytes += directory->selfApparentBytes + directory->filesApparentBytes;
        directory->diskBytes += directory->selfDiskBytes + directory->filesDiskBytes;
        directory->entries += directory->directEntries;
        directory->inodes += directory->directInodes;
        directory->latestWrite = std::max(directory->latestWrite, directory->directLatestWrite);
        if (DirectoryUsage* parent = directory->parent) {
            parent->apparentBytes += directory->apparentBytes;
            parent->diskBytes += directory->diskBytes;
            parent->entries += directory->entries;
            parent->inodes += directory->inodes;
            parent->latestWrite = std::max(parent->latestWrite, directory->latestWrite);
        }
    }
    return true;
}

}  // namespace ferrow_du
