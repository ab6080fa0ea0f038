// errno values mapped onto the portable errors, and their text.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/listing.h"

namespace ferrow::platform {
namespace {

// The GNU and the POSIX strerror_r differ in their result; both are handled.
[[maybe_unused]] const char* errorTextFrom(const char* text, const char*) { return text; }
[[maybe_unused]] const char* errorTextFrom(int failed, const char* buffer) {
    return failed == 0 ? buffer : "Unknown error";
}

}  // namespace

PortableError portableErrorOf(SystemError error) {
    switch (error) {
        case 0:
            return PortableError::none;
        case ENOENT:
            return PortableError::notFound;
        case EACCES:
        case EPERM:
            return PortableError::permissionDenied;
        case ENOTDIR:
            return PortableError::notADirectory;
        case EMFILE:
        case ENFILE:
            return PortableError::tooManyOpenFiles;
        case ENAMETOOLONG:
            return PortableError::nameTooLong;
        default:
            return PortableError::other;
    }
}

SystemError directoryLoopError() { return ELOOP; }

std::string systemErrorText(SystemError error, NameEncoding) {
    char buffer[256] = "Unknown error";
    return errorTextFrom(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace ferrow::platform
