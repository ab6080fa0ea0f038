/*
 * Decides whether an opened handle may be listed as part of the search, by its attributes, its
 * identity and the system's name for it. The name check is a prefix test against the anchor's
 * finalPath, so a root name that needs spellAsAParent must go through it before any directory
 * below is checked. The name read for the check stays in the listing's finalPath.
 */
#include "platform/win32/below_root.h"

#include <algorithm>
#include <string_view>

#include "platform/win32/ntdll_calls.h"

namespace ferrow::platform {
namespace {

// Whether the system's own name for the opened directory lies below the
// root's.
bool namedBelowRoot(const SearchAnchor& anchor, HANDLE directory, std::wstring& finalPath) {
    const std::wstring& rootPath = anchor.rootDirectory.finalPath;
    // A drive root ends in a separator, other roots do not; leaving it out lets one separator test
    // serve both.
    const std::size_t rootLength =
        !rootPath.empty() && rootPath.back() == L'\\' ? rootPath.size() - 1 : rootPath.size();
    // The size test guards the index and refuses the root itself; the separator test keeps
    // C:\data2 from passing as below C:\data.
    return !rootPath.empty() && finalPathOf(directory, finalPath) && finalPath.size() > rootLength + 1 &&
           finalPath[rootLength] == L'\\' &&
           CompareStringOrdinal(finalPath.data(), static_cast<int>(rootLength), rootPath.data(),
                                static_cast<int>(rootLength), TRUE) == CSTR_EQUAL;
}

}  // namespace

void spellAsAParent(const std::wstring& rootPath, std::wstring& finalPath) {
    std::wstring_view path = rootPath;
    if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
    const std::wstring_view last = path.substr(path.find_last_of(L'\\') + 1);
    std::size_t baseLength = last.size();
    while (baseLength > 0 && (last[baseLength - 1] == L'.' || last[baseLength - 1] == L' ')) --baseLength;
    const std::wstring_view base = last.substr(0, baseLength);
    // The min keeps the subtraction from wrapping when finalPath is shorter than base.
    const std::size_t reported = finalPath.size() - std::min(finalPath.size(), base.size());
    if (baseLength == 0 || baseLength == last.size() || reported == 0 || finalPath[reported - 1] != L'\\' ||
        std::wstring_view(finalPath).substr(reported) != base)
        return;
    // Only one dot goes: "dir.." reported as "dir" becomes "dir.", while "dir " keeps its space.
    std::wstring_view asParent = last;
    if (asParent.back() == L'.') asParent.remove_suffix(1);
    finalPath.resize(reported);
    finalPath.append(asParent);
}

bool isListedDirectory(const SearchAnchor& anchor, HANDLE directory, const DirectoryKey& key,
                       DirectoryListing& listing) {
    FILE_ATTRIBUTE_TAG_INFO attributes;
    if (!GetFileInformationByHandleEx(directory, FileAttributeTagInfo, &attributes, sizeof attributes)) return false;
    const bool reparsePoint = (attributes.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (entryKindOf(attributes.FileAttributes, reparsePoint ? attributes.ReparseTag : 0) != EntryKind::directory)
        return false;
    std::uint64_t identity = 0;
    // A zero fileIdentity skips this comparison, leaving the name check to decide.
    if (key.fileIdentity != 0 && !(fileIdentityOf(directory, identity) && identity == key.fileIdentity)) return false;
    // Where the system cannot name the root, the identity is all there is
    // (and a directory reached by identities has no path to check instead).
    if (anchor.rootDirectory.finalPath.empty()) return key.fileIdentity != 0 && key.identitiesBelow.empty();
    return namedBelowRoot(anchor, directory, listing.finalPath);
}

}  // namespace ferrow::platform
