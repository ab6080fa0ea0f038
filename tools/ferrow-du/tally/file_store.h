// The files a tally keeps (for -a, the browser and the export), packed: one
// record per file of a flags byte, its name and its numbers as variable-length
// integers, one after another in large blocks. A file costs about its name and
// 15 bytes, where a fixed record cost 64 bytes and the per-directory vectors
// that held them another half of that in room grown but unused.
//
// Each directory's files are a FileList: runs of consecutive records, since a
// directory's entries come in batches, mostly one run. Reading a list decodes
// each record into a FileUsage whose name points into the store, so names stay
// valid as long as the store lives. Records never move; what may change after
// a record is written is its counted flag and its link count (KeptFile).
//
// Not thread-safe: a tally writes under the library's delivery lock (and its
// live lock when the browser reads at once).
#ifndef FERROW_DU_TALLY_FILE_STORE_H
#define FERROW_DU_TALLY_FILE_STORE_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace ferrow_du {

// An entry that is no directory, kept when files are shown, browsed or
// exported.
struct FileUsage {
    std::string_view name;  // kept by the FileStore that holds the file
    std::uint64_t apparentBytes = 0;
    std::uint64_t diskBytes = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t lastWriteSeconds = 0;
    std::uint32_t linkCount = 1;  // at most 2^32 - 1, which only matters as "more than one"
    // Its size counts here: false for a hard link counted under another
    // path, and for what -E, --exclude or -x leave out.
    bool counted = false;
    // Met through several paths, links followed: counted once by its inode,
    // as a file with several links is.
    bool sharedByInode = false;
    bool notRegular = false;       // a link, device, FIFO or socket
    bool unreachable = false;      // a followed link that leads nowhere: not counted
    bool excluded = false;         // by -E or --exclude: listed, not counted
    bool otherFileSystem = false;  // by -x: listed, not counted
};

// A kept file's record, to mark after it was written; null: none kept.
class KeptFile {
public:
    KeptFile() = default;
    explicit KeptFile(std::uint8_t* record) : record_(record) {}
    explicit operator bool() const { return record_ != nullptr; }
    void setCounted(bool counted) const;
    // The link count written with the record is replaced; only a record
    // written with a link count other than 1, or with room for another, has
    // room for one.
    void setLinkCount(std::uint32_t linkCount) const;
    // The name written with the record, which lives as long as the store.
    std::string_view name() const;

private:
    std::uint8_t* record_ = nullptr;
};

class FileList {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = FileUsage;
        using difference_type = std::ptrdiff_t;
        using pointer = const FileUsage*;
        using reference = const FileUsage&;

        const FileUsage& operator*() const { return file_; }
        const FileUsage* operator->() const { return &file_; }
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return left_ == other.left_ && run_ == other.run_; }
        bool operator!=(const Iterator& other) const { return !(*this == other); }
        // The current file's record, to mark.
        KeptFile kept() const { return KeptFile(record_); }

    private:
        friend class FileList;
        Iterator(const FileList* list, std::size_t run);
        void decode();

        const FileList* list_ = nullptr;
        std::size_t run_ = 0;             // the run being read; runCount() at the end
        std::uint8_t* record_ = nullptr;  // the current record
        std::uint8_t* next_ = nullptr;    // the next record in it
        std::uint32_t left_ = 0;          // records left in the run, the current one included
        FileUsage file_;
    };

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, runCount()); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    friend class FileStore;
    struct Run {
        std::uint8_t* start = nullptr;
        std::uint32_t bytes = 0;
        std::uint32_t count = 0;
    };
    std::size_t runCount() const { return first_.count == 0 ? 0 : 1 + more_.size(); }
    const Run& run(std::size_t index) const { return index == 0 ? first_ : more_[index - 1]; }
    Run& lastRun() { return more_.empty() ? first_ : more_.back(); }

    Run first_;
    std::vector<Run> more_;
    std::uint64_t device_ = 0;  // of the first file: the others' unless they say otherwise
    std::uint64_t count_ = 0;
};

class FileStore {
public:
    FileStore() = default;
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // Appends `file` to `list`, which must be read only through this store;
    // with `linkCountMayChange` the record has room for another count.
    KeptFile add(FileList& list, const FileUsage& file, bool linkCountMayChange = false);

private:
    std::uint8_t* room(std::size_t bytes);

    static constexpr std::size_t kBlockSize = 1 << 20;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::uint8_t* next_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace ferrow_du

#endif  // FERROW_DU_TALLY_FILE_STORE_H
