// What the Windows layer asks of ntdll beside the Win32 calls. The calls
// are found at run time in ntdll (always loaded), so that the DLL imports
// nothing beyond kernel32.
//
// Threads: any thread; the calls are looked up once, on first use.
#ifndef FERROW_PLATFORM_WIN32_NTDLL_CALLS_H
#define FERROW_PLATFORM_WIN32_NTDLL_CALLS_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/win32/native_listing.h"

namespace ferrow::platform {

// The identity of an opened file on its volume (its file reference
// number). NtQueryInformationFile asks for nothing else, where
// GetFileInformationByHandle also queries the volume, which costs far more
// (400 microseconds a call under Wine).
bool fileIdentityOf(HANDLE file, std::uint64_t& identity);

// The size of the volume an opened file lies on: its allocation units and
// their size, without the free ones, which change as files are written.
// The file system answers alone, where the volume's serial number goes
// through Wine's mount manager (850 microseconds a call).
bool volumeSizeOf(HANDLE file, VolumeSize& size);

// The system's own name for an opened directory, its volume's device and
// its path there after every link ("\Device\HarddiskVolume2\data\sub"), in
// `finalPath`. NtQueryObject is what GetFinalPathNameByHandleW asks, but that
// one stops at MAX_PATH under Wine.
bool finalPathOf(HANDLE directory, std::wstring& finalPath);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_WIN32_NTDLL_CALLS_H
