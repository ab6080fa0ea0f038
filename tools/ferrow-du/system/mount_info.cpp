#include <sstream>

#include "system/mount_points.h"

namespace ferrow_du {
namespace {

// mountinfo writes a space, a tab, a newline and a backslash in a path as
// three octal digits after a backslash.
std::string unescapedPath(const std::string& field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

}  // namespace

bool mountInfoHasMountPointBelow(std::string_view mountInfo, const std::string& realRoot) {
    const std::string prefix = realRoot == "/" ? "/" : realRoot + "/";
    std::istringstream lines{std::string(mountInfo)};
    std::string line;
    while (std::getline(lines, line)) {
        // ID, parent ID, major:minor, root within the file system, mount point.
        std::istringstream fields(line);
        std::string field, mountPoint;
        for (int index = 0; index < 5 && fields >> field; ++index) mountPoint = field;
        mountPoint = unescapedPath(mountPoint);
        if (mountPoint.size() > prefix.size() && mountPoint.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

}  // namespace ferrow_du
