// The listing handle of the Windows layer: a directory handle, opened by its
// exact UTF-16 name, and the buffer that GetFileInformationByHandleEx fills
// with its entries. Owned by one worker; the buffers are reused for every
// directory that worker lists.
//
// This header is seen by all of the portable code, so it keeps <windows.h>
// and its macros out: the system's types appear only in the .cpp files.
#ifndef FERROW_PLATFORM_WIN32_NATIVE_LISTING_H
#define FERROW_PLATFORM_WIN32_NATIVE_LISTING_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class EntryKind : std::uint32_t;  // of <ferrow/search_options.h>

namespace ferrow::platform {

// The root of a search in the forms the layer opens and checks it by: empty
// while no root is open.
struct NativeDirectory {
    // The "\\?\" absolute UTF-16 form of the root: no MAX_PATH limit, and no
    // stripping of the trailing dots and spaces of the names joined to it.
    std::wstring path;
    // What the system reports as the opened root's own path
    // (GetFinalPathNameByHandleW); on a file system without file identities,
    // a directory below the root must report a path below it.
    std::wstring finalPath;
};
inline const NativeDirectory kNoDirectory{};

// A path as the layer opens it: the "\\?\" absolute UTF-16 form.
using NativePath = std::wstring;

// The exact name of a pending directory: the "\\?\" absolute UTF-16 path,
// made from the names the listing returned, so that a directory whose name
// the host's code page cannot hold is still listed. Empty for the root,
// whose form the anchor holds.
//
// A name that no path can carry (one holding a backslash, as a Linux file
// system seen through Wine allows) cannot be joined to a path: such a
// directory, and every directory below it, is reached from the last
// directory that a path names (`path`, empty for the root) through the file
// identities in `identitiesBelow`, each opened by its identity beside the
// one before it (OpenFileById). Empty for any other directory.
struct DirectoryKey {
    std::wstring path;
    // The directory's identity on its volume as its parent's listing reported
    // it (0 where the file system reports none): what `path` opens must be
    // this very directory.
    std::uint64_t fileIdentity = 0;
    std::vector<std::uint64_t> identitiesBelow;
};

// The serial number of a volume.
using FileSystemId = std::uint32_t;

// The size of a volume, as far as it does not change while files are
// written: its allocation units and their size.
struct VolumeSize {
    std::uint64_t allocationUnits = 0;
    std::uint32_t sectorsPerUnit = 0;
    std::uint32_t bytesPerSector = 0;
    bool operator==(const VolumeSize& other) const {
        return allocationUnits == other.allocationUnits && sectorsPerUnit == other.sectorsPerUnit &&
               bytesPerSector == other.bytesPerSector;
    }
};

enum class ListingStop;
struct SearchAnchor;

struct DirectoryListing {
    void* directoryHandle = nullptr;  // a HANDLE; null when closed
    ListingStop stop{};               // why the last call returned false
    // The Win32 error of a failure, 0 otherwise. An error the test fault
    // hook injects (an errno value) arrives as its Win32 counterpart
    // (win32ErrorOfErrno).
    int error = 0;
    const std::string* path = nullptr;       // the directory being listed, as the host sees it; the caller's
    const std::wstring* widePath = nullptr;  // its exact form: its key, or the anchor's root; the caller's
    const DirectoryKey* key = nullptr;       // its key; the caller's
    // A batch of entries as the system wrote them; `entryOffset` is the
    // current one's, and `batchEnded` says that the next call reads a new
    // batch.
    std::unique_ptr<unsigned char[]> entries;
    std::size_t entryOffset = 0;
    bool batchEnded = true;
    std::string name;                      // the current entry's name as the anchor spells names; reused
    bool nameIsWtf8 = false;               // with exact UTF-8 names: `name` holds an unpaired surrogate
    std::string tagName;                   // its real name for the file tag when `name` is a stand-in; reused
    std::string ruleName;                  // its real name in UTF-8, for the ignore rules; reused
    std::wstring finalPath;                // the swap check's scratch, on a file system without identities; reused
    const SearchAnchor* anchor = nullptr;  // of the running search, set by openListing
    // The volume serial of the directory, with bit 32 set once asked; 0 before.
    std::uint64_t volumeSerial = 0;
    // The serial last asked of the system, with the size of its volume:
    // kept from one directory to the next (see volumeSerialOfListed).
    struct {
        bool asked = false;
        bool read = false;  // the system gave a serial
        std::uint32_t serial = 0;
        VolumeSize size;
    } askedVolume;
    // The current entry is a link whose target followLink read: its kind,
    // times and size are the target's, and so is this identity.
    bool linkFollowed = false;
    std::uint64_t followedIdentity = 0;
};

// The kind of an entry from its system attributes and, for a reparse point,
// its reparse tag. A directory that is a link of any kind (a symbolic link, a
// junction, or a reparse point whose tag the listing does not report) is a
// link, never descended, as the POSIX layer treats a link. A reparse point
// that names no other place (a cloud placeholder, for one) keeps its kind.
EntryKind entryKindOf(std::uint32_t systemAttributes, std::uint32_t reparseTag);

// The Win32 error standing for an errno value, for errors the test fault hook
// injects (EACCES is ERROR_ACCESS_DENIED, ...).
int win32ErrorOfErrno(int errnoValue);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_WIN32_NATIVE_LISTING_H
