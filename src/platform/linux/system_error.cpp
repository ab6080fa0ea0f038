// errno values mapped onto the portable errors.
#include <cerrno>

#include "platform/listing.h"

namespace ferrow::platform {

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

}  // namespace ferrow::platform
