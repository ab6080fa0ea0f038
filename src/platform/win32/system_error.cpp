// Win32 error codes mapped onto the portable errors, and their text.
#include <windows.h>

#include <string>

#include "platform/listing.h"
#include "platform/win32/code_page_names.h"

namespace ferrow::platform {

// Sorts Win32 error codes into the portable errors and turns a code into readable text in the
// encoding the caller uses for names. Several codes share one portable error, and a code not
// listed becomes `other`, so the system text is what still tells such errors apart.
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

// The switch above has no case for this code, so portableErrorOf reports it as `other`.
SystemError directoryLoopError() { return ERROR_CANT_RESOLVE_FILENAME; }

std::string systemErrorText(SystemError error, NameEncoding names) {
    constexpr DWORD kFlags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    std::string message;
    DWORD length = 0;
    if (names == NameEncoding::utf8) {
        wchar_t* text = nullptr;
        // With the allocate flag the system stores a pointer to its own buffer in `text`, hence
        // the cast of its address; that buffer must be released with LocalFree.
        length = FormatMessageW(kFlags, nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0,
                                nullptr);
        std::size_t written = 0;
        if (length) toWtf8(text, length, message, written);
        // Cuts the string to the bytes converted; with no text, `written` stays 0 and the message
        // is empty.
        message.resize(written);
        if (text) LocalFree(text);
    } else {
        char* text = nullptr;
        length =
            FormatMessageA(kFlags, nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
        if (length) message.assign(text, length);
        if (text) LocalFree(text);
    }
    if (!length) message = "Unknown error " + std::to_string(error);
    // System messages usually end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied". The numbered fallback ends in a digit and passes unchanged.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace ferrow::platform
