// Win32 error codes mapped onto the portable errors.
#include <windows.h>

#include "platform/listing.h"

namespace ferrow::platform {

PortableError portableErrorOf(SystemError error) {
    switch (static_cast<DWORD>(error)) {
        case ERROR_SUCCESS:
            return PortableError::none;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NOT_READY:
            return PortableError::notFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_CANT_ACCESS_FILE:
            return PortableError::permissionDenied;
        case ERROR_DIRECTORY:
            return PortableError::notADirectory;
        case ERROR_TOO_MANY_OPEN_FILES:
            return PortableError::tooManyOpenFiles;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return PortableError::nameTooLong;
        default:
            return PortableError::other;
    }
}

SystemError directoryLoopError() { return ERROR_CANT_RESOLVE_FILENAME; }

}  // namespace ferrow::platform
