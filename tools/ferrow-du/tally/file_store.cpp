/*
 * Packs file entries into byte records of varying length and unpacks them again. FileStore::add
 * writes each record at the free end of a block that the store's lists share, and a FileList
 * remembers its own records as runs of adjacent bytes. The iterator goes through the runs in order
 * and decodes one record at a time into a value it reuses, whose name points into the block.
 * KeptFile holds a record's address and rewrites the counted flag or the link count in place,
 * which works because neither changes the record's length.
 */
#include "tally/file_store.h"

#include <algorithm>
#include <cstring>

namespace ferrow_du {
namespace {

// A record: the flags byte, the name's length and bytes, the apparent and
// disk sizes, the inode, the last write (zigzag, so that times before 1970
// stay short), the device where it is not the list's, and the link count,
// four bytes so that it can be replaced, where it is not 1.
enum RecordFlag : std::uint8_t {
    // The eight flags fill the byte; no bit is left for another.
    kCounted = 1u << 0,
    kSharedByInode = 1u << 1,
    kNotRegular = 1u << 2,
    kUnreachable = 1u << 3,
    kExcluded = 1u << 4,
    kOtherFileSystem = 1u << 5,
    kHasDevice = 1u << 6,
    kHasLinkCount = 1u << 7,
};

// 64 bits in groups of seven need ten bytes, the last holding a single bit.
constexpr std::size_t kMaxNumberBytes = 10;  // of a 64-bit number, seven bits a byte
constexpr std::size_t kLinkCountBytes = 4;

// Writes the low seven bits first, with the top bit set while more bytes follow: 300 becomes 0xAC
// 0x02. Returns the position after the number.
std::uint8_t* putNumber(std::uint8_t* out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(value);
    return out;
}

// Reads what putNumber wrote: 0xAC 0x02 gives 0x2C + (2 << 7) = 300. It stops only at a byte
// without the top bit, so `in` must stand at the start of a number.
const std::uint8_t* takeNumber(const std::uint8_t* in, std::uint64_t& value) {
    value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = *in++;
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return in;
    }
}

// Moves the sign into the lowest bit: 0, -1, 1, -2 become 0, 1, 2, 3.
std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

// For 3, the halved value 1 is xored with -1, which gives -2 back.
std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

std::uint8_t flagsOf(const FileUsage& file) {
    std::uint8_t flags = 0;
    if (file.counted) flags |= kCounted;
    if (file.sharedByInode) flags |= kSharedByInode;
    if (file.notRegular) flags |= kNotRegular;
    if (file.unreachable) flags |= kUnreachable;
    if (file.excluded) flags |= kExcluded;
    if (file.otherFileSystem) flags |= kOtherFileSystem;
    // kHasDevice is not set here, since it depends on the list; add sets it.
    if (file.linkCount != 1) flags |= kHasLinkCount;
    return flags;
}

// Where the link count of the record at `record` lies; null when it has
// none.
std::uint8_t* linkCountOf(std::uint8_t* record) {
    const std::uint8_t flags = record[0];
    if ((flags & kHasLinkCount) == 0) return nullptr;
    const std::uint8_t* in = record + 1;
    std::uint64_t value = 0;
    in = takeNumber(in, value);
    in += value;  // the name
    // Steps over both sizes, the inode, the last write and, where present, the device; this must
    // keep to the order in which add writes them.
    for (int number = 0; number < ((flags & kHasDevice) != 0 ? 5 : 4); ++number) in = takeNumber(in, value);
    // Builds a writable pointer from the offset, as `in` is const.
    return record + (in - record);
}

}  // namespace

void KeptFile::setCounted(bool counted) const {
    // An iterator that has already decoded this record keeps the old value in its copy.
    record_[0] = static_cast<std::uint8_t>(counted ? record_[0] | kCounted : record_[0] & ~kCounted);
}

// Does nothing when the record has no link count. One that starts at 1 can be changed later only
// if add was told linkCountMayChange.
void KeptFile::setLinkCount(std::uint32_t linkCount) const {
    if (std::uint8_t* at = linkCountOf(record_))
        for (std::size_t byte = 0; byte < kLinkCountBytes; ++byte)
            at[byte] = static_cast<std::uint8_t>(linkCount >> (8 * byte));
}

// The view points into the store's block and is valid only as long as that block.
std::string_view KeptFile::name() const {
    std::uint64_t length = 0;
    const std::uint8_t* in = takeNumber(record_ + 1, length);
    return std::string_view(reinterpret_cast<const char*>(in), length);
}

FileList::Iterator::Iterator(const FileList* list, std::size_t run) : list_(list), run_(run) {
    // A run index past the last run makes the end iterator, with nothing decoded.
    if (run_ >= list_->runCount()) return;
    next_ = list_->run(run_).start;
    left_ = list_->run(run_).count;
    decode();
}

FileList::Iterator& FileList::Iterator::operator++() {
    // decode has already moved next_ to the following record, so only a used-up run needs a new
    // start. After the last run left_ stays 0 and nothing more is decoded.
    if (--left_ == 0 && ++run_ < list_->runCount()) {
        next_ = list_->run(run_).start;
        left_ = list_->run(run_).count;
    }
    if (left_ != 0) decode();
    return *this;
}

void FileList::Iterator::decode() {
    record_ = next_;
    const std::uint8_t* in = next_;
    const std::uint8_t flags = *in++;
    std::uint64_t value = 0;
    in = takeNumber(in, value);
    file_.name = std::string_view(reinterpret_cast<const char*>(in), value);
    in += value;
    in = takeNumber(in, file_.apparentBytes);
    in = takeNumber(in, file_.diskBytes);
    in = takeNumber(in, file_.inode);
    in = takeNumber(in, value);
    file_.lastWriteSeconds = unzigzag(value);
    file_.device = list_->device_;
    if ((flags & kHasDevice) != 0) in = takeNumber(in, file_.device);
    file_.linkCount = 1;
    if ((flags & kHasLinkCount) != 0) {
        file_.linkCount = 0;
        for (std::size_t byte = 0; byte < kLinkCountBytes; ++byte)
            file_.linkCount |= static_cast<std::uint32_t>(in[byte]) << (8 * byte);
        in += kLinkCountBytes;
    }
    file_.counted = (flags & kCounted) != 0;
    file_.sharedByInode = (flags & kSharedByInode) != 0;
    file_.notRegular = (flags & kNotRegular) != 0;
    file_.unreachable = (flags & kUnreachable) != 0;
    file_.excluded = (flags & kExcluded) != 0;
    file_.otherFileSystem = (flags & kOtherFileSystem) != 0;
    next_ = record_ + (in - record_);
}

std::uint8_t* FileStore::room(std::size_t bytes) {
    // What is left of the old block is given up. A record longer than kBlockSize gets a block of
    // its own size, and earlier records stay where they are, so pointers to them hold.
    if (bytes > left_) {
        const std::size_t size = std::max(kBlockSize, bytes);
        // Not zeroed: every byte is written before it is read, and zeroing a
        // block would cost the delivery lock a megabyte of stores.
        blocks_.push_back(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]));
        next_ = blocks_.back().get();
        left_ = size;
    }
    return next_;
}

KeptFile FileStore::add(FileList& list, const FileUsage& file, bool linkCountMayChange) {
    // The first file sets the list's device; only files on another device store their own.
    if (list.count_ == 0) list.device_ = file.device;
    std::uint8_t flags = flagsOf(file);
    if (linkCountMayChange) flags |= kHasLinkCount;
    if (file.device != list.device_) flags |= kHasDevice;
    // An upper bound: the flags byte, six numbers (name length, two sizes, inode, last write,
    // device), the name and the link count.
    const std::size_t longest = 1 + 6 * kMaxNumberBytes + file.name.size() + kLinkCountBytes;
    // Taken before room() can start a new block: a new block might happen to lie right after the
    // old one, and a run must not span two allocations.
    const bool blockHadRoom = longest <= left_;
    std::uint8_t* const record = room(longest);
    std::uint8_t* out = record;
    *out++ = flags;
    out = putNumber(out, file.name.size());
    if (!file.name.empty()) std::memcpy(out, file.name.data(), file.name.size());
    out += file.name.size();
    out = putNumber(out, file.apparentBytes);
    out = putNumber(out, file.diskBytes);
    out = putNumber(out, file.inode);
    out = putNumber(out, zigzag(file.lastWriteSeconds));
    if ((flags & kHasDevice) != 0) out = putNumber(out, file.device);
    if ((flags & kHasLinkCount) != 0)
        for (std::size_t byte = 0; byte < kLinkCountBytes; ++byte)
            *out++ = static_cast<std::uint8_t>(file.linkCount >> (8 * byte));
    const auto bytes = static_cast<std::uint32_t>(out - record);
    // Only the bytes written are taken from the block, not the bound, so the next record follows
    // without a gap and can join the run.
    next_ += bytes;
    left_ -= bytes;

    // The directory's last run grows when this record follows it at once.
    FileList::Run& last = list.lastRun();
    if (list.count_ != 0 && blockHadRoom && last.start + last.bytes == record) {
        last.bytes += bytes;
        ++last.count;
    } else if (list.count_ == 0) {
        // The first run lives in the list itself, so a directory whose files arrive together adds
        // nothing to more_.
        list.first_ = FileList::Run{record, bytes, 1};
    } else {
        // Files arriving for directories A, A, B, A in one block leave A with two runs, of two
        // records and of one.
        list.more_.push_back(FileList::Run{record, bytes, 1});
    }
    ++list.count_;
    return KeptFile(record);
}

}  // namespace ferrow_du
