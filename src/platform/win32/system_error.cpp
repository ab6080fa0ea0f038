// Win32 error codes mapped onto the portable errors, and their text.
#include <windows.h>

#include <string>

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

std::string systemErrorText(SystemError error) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "Unknown error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace ferrow::platform
