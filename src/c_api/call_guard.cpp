/*
 * Keeps a handle's last message and, per thread, the search whose callback is running, and turns a
 * host's pointer and length into a checked view of the host's own memory.
 */
#include "c_api/call_guard.h"

#include <cstring>

#include "c_api/c_entries.h"

namespace ferrow::c_api {
namespace {

thread_local const ferrow_search* callbackSearch = nullptr;

}  // namespace

int fail(ferrow_search* search, int code, std::string_view message) noexcept {
    if (!search) return code;
    try {
        MutexGuard holding(search->errorLock);
        search->lastError.assign(message);
    } catch (...) {
        // The code still tells what failed.
    }
    return code;
}

// Null equals the idle value, so configure tests for a null handle first.
bool inCallbackOf(const ferrow_search* search) { return callbackSearch == search; }

CallbackScope::CallbackScope(const ferrow_search* search) : outer_(callbackSearch) { callbackSearch = search; }

// Restores instead of clearing, so that a nested callback of another search leaves the outer mark
// in place.
CallbackScope::~CallbackScope() { callbackSearch = outer_; }

int textArgument(ferrow_search* search, const char* pointer, std::int64_t length, std::string_view& text,
                 bool allowWtf8) {
    if (!pointer) {
        if (length > 0) return fail(search, FERROW_EINVAL, "a null string with a length");
        text = std::string_view();
        return FERROW_OK;
    }
    text = length < 0 ? std::string_view(pointer, std::strlen(pointer))
                      : std::string_view(pointer, static_cast<std::size_t>(length));
    if (!isValidUtf8(text, allowWtf8)) return fail(search, FERROW_EUTF8, "a string is not valid UTF-8");
    return FERROW_OK;
}

}  // namespace ferrow::c_api
