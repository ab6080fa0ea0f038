// The C interface's configuring calls, its options record and its codes.
// Each configuring call holds handleLock while it writes, and refuses while
// a run is under way: the workers read the settings without a lock.
#include <ferrow/ferrow_c.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "c_api/call_guard.h"
#include "c_api/search_handle.h"
#include "ignore/ignore_rules.h"
#include "platform/listing.h"

using ferrow::c_api::fail;
using ferrow::c_api::guarded;
using ferrow::c_api::textArgument;

namespace {

#if defined(_WIN32)
constexpr char kPathSeparators[] = "/\\";
#else
constexpr char kPathSeparators[] = "/";
#endif

// The low eight bits are known: 0xFF passes, while 0x100 keeps a bit after masking and is refused.
constexpr std::uint32_t kKnownFlags = 0xFFu;
constexpr std::uint32_t kMaxBatchSize = 65536;
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

// Runs `body` on an idle search, from outside its callbacks.
template <class Body>
int configure(ferrow_search* search, Body&& body) {
    if (!search) return FERROW_EINVAL;
    // Tested before handleLock, since it reads only this thread's own state. A callback of another
    // search may still configure this one while it is idle.
    if (ferrow::c_api::inCallbackOf(search))
        return fail(search, FERROW_EBUSY, "a search cannot be changed from its own callback");
    return guarded(search, [&]() -> int {
        // Held until `body` returns, so `running` cannot change between the test and the last
        // write. When `body` throws, unwinding releases it before guarded stores the message.
        ferrow::MutexGuard holding(search->handleLock);
        if (search->running) return fail(search, FERROW_EBUSY, "a run is under way");
        return body();
    });
}

bool validRange(const ferrow_time_range& range) {
    return range.from_nanoseconds < kNanosecondsPerSecond && range.until_nanoseconds < kNanosecondsPerSecond;
}

// What is wrong with a complete options record, or null.
const char* optionsFault(const ferrow_options& options) {
    // The first fault found is the one reported. Each text is a literal, so the pointer outlives
    // the call.
    if (options.workers < 1 || options.workers > 16) return "workers must be 1 to 16";
    // Ties the public limit to the internal one: changing one alone fails to compile. The 128 in
    // the message below is written by hand and has to follow.
    static_assert(static_cast<int>(FERROW_MAX_DIRECTORIES_IN_FLIGHT) == kMaxDirectoriesInFlight);
    if (options.directories_in_flight > FERROW_MAX_DIRECTORIES_IN_FLIGHT)
        return "directories_in_flight must be 0 to 128";
    if (options.kinds & ~FERROW_KIND_ALL) return "kinds has an unknown bit";
    if (options.flags & ~kKnownFlags) return "flags has an unknown bit";
    if (options.details & ~FERROW_DETAIL_ALL) return "details has an unknown bit";
    if (options.batch_size < 1 || options.batch_size > kMaxBatchSize) return "batch_size must be 1 to 65536";
    // Equal ends are a range of one size: 10 to 10 passes, 11 to 10 is refused. A negative
    // max_size fails too, as min_size is at least 0 by then.
    if (options.min_size < 0 || options.min_size > options.max_size) return "the size range is empty";
    if (!validRange(options.last_write_range) || !validRange(options.creation_range))
        return "a time range has nanoseconds beyond a second";
    return nullptr;
}

}  // namespace

uint32_t ferrow_version(void) { return FERROW_C_VERSION; }

const char* ferrow_strerror(int code) {
    switch (code) {
        case FERROW_OK:
            return "no error";
        case FERROW_EINVAL:
            return "invalid argument";
        case FERROW_EBUSY:
            return "the search is busy";
        case FERROW_ENOMEM:
            return "out of memory";
        case FERROW_ENOTFOUND:
            return "the root does not exist";
        case FERROW_ENOTDIR:
            return "the root is not a directory";
        case FERROW_EACCES:
            return "permission denied";
        case FERROW_EIO:
            return "the root cannot be listed";
        case FERROW_ECANCELED:
            return "the search was cancelled";
        case FERROW_ESTOPPED:
            return "a callback stopped the search";
        case FERROW_ETIMEDOUT:
            return "no entry came in time";
        case FERROW_EITEROVER:
            return "the search has ended";
        case FERROW_EVERSION:
            return "unknown record version";
        case FERROW_EUTF8:
            return "invalid UTF-8";
        case FERROW_EINTERNAL:
            return "internal failure";
        default:
            return "unknown error code";
    }
}

int ferrow_options_init(ferrow_options* options, uint32_t version) {
    if (!options) return FERROW_EINVAL;
    // Tested before the first write, so a refused version leaves the host's record untouched.
    if (version != FERROW_OPTIONS_VERSION) return FERROW_EVERSION;
    *options = ferrow_options{};
    options->version = version;
    options->size = sizeof(ferrow_options);
    // Zeroing is not enough for several fields: optionsFault refuses 0 workers and a batch_size of
    // 0, and a max_size of 0 would leave the size range 0 to 0.
    options->workers = 16;
    options->kinds = FERROW_KIND_ALL_BUT_DIRECTORIES;
    options->batch_size = 256;
    options->max_size = INT64_MAX;
    return FERROW_OK;
}

int ferrow_search_new(ferrow_search** out) {
    if (!out) return FERROW_EINVAL;
    *out = nullptr;
    // No handle exists yet, so a failure gives a code without a message, and `*out` stays null.
    return guarded(nullptr, [&] {
        auto* search = new ferrow_search;
        ferrow_options_init(&search->options, FERROW_OPTIONS_VERSION);
        *out = search;
        return FERROW_OK;
    });
}

int ferrow_search_set_options(ferrow_search* search, const ferrow_options* options) {
    return configure(search, [&] {
        if (!options) return fail(search, FERROW_EINVAL, "no options record");
        if (options->version == 0 || options->version > FERROW_OPTIONS_VERSION)
            return fail(search, FERROW_EVERSION, "the options record has an unknown version");
        // Has to come before optionsFault and the copy, which read the host's record up to that
        // size. A longer record is accepted, but nothing beyond sizeof(ferrow_options) is read.
        if (options->size < sizeof(ferrow_options))
            return fail(search, FERROW_EINVAL, "the options record is shorter than its version's");
        if (const char* fault = optionsFault(*options)) return fail(search, FERROW_EINVAL, fault);
        // Reached only when all tests have passed, so a refused record leaves the earlier options
        // in force.
        search->options = *options;
        search->options.size = sizeof(ferrow_options);
        return FERROW_OK;
    });
}

int ferrow_search_add_root(ferrow_search* search, const char* path, int64_t length) {
    return configure(search, [&] {
        std::string_view root;
        // A path the search handed out, WTF-8 included, may come back as a
        // root.
        if (const int code = textArgument(search, path, length, root, ferrow::platform::kUtf8PathsMayBeWtf8))
            return code;
        // An explicit length can carry a NUL inside the text: length 3 over 'a', NUL, 'b'. As a C
        // string the path would end there and name "a" instead.
        if (root.find('\0') != std::string_view::npos) return fail(search, FERROW_EINVAL, "a root holds a NUL");
        // Copied, so the host may free its text after the call. Roots add up across calls, and a
        // repeated one is kept twice.
        search->roots.emplace_back(root);
        return FERROW_OK;
    });
}

int ferrow_search_clear_roots(ferrow_search* search) {
    return configure(search, [&] {
        search->roots.clear();
        return FERROW_OK;
    });
}

int ferrow_search_set_name_tags(ferrow_search* search, const char* tags, int64_t length) {
    return configure(search, [&] {
        std::string_view text;
        if (const int code = textArgument(search, tags, length, text)) return code;
        FileTag& tag = search->search.fileTag;
        tag.nameTags.assign(text);
        // An empty text, or a null pointer without a length, switches the tags off.
        tag.nameTagsEnabled = !tag.nameTags.empty();
        return FERROW_OK;
    });
}

int ferrow_search_add_glob(ferrow_search* search, const char* glob, int64_t length) {
    return configure(search, [&] {
        std::string_view text;
        if (const int code = textArgument(search, glob, length, text)) return code;
        if (text.find('/') != std::string_view::npos) return fail(search, FERROW_EINVAL, "a glob on a name has no '/'");
        auto pattern = ferrow::ignore::IgnorePattern::compile(text, false);
        // No pattern comes back for an empty glob, a trailing backslash, an unclosed bracket such
        // as "[a" or an unknown class name.
        if (!pattern) return fail(search, FERROW_EINVAL, "the glob can never match");
        search->globs.push_back(std::move(*pattern));
        return FERROW_OK;
    });
}

int ferrow_search_clear_globs(ferrow_search* search) {
    return configure(search, [&] {
        search->globs.clear();
        return FERROW_OK;
    });
}

int ferrow_search_set_ignore_files(ferrow_search* search, const char* names, int64_t length) {
    return configure(search, [&] {
        std::string_view text;
        if (const int code = textArgument(search, names, length, text)) return code;
        std::vector<std::string> files;
        std::size_t start = 0;
        while (start < text.size()) {
            // Without a further space find gives npos, which min turns into the text's end. With
            // two spaces in "a  b", "a" runs from 0 to 1, the empty piece at 2 is skipped and "b"
            // runs from 3 to 4; start is then 5 and the loop ends.
            const std::size_t end = std::min(text.find(' ', start), text.size());
            if (end > start) files.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        // A name is looked for in each directory; a path would be read
        // from wherever it leads, the same file everywhere.
        for (const std::string& name : files)
            if (name.find_first_of(kPathSeparators) != std::string::npos)
                return fail(search, FERROW_EINVAL, "an ignore file name cannot hold a path separator");
        // Stored only once every name has passed, so a refused list changes nothing. An empty text
        // stores an empty list.
        search->search.options.ignoreFileNames = std::move(files);
        search->search.options.refusedIgnoreFileNames.clear();
        return FERROW_OK;
    });
}

int ferrow_search_add_ignore_rules(ferrow_search* search, const char* rules, int64_t length) {
    return configure(search, [&] {
        std::string_view text;
        if (const int code = textArgument(search, rules, length, text)) return code;
        // Compiled by each run, with the letter case of its options.
        search->search.options.ignoreRuleTexts.emplace_back(text);
        return FERROW_OK;
    });
}

int ferrow_search_clear_ignore_rules(ferrow_search* search) {
    return configure(search, [&] {
        search->search.options.ignoreRuleTexts.clear();
        return FERROW_OK;
    });
}

int ferrow_search_set_repository_excludes(ferrow_search* search, int32_t apply, const char* global_rules,
                                          int64_t length) {
    return configure(search, [&] {
        std::string_view text;
        // With `apply` 0 the rules are not read at all, so a malformed text causes no failure
        // then.
        if (apply && global_rules)
            if (const int code = textArgument(search, global_rules, length, text)) return code;
        search->search.options.repositoryExcludes = apply != 0;
        // Replaced on each successful call: `apply` 1 with null rules leaves `text` empty and so
        // drops rules given earlier.
        search->search.options.globalExcludeRules = apply ? std::string(text) : std::string();
        return FERROW_OK;
    });
}

int ferrow_search_set_entry_callback(ferrow_search* search, ferrow_entry_callback callback, void* user) {
    return configure(search, [&] {
        search->entryCallback = callback;
        search->entryUser = user;
        // At most one way of delivery stays set: the later of the two calls wins, and a null
        // callback leaves neither.
        search->batchCallback = nullptr;
        search->batchUser = nullptr;
        return FERROW_OK;
    });
}

int ferrow_search_set_batch_callback(ferrow_search* search, ferrow_batch_callback callback, void* user) {
    return configure(search, [&] {
        search->batchCallback = callback;
        search->batchUser = user;
        search->entryCallback = nullptr;
        search->entryUser = nullptr;
        return FERROW_OK;
    });
}

int ferrow_search_set_directory_filter(ferrow_search* search, ferrow_directory_filter filter, void* user) {
    return configure(search, [&] {
        search->directoryFilter = filter;
        // Only the pointer is kept, so what it points to has to outlive the runs that use it.
        search->filterUser = user;
        return FERROW_OK;
    });
}

int ferrow_search_set_error_callback(ferrow_search* search, ferrow_error_callback callback, void* user) {
    return configure(search, [&] {
        search->errorCallback = callback;
        search->errorUser = user;
        return FERROW_OK;
    });
}

const char* ferrow_search_last_error(const ferrow_search* search) {
    // Each thread has its own copy: the pointer stays valid until the same thread asks again, for
    // this or another search, even while another thread stores a new message in lastError.
    thread_local std::string copy;
    if (!search) return "no search";
    try {
        // Only errorLock is taken, not handleLock, so the message can be read during a run. The
        // cast is needed because locking changes the mutex of a const search.
        ferrow::MutexGuard holding(const_cast<ferrow_search*>(search)->errorLock);
        copy = search->lastError;
    } catch (...) {
        return "out of memory";
    }
    return copy.c_str();
}
