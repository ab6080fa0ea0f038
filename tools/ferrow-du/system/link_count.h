// The number of hard links of one file, read from its path: for the few
// files whose identity a walk without link counts meets more than once. One
// implementation per platform, in posix/ and win32/ beside this header.
#ifndef FERROW_DU_SYSTEM_LINK_COUNT_H
#define FERROW_DU_SYSTEM_LINK_COUNT_H

#include <cstdint>
#include <string>

namespace ferrow_du {

// The links of what `path` names (of what it leads to, with `followLinks`);
// 0 when the system cannot say.
std::uint64_t readLinkCount(const std::string& path, bool followLinks);

}  // namespace ferrow_du

#endif  // FERROW_DU_SYSTEM_LINK_COUNT_H
