// The checks that a directory the Windows layer opened is the one its
// parent listed, and lies below the root (see listing.cpp on links).
//
// Threads: any thread, each on its own listing.
#ifndef FERROW_PLATFORM_WIN32_BELOW_ROOT_H
#define FERROW_PLATFORM_WIN32_BELOW_ROOT_H

#include <windows.h>

#include <string>

#include "platform/listing.h"

namespace ferrow::platform {

// Wine reports an object's name as its path calls would normalise it: a last
// name without its trailing dots and spaces, any other without one trailing
// dot. So the root "dir " reports "...\dir", and a directory below it
// "...\dir \sub". Turns the root's own `finalPath` into the form its
// directories report, from the root's exact last name (that of `rootPath`,
// where no link replaced it). Where the name is reported exactly, as on
// Windows, it stays.
void spellAsAParent(const std::wstring& rootPath, std::wstring& finalPath);

// Whether the opened `directory` is the very directory its parent listed
// under `key`, inside the tree, and not a link or something reached through
// one: a directory (no link, whatever its last component now is, as it was
// opened without following it) whose identity is the one the listing
// reported, and whose own name with the system lies below the root's. The
// identity alone does not tell a directory that was moved out of the tree
// since its parent was listed, and is reached through a link put in place of
// a directory above it: its name does.
bool isListedDirectory(const SearchAnchor& anchor, HANDLE directory, const DirectoryKey& key,
                       DirectoryListing& listing);

}  // namespace ferrow::platform

#endif  // FERROW_PLATFORM_WIN32_BELOW_ROOT_H
