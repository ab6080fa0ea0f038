// What every function of the C interface does at its edge: refuse a null
// handle, refuse a call from the search's own callback, turn every exception
// into a code, and keep the message of a failure on the handle.
#ifndef FERROW_C_API_CALL_GUARD_H
#define FERROW_C_API_CALL_GUARD_H

#include <ferrow/ferrow_c.h>

#include <cstdint>
#include <exception>
#include <new>
#include <string_view>

#include "c_api/search_handle.h"

namespace ferrow::c_api {

// Keeps `message` as the handle's last message (never throws) and returns
// `code`.
int fail(ferrow_search* search, int code, std::string_view message) noexcept;

// The search whose callback this thread is running, if any.
bool inCallbackOf(const ferrow_search* search);

// Marks this thread as running a callback of `search` for its lifetime.
class CallbackScope {
public:
    explicit CallbackScope(const ferrow_search* search);
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    const ferrow_search* outer_;
};

// Runs `body`, which returns a code, turning what it throws into one.
template <class Body>
int guarded(ferrow_search* search, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail(search, FERROW_ENOMEM, "memory ran out");
    } catch (const std::exception& failure) {
        return fail(search, FERROW_EINTERNAL, failure.what());
    } catch (...) {
        return fail(search, FERROW_EINTERNAL, "an unexpected failure inside the library");
    }
}

// The string a caller passed as pointer and length (negative: up to its
// NUL) in `text`; FERROW_EINVAL for a null pointer with a length,
// FERROW_EUTF8 for text that is not UTF-8 (nor WTF-8, with `allowWtf8`).
int textArgument(ferrow_search* search, const char* pointer, std::int64_t length, std::string_view& text,
                 bool allowWtf8 = false);

}  // namespace ferrow::c_api

#endif  // FERROW_C_API_CALL_GUARD_H
