/*
 * Turns the search's own entry views and errors into the flat records of the C interface. The fill
 * functions copy numbers but only point at texts, so a record is usable no longer than the view or
 * error it was made from. Both pass their path through the UTF-8 check to get its flag, which
 * makes that check part of the cost of each record. Failures are reduced to a small set of codes,
 * with the system's own error number kept beside them.
 */
#include "c_api/c_entries.h"

#include <cstdint>
#include <cstring>

#include "platform/listing.h"
#include "platform/utf8_point.h"

namespace ferrow::c_api {

bool isValidUtf8(std::string_view text, bool allowWtf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();
    std::size_t at = 0;
    // Where the last character was a high surrogate (WTF-8 only), the
    // offset just past it.
    std::size_t highSurrogateEnd = SIZE_MAX;
    while (at < length) {
        // Paths are mostly ASCII: eight bytes at a time while they are. The
        // check runs under the delivery lock, so its cost is every worker's.
        while (length - at >= 8) {
            std::uint64_t word;
            // Copied with memcpy because the offset may not be aligned for a 64-bit read.
            std::memcpy(&word, bytes + at, sizeof word);
            // The mask holds the top bit of each byte, which ASCII leaves clear, so byte order
            // does not matter. One set bit sends the word to the single-character steps below,
            // which return here after each character.
            if (word & 0x8080808080808080ull) break;
            at += 8;
        }
        // The word loop may have consumed the text exactly, as with 16 ASCII bytes; reading
        // bytes[at] would then run past the end.
        if (at == length) break;
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        std::uint32_t point;
        std::size_t width;
        if (!platform::readUtf8Point(bytes, length, at, point, width)) return false;
        if (point >= 0xD800 && point <= 0xDFFF) {
            // A low surrogate is refused only when it directly follows a high one. For ED A0 80 ED
            // B0 80 the first three bytes give D800 and set highSurrogateEnd to 3; DC00 is then
            // met at offset 3 and the text is refused. With any byte between them both pass as
            // unpaired. The initial SIZE_MAX matches no offset.
            if (!allowWtf8 || (point >= 0xDC00 && highSurrogateEnd == at)) return false;
            if (point < 0xDC00) highSurrogateEnd = at + width;
        }
        at += width;
    }
    return true;
}

std::uint32_t pathFlags(std::string_view path) {
    if (isValidUtf8(path)) return 0;
    // The strict check has already failed here, so a second scan is paid for only by paths that
    // are not UTF-8, and only where the platform can have WTF-8 names.
    return platform::kUtf8PathsMayBeWtf8 && isValidUtf8(path, true) ? FERROW_ENTRY_PATH_WTF8
                                                                    : FERROW_ENTRY_PATH_NOT_UTF8;
}

void fillEntry(ferrow_entry& entry, const EntryView& view) {
    const EntryInfo& info = view.info;
    entry.path = view.fullPath.data();
    entry.name = view.name.data();
    entry.path_length = static_cast<std::int64_t>(view.fullPath.size());
    entry.name_length = static_cast<std::int64_t>(view.name.size());
    entry.folder_length = static_cast<std::int64_t>(view.folder.size());
    entry.size = view.size;
    entry.last_write_seconds = view.lastWriteSeconds;
    entry.creation_seconds = view.creationSeconds;
    entry.device = info.device;
    entry.inode = info.inode;
    entry.link_count = info.linkCount;
    entry.allocated_size = info.allocatedSize;
    entry.last_write_nanoseconds = view.lastWriteNanoseconds;
    entry.creation_nanoseconds = view.creationNanoseconds;
    entry.kind = static_cast<std::uint32_t>(info.kind);
    entry.flags = (view.hasLastWriteTime ? FERROW_ENTRY_HAS_LAST_WRITE_TIME : 0u) |
                  (view.hasCreationTime ? FERROW_ENTRY_HAS_CREATION_TIME : 0u) | pathFlags(view.fullPath);
    entry.depth = info.depth;
    entry.details = info.details;
    entry.mode = info.mode;
    entry.owner_id = info.ownerId;
    entry.group_id = info.groupId;
    entry.link_target_kind = static_cast<std::uint32_t>(info.linkTargetKind);
}

int codeOfPortableError(PortableError error) {
    switch (error) {
        case PortableError::none:
            return FERROW_OK;
        case PortableError::notFound:
            return FERROW_ENOTFOUND;
        case PortableError::permissionDenied:
            return FERROW_EACCES;
        case PortableError::notADirectory:
            return FERROW_ENOTDIR;
        default:
            return FERROW_EIO;
    }
}

void fillError(ferrow_error& out, const SearchError& error) {
    out.path = error.path.data();
    out.message = error.message.data();
    out.path_length = static_cast<std::int64_t>(error.path.size());
    out.message_length = static_cast<std::int64_t>(error.message.size());
    out.failure = static_cast<std::int32_t>(error.failure);
    // A root that is no directory gets its code from the kind of failure, whatever portableError
    // holds.
    out.code =
        error.failure == SearchFailure::rootNotDirectory ? FERROW_ENOTDIR : codeOfPortableError(error.portableError);
    // A failure record must not say FERROW_OK: an error whose portableError is none becomes
    // FERROW_EIO. The run relies on this, as it takes a root failure of FERROW_OK to mean that the
    // root was searched.
    if (out.code == FERROW_OK) out.code = FERROW_EIO;
    out.system_error = error.systemError;
    out.flags = pathFlags(error.path);
}

}  // namespace ferrow::c_api
