#include "platform/device_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace ferrow::platform {

// /proc/self/io's read_bytes counts what the block layer read for the
// process's threads, metadata included, and nothing served from the page
// cache. Read with plain system calls: no allocation, no locale.
std::int64_t deviceBytesRead() {
    const int file = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    char text[512];
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0) return -1;
    text[length] = 0;
    const char* line = std::strstr(text, "\nread_bytes:");
    if (line == nullptr) return -1;
    char* end = nullptr;
    const long long bytes = std::strtoll(line + std::strlen("\nread_bytes:"), &end, 10);
    return end == line + std::strlen("\nread_bytes:") ? -1 : static_cast<std::int64_t>(bytes);
}

// Network and memory file systems have anonymous device numbers, major 0.
bool rootReadsAreCounted(const SearchAnchor& anchor) {
    struct stat details;
    if (anchor.rootDirectory == kNoDirectory || fstat(anchor.rootDirectory, &details) != 0) return false;
    return major(details.st_dev) != 0;
}

}  // namespace ferrow::platform
