// The native calls the layer needs beside the Win32 ones, found at run time
// in ntdll (always loaded), so that the DLL imports nothing beyond kernel32.
#include "platform/win32/ntdll_calls.h"

#include <winternl.h>

#include <algorithm>
#include <memory>

#include "platform/win32/listed_directory.h"

namespace ferrow::platform {
namespace {

// Looks up four ntdll functions once and builds on them the queries for a file's identity, its
// volume's size and a directory's system name, plus an open relative to a directory that is being
// listed. Each of those functions takes its pointer from the one shared table and tests it for
// null before the call. A negative status counts as failure, zero or above as success. Only the
// identity query has a Win32 fallback; the others report failure to the caller, as false or a null
// handle.
struct NativeCalls {
    using CreateFile = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, LARGE_INTEGER*, ULONG,
                                    ULONG, ULONG, ULONG, void*, ULONG);
    using QueryInformationFile = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
    using QueryObject = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    using QueryVolumeInformationFile = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
    CreateFile createFile = nullptr;
    QueryInformationFile queryInformationFile = nullptr;
    QueryObject queryObject = nullptr;
    QueryVolumeInformationFile queryVolumeInformationFile = nullptr;
};

// The table is a function-local static, so the language runs the lookup once even when several
// threads arrive together; afterwards it is only read.
const NativeCalls& nativeCalls() {
    static const NativeCalls calls = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        NativeCalls found;
        found.createFile =
            reinterpret_cast<NativeCalls::CreateFile>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
        found.queryInformationFile = reinterpret_cast<NativeCalls::QueryInformationFile>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
        found.queryObject =
            reinterpret_cast<NativeCalls::QueryObject>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryObject")));
        found.queryVolumeInformationFile = reinterpret_cast<NativeCalls::QueryVolumeInformationFile>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryVolumeInformationFile")));
        return found;
    }();
    return calls;
}

}  // namespace

bool fileIdentityOf(HANDLE file, std::uint64_t& identity) {
    constexpr int kFileInternalInformation = 6;
    IO_STATUS_BLOCK status;
    LARGE_INTEGER index;
    const auto query = nativeCalls().queryInformationFile;
    if (query && query(file, &status, &index, sizeof index, kFileInternalInformation) >= 0) {
        identity = static_cast<std::uint64_t>(index.QuadPart);
        return true;
    }
    // Reached when the native call is absent or fails. The high half is widened before the shift,
    // since shifting a 32-bit value by 32 is undefined: high 1 and low 2 give 0x100000002.
    BY_HANDLE_FILE_INFORMATION details;
    if (!GetFileInformationByHandle(file, &details)) return false;
    identity = (std::uint64_t{details.nFileIndexHigh} << 32) | details.nFileIndexLow;
    return true;
}

bool volumeSizeOf(HANDLE file, VolumeSize& size) {
    constexpr int kFileFsSizeInformation = 3;
    // A FILE_FS_SIZE_INFORMATION.
    struct {
        LARGE_INTEGER totalAllocationUnits;
        LARGE_INTEGER availableAllocationUnits;
        ULONG sectorsPerAllocationUnit;
        ULONG bytesPerSector;
    } information;
    IO_STATUS_BLOCK status;
    const auto query = nativeCalls().queryVolumeInformationFile;
    // Returning here leaves `size` as the caller had it; its fields are written only after a
    // successful query.
    if (!query || query(file, &status, &information, sizeof information, kFileFsSizeInformation) < 0) return false;
    size.allocationUnits = static_cast<std::uint64_t>(information.totalAllocationUnits.QuadPart);
    size.sectorsPerUnit = information.sectorsPerAllocationUnit;
    size.bytesPerSector = information.bytesPerSector;
    return true;
}

bool finalPathOf(HANDLE directory, std::wstring& finalPath) {
    const auto query = nativeCalls().queryObject;
    if (!query) return false;
    constexpr int kObjectNameInformation = 1;
    // An OBJECT_NAME_INFORMATION: the name's UNICODE_STRING, then its
    // characters; most names fit the first size.
    alignas(UNICODE_STRING) unsigned char fixed[2048];
    std::unique_ptr<unsigned char[]> grown;
    unsigned char* buffer = fixed;
    ULONG size = sizeof fixed;
    // Any failure leads to a retry with a larger buffer, at least doubled: if 2048 bytes fail and
    // the system asks for 5000, the next try has 5000; if it asks for nothing, 4096. After three
    // failures `finalPath` is still unchanged.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ULONG needed = 0;
        if (query(directory, kObjectNameInformation, buffer, size, &needed) >= 0) {
            const auto& name = *reinterpret_cast<const UNICODE_STRING*>(buffer);
            // Length counts bytes, so 48 means 24 characters. The characters lie in the local
            // buffer and must be copied before it goes. An empty name counts as failure.
            finalPath.assign(name.Buffer, name.Length / sizeof(wchar_t));
            return !finalPath.empty();
        }
        size = std::max(needed, size * 2);
        grown.reset(new unsigned char[size]);
        buffer = grown.get();
    }
    return false;
}

void* openInListedDirectory(const DirectoryListing& listing, const wchar_t* name, std::size_t bytes,
                            bool caseInsensitive, bool follow, unsigned long access) {
    const auto create = nativeCalls().createFile;
    if (!create) return nullptr;
    UNICODE_STRING unicodeName;
    unicodeName.Buffer = const_cast<wchar_t*>(name);
    // The length is given in bytes and the name needs no terminating null.
    unicodeName.Length = static_cast<USHORT>(bytes);
    unicodeName.MaximumLength = unicodeName.Length;
    OBJECT_ATTRIBUTES attributes;
    // With the listing's handle as root directory, the name is resolved relative to that
    // directory, not through a full path.
    InitializeObjectAttributes(&attributes, &unicodeName, caseInsensitive ? OBJ_CASE_INSENSITIVE : 0,
                               listing.directoryHandle, nullptr);
    constexpr ULONG kOpen = 1;                       // FILE_OPEN
    constexpr ULONG kForBackup = 0x00004000;         // FILE_OPEN_FOR_BACKUP_INTENT
    constexpr ULONG kSynchronous = 0x00000020;       // FILE_SYNCHRONOUS_IO_NONALERT, for ReadFile
    constexpr ULONG kOpenReparsePoint = 0x00200000;  // FILE_OPEN_REPARSE_POINT
    IO_STATUS_BLOCK status;
    HANDLE file = nullptr;
    // Synchronous mode requires SYNCHRONIZE in the access mask, so it is added to whatever the
    // caller asks for. Without `follow`, a link is opened itself, not its target. The caller owns
    // the returned handle.
    if (create(&file, access | SYNCHRONIZE, &attributes, &status, nullptr, 0,
               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, kOpen,
               kForBackup | kSynchronous | (follow ? 0 : kOpenReparsePoint), nullptr, 0) < 0)
        return nullptr;
    return file;
}

}  // namespace ferrow::platform
