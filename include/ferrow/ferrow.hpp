// ferrow for C++17 hosts of any compiler and standard library: a header-only
// layer over <ferrow/ferrow_c.h> and nothing else, so a host built with
// clang++ and libc++ (or MSVC) uses the library built with g++ and libstdc++.
// No standard-library type crosses into the library; everything here is
// compiled into the host.
//
//   ferrow::Search search;
//   auto options = ferrow::Options().root("/srv/data").workers(8).nameTags(".txt");
//   search.run(options, [&](const ferrow::Entry& entry) { paths.emplace_back(entry.path()); });
//
//   for (const ferrow::Entry& entry : ferrow::Pull(options)) use(entry.path());
//
// Map of the parts:
// - Error: a code of the C interface and the handle's message, thrown on
//   the host's own thread only.
// - Entry, Directory, Failure: borrowed views of the C records.
// - Options: the whole configuration of a run (the options record, roots,
//   name tags, globs, ignore settings, the directory filter and the error
//   handler); each run applies all of it.
// - Search: owns one handle; run() blocks until the run has ended.
// - Pull: a search of its own that the host iterates (start and next).
//
// Thread rules, as the C interface has them:
// - The entry callable and the error handler run on the library's worker
//   threads (the error handler also on the thread in run()), one call at a
//   time for a search. They may share state with each other without a lock,
//   but not with the host's other threads.
// - The directory filter's calls overlap on the workers: it must be safe to
//   call from several threads at once.
// - What a callable throws never crosses into the library: the trampoline
//   catches it and stops the run, and run() (or the Pull's iteration)
//   rethrows it once the run has ended. The first exception wins.
// - A Search or a Pull is used by one thread at a time, except cancel(),
//   which any thread may call, the search's own callables included. From
//   inside its callables a search may not be run, configured or destroyed;
//   such a call throws Error with FERROW_EBUSY (and destroying it there leaks
//   its handle).
#ifndef FERROW_FERROW_HPP
#define FERROW_FERROW_HPP

#include <ferrow/ferrow_c.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ferrow {

// What the entry callable and the error handler tell the run; a callable may
// also return void, which proceeds.
enum class Flow { proceed, stop };
// What the directory filter decides for a subdirectory. A pruned directory
// is not opened, and is still delivered when directories are asked for.
enum class Descent { descend, prune };
// How a run ended when it did not fail: every root searched, a callable
// returned Flow::stop, or cancel() stopped it.
enum class Ending { finished, stopped, cancelled };

// A failed call of the C interface: its FERROW_E code, and what() names the
// code and adds the handle's message.
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

namespace detail {

inline std::string_view textOf(const char* pointer, std::int64_t length) noexcept {
    return std::string_view(pointer, static_cast<std::size_t>(length));
}

inline std::int64_t lengthOf(std::string_view text) noexcept { return static_cast<std::int64_t>(text.size()); }

// Throws `code` with the message the failed call left on `search` (copied at
// once: the C text lasts only until this thread asks again).
[[noreturn]] inline void throwError(int code, const ferrow_search* search) {
    std::string what = ferrow_strerror(code);
    if (search) {
        const std::string_view message = ferrow_search_last_error(search);
        if (!message.empty()) what.append(": ").append(message);
    }
    throw Error(code, what);
}

inline void check(int code, const ferrow_search* search) {
    if (code != FERROW_OK) throwError(code, search);
}

}  // namespace detail

// A delivered entry; borrowed from the library for the call only (copy the
// text you keep). record() holds every field.
class Entry {
public:
    explicit Entry(const ferrow_entry& record) noexcept : record_(&record) {}
    // UTF-8 on Windows; on Linux the file system's bytes (record().flags says
    // whether they are UTF-8).
    std::string_view path() const noexcept { return detail::textOf(record_->path, record_->path_length); }
    std::string_view name() const noexcept { return detail::textOf(record_->name, record_->name_length); }
    // The folder with its separator: path() without name().
    std::string_view folder() const noexcept { return detail::textOf(record_->path, record_->folder_length); }
    std::uint32_t kind() const noexcept { return record_->kind; }  // one FERROW_KIND_ bit
    std::int64_t size() const noexcept { return record_->size; }
    std::int32_t depth() const noexcept { return record_->depth; }  // 1 below the root
    const ferrow_entry& record() const noexcept { return *record_; }

private:
    const ferrow_entry* record_;
};

// A subdirectory offered to the directory filter; borrowed for the call.
class Directory {
public:
    explicit Directory(const ferrow_directory& record) noexcept : record_(&record) {}
    std::string_view path() const noexcept { return detail::textOf(record_->path, record_->path_length); }
    std::string_view name() const noexcept { return detail::textOf(record_->name, record_->name_length); }
    std::int32_t depth() const noexcept { return record_->depth; }
    const ferrow_directory& record() const noexcept { return *record_; }

private:
    const ferrow_directory* record_;
};

// A failure the run met and went past; borrowed for the call.
class Failure {
public:
    explicit Failure(const ferrow_error& record) noexcept : record_(&record) {}
    std::string_view path() const noexcept { return detail::textOf(record_->path, record_->path_length); }
    std::string_view message() const noexcept { return detail::textOf(record_->message, record_->message_length); }
    std::int32_t failure() const noexcept { return record_->failure; }  // FERROW_FAILURE_
    int code() const noexcept { return record_->code; }                 // FERROW_E
    std::int32_t systemError() const noexcept { return record_->system_error; }
    const ferrow_error& record() const noexcept { return *record_; }

private:
    const ferrow_error* record_;
};

namespace detail {

// The C verdict of a callable's result: void or Flow.
template <class Callable, class Argument>
int verdictOf(Callable& callable, const Argument& argument) {
    using Result = std::invoke_result_t<Callable&, const Argument&>;
    static_assert(std::is_void_v<Result> || std::is_same_v<Result, Flow>,
                  "a ferrow callable returns void or ferrow::Flow");
    if constexpr (std::is_void_v<Result>) {
        callable(argument);
        return 0;
    } else {
        return callable(argument) == Flow::stop ? 1 : 0;
    }
}

// What one handle's trampolines share across runs; on the heap, so its
// address (the user pointer the library holds) survives a move of its owner.
// `filter` and `onError` are written only while no run is under way.
struct Callables {
    std::function<Descent(const Directory&)> filter;
    std::function<Flow(const Failure&)> onError;

    // A Pull's cancel(), which also drops the entries already taken.
    std::atomic<bool> pullCancelled{false};

    std::mutex failureLock;
    std::exception_ptr failure;  // guarded by failureLock; the first a callable threw

    // In a catch block: keeps the exception being handled, unless one is kept.
    void keepCurrentException() noexcept {
        std::lock_guard<std::mutex> holding(failureLock);
        if (!failure) failure = std::current_exception();
    }
    void forgetFailure() noexcept {
        std::lock_guard<std::mutex> holding(failureLock);
        failure = nullptr;
    }
    // The end of a run that returned `code` (FERROW_OK for the pull form's
    // FERROW_EITEROVER): rethrows what a callable threw, else throws `code`
    // when it is a failure.
    Ending endingOf(int code, const ferrow_search* search) {
        std::exception_ptr thrown;
        {
            std::lock_guard<std::mutex> holding(failureLock);
            thrown = std::exchange(failure, nullptr);
        }
        if (thrown) std::rethrow_exception(thrown);
        switch (code) {
            case FERROW_OK:
                return Ending::finished;
            case FERROW_ESTOPPED:
                return Ending::stopped;
            case FERROW_ECANCELED:
                return Ending::cancelled;
            default:
                throwError(code, search);
        }
    }
};

// An exception stops the run through the callback's own non-zero return,
// which the C interface promises ends all delivery.
inline int filterTrampoline(void* user, const ferrow_directory* directory) noexcept {
    auto& callables = *static_cast<Callables*>(user);
    try {
        return callables.filter(Directory(*directory)) == Descent::prune ? FERROW_PRUNE : FERROW_DESCEND;
    } catch (...) {
        callables.keepCurrentException();
        return -1;
    }
}

inline int errorTrampoline(void* user, const ferrow_error* error) noexcept {
    auto& callables = *static_cast<Callables*>(user);
    try {
        return verdictOf(callables.onError, Failure(*error));
    } catch (...) {
        callables.keepCurrentException();
        return 1;
    }
}

// The entry callable of one run(), on run()'s stack.
template <class Callable>
struct EntryCall {
    Callable* callable;
    Callables* callables;
};

template <class Callable>
int entryTrampoline(void* user, const ferrow_entry* entry) noexcept {
    auto& call = *static_cast<EntryCall<Callable>*>(user);
    try {
        return verdictOf(*call.callable, Entry(*entry));
    } catch (...) {
        call.callables->keepCurrentException();
        return 1;
    }
}

}  // namespace detail

// Everything a run is set to: each run of a Search applies all of it, so
// what one run asked for never carries into the next. Setters chain; fields
// without one are reached through record().
class Options {
public:
    // Throws Error with FERROW_EVERSION when the library is older than this
    // header.
    Options() { detail::check(ferrow_options_init(&record_, FERROW_OPTIONS_VERSION), nullptr); }

    // Adds a root (UTF-8); the roots are searched one after the other.
    Options& root(std::string_view path) {
        roots_.emplace_back(path);
        return *this;
    }
    Options& workers(std::uint32_t count) {
        record_.workers = count;
        return *this;
    }
    Options& directoriesInFlight(std::uint32_t count) {
        record_.directories_in_flight = count;
        return *this;
    }
    // FERROW_KIND_ bits to deliver.
    Options& kinds(std::uint32_t kindBits) {
        record_.kinds = kindBits;
        return *this;
    }
    // FERROW_DETAIL_ bits to read.
    Options& details(std::uint32_t detailBits) {
        record_.details = detailBits;
        return *this;
    }
    // Sets or clears one FERROW_OPTION_ switch, such as FERROW_OPTION_SHOW_HIDDEN.
    Options& option(std::uint32_t optionBit, bool on = true) {
        record_.flags = on ? (record_.flags | optionBit) : (record_.flags & ~optionBit);
        return *this;
    }
    Options& batchSize(std::uint32_t entries) {
        record_.batch_size = entries;
        return *this;
    }
    // Bytes, both inclusive.
    Options& sizeRange(std::int64_t minimum, std::int64_t maximum) {
        record_.min_size = minimum;
        record_.max_size = maximum;
        return *this;
    }
    Options& lastWriteRange(const ferrow_time_range& range) {
        record_.last_write_range = range;
        return option(FERROW_OPTION_LAST_WRITE_RANGE);
    }
    Options& creationRange(const ferrow_time_range& range) {
        record_.creation_range = range;
        return option(FERROW_OPTION_CREATION_RANGE);
    }
    // Space-separated name tags (".ext", "#prefix", "@part").
    Options& nameTags(std::string_view tags) {
        nameTags_ = tags;
        return *this;
    }
    // Adds a glob on the name; an entry passes when any glob matches.
    Options& glob(std::string_view pattern) {
        globs_.emplace_back(pattern);
        return *this;
    }
    // Ignore files read in every directory, separated by spaces.
    Options& ignoreFiles(std::string_view names) {
        ignoreFiles_ = names;
        return *this;
    }
    // Adds rules, written as an ignore file is, over the whole tree.
    Options& ignoreRules(std::string_view rules) {
        ignoreRules_.emplace_back(rules);
        return *this;
    }
    // Each repository's own excludes, below `globalRules` (the text of git's
    // global excludes file).
    Options& repositoryExcludes(std::string_view globalRules = std::string_view()) {
        repositoryExcludes_ = std::string(globalRules);
        return *this;
    }
    // `filter(const Directory&)` returns Descent; its calls overlap, see the
    // thread rules at the top.
    template <class Filter>
    Options& directoryFilter(Filter filter) {
        filter_ = std::move(filter);
        return *this;
    }
    // `handler(const Failure&)` returns void or Flow.
    template <class Handler>
    Options& errorHandler(Handler handler) {
        onError_ = [handler = std::move(handler)](const Failure& failure) mutable {
            return detail::verdictOf(handler, failure) != 0 ? Flow::stop : Flow::proceed;
        };
        return *this;
    }

    ferrow_options& record() noexcept { return record_; }
    const ferrow_options& record() const noexcept { return record_; }

private:
    friend class Search;

    ferrow_options record_{};
    std::vector<std::string> roots_;
    std::string nameTags_;
    std::vector<std::string> globs_;
    std::string ignoreFiles_;
    std::vector<std::string> ignoreRules_;
    std::optional<std::string> repositoryExcludes_;
    std::function<Descent(const Directory&)> filter_;
    std::function<Flow(const Failure&)> onError_;
};

// One search: owns its handle and frees it on destruction, which cancels a
// run under way and waits for its end. Move-only; a moved-from Search throws
// Error with FERROW_EINVAL from run(). Not thread-safe but for cancel().
class Search {
public:
    Search() : callables_(std::make_unique<detail::Callables>()) {
        detail::check(ferrow_search_new(&handle_), nullptr);
    }
    ~Search() { ferrow_search_free(handle_); }
    Search(Search&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), callables_(std::move(other.callables_)) {}
    Search& operator=(Search&& other) noexcept {
        if (this != &other) {
            ferrow_search_free(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
            callables_ = std::move(other.callables_);
        }
        return *this;
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Applies `options`, then searches and returns once the run has ended; no
    // callable runs after it returns. `onEntry(const Entry&)` returns void or
    // Flow. Throws Error for a refused setting or a root's own failure (after
    // the other roots were searched), or what a callable threw.
    template <class OnEntry>
    Ending run(const Options& options, OnEntry&& onEntry) {
        configure(options);
        using Callable = std::remove_reference_t<OnEntry>;
        detail::EntryCall<Callable> call{&onEntry, callables_.get()};
        detail::check(ferrow_search_set_entry_callback(handle_, detail::entryTrampoline<Callable>, &call), handle_);
        // The library must not keep a pointer to this frame past the run.
        struct ClearEntryCallback {
            ferrow_search* handle;
            ~ClearEntryCallback() { ferrow_search_set_entry_callback(handle, nullptr, nullptr); }
        } clearing{handle_};
        const int code = ferrow_search_run(handle_);
        return callables_->endingOf(code, handle_);
    }

    // Stops the run under way, or else the next one (the C interface keeps a
    // cancel until a run spends it). Any thread, the callables included.
    void cancel() noexcept { ferrow_search_cancel(handle_); }

    // The C handle, for what this layer does not cover; still owned here.
    ferrow_search* handle() const noexcept { return handle_; }

private:
    friend class Pull;

    // Sets every setting of `options` on the handle. The first call refuses a
    // run under way (FERROW_EBUSY), so the callables are never replaced while
    // a worker may call them.
    void configure(const Options& options) {
        requireHandle();
        ferrow_search* const search = handle_;
        detail::check(ferrow_search_set_options(search, &options.record_), search);
        detail::check(ferrow_search_clear_roots(search), search);
        for (const std::string& root : options.roots_)
            detail::check(ferrow_search_add_root(search, root.data(), detail::lengthOf(root)), search);
        detail::check(
            ferrow_search_set_name_tags(search, options.nameTags_.data(), detail::lengthOf(options.nameTags_)), search);
        detail::check(ferrow_search_clear_globs(search), search);
        for (const std::string& glob : options.globs_)
            detail::check(ferrow_search_add_glob(search, glob.data(), detail::lengthOf(glob)), search);
        detail::check(
            ferrow_search_set_ignore_files(search, options.ignoreFiles_.data(), detail::lengthOf(options.ignoreFiles_)),
            search);
        detail::check(ferrow_search_clear_ignore_rules(search), search);
        for (const std::string& rules : options.ignoreRules_)
            detail::check(ferrow_search_add_ignore_rules(search, rules.data(), detail::lengthOf(rules)), search);
        const std::string globalRules = options.repositoryExcludes_.value_or(std::string());
        detail::check(ferrow_search_set_repository_excludes(search, options.repositoryExcludes_ ? 1 : 0,
                                                            globalRules.data(), detail::lengthOf(globalRules)),
                      search);

        callables_->filter = options.filter_;
        callables_->onError = options.onError_;
        callables_->forgetFailure();
        detail::check(ferrow_search_set_directory_filter(search, options.filter_ ? detail::filterTrampoline : nullptr,
                                                         callables_.get()),
                      search);
        detail::check(ferrow_search_set_error_callback(search, options.onError_ ? detail::errorTrampoline : nullptr,
                                                       callables_.get()),
                      search);
    }

    // A moved-from search has neither handle nor callables.
    void requireHandle() const {
        if (!handle_)
            throw Error(FERROW_EINVAL, std::string(ferrow_strerror(FERROW_EINVAL)) + ": the search was moved");
    }

    ferrow_search* handle_ = nullptr;
    std::unique_ptr<detail::Callables> callables_;
};

// A run the host iterates instead of being called: the entries come to the
// host's own thread, batch after batch, and no host code runs on a worker
// but the directory filter and the error handler. It is a search of its own,
// started by the constructor; destroying it, even halfway, cancels the run
// and waits for its end. An input range: iterate it once.
//
//   ferrow::Pull pull(options);
//   for (const ferrow::Entry& entry : pull) ...;   (may throw Error)
//   if (pull.ending() == ferrow::Ending::cancelled) ...;
class Pull {
public:
    explicit Pull(const Options& options) {
        search_.configure(options);
        detail::check(ferrow_search_start(search_.handle_), search_.handle_);
    }

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        iterator() = default;
        Entry operator*() const { return Entry(pull_->batch_[pull_->index_]); }
        iterator& operator++() {
            if (!pull_->advance()) pull_ = nullptr;
            return *this;
        }
        bool operator==(const iterator& other) const { return pull_ == other.pull_; }
        bool operator!=(const iterator& other) const { return pull_ != other.pull_; }

    private:
        friend class Pull;
        explicit iterator(Pull* pull) : pull_(pull) {}
        Pull* pull_ = nullptr;
    };

    // Waits for the first entry; throws as advancing does.
    iterator begin() { return iterator(index_ < count_ || takeBatch() ? this : nullptr); }
    iterator end() { return iterator(); }

    // How the run ended, once the iteration has reached its end.
    std::optional<Ending> ending() const noexcept { return ending_; }

    // Stops the run: the iteration ends at its next step, with
    // Ending::cancelled unless the run had already finished. Any thread, the
    // filter and the error handler included.
    void cancel() noexcept {
        if (search_.callables_) search_.callables_->pullCancelled.store(true);
        search_.cancel();
    }

private:
    // Moves to the next entry; false at the end of the run.
    bool advance() { return (++index_ < count_ && !search_.callables_->pullCancelled.load()) || takeBatch(); }

    // Waits for the next batch; false at the end, throwing what a callable
    // threw or the run's failure.
    bool takeBatch() {
        index_ = count_ = 0;
        if (over_) return false;
        search_.requireHandle();
        for (;;) {
            const int code = ferrow_search_next(search_.handle_, &batch_, &count_, -1);
            if (code == FERROW_OK || code == FERROW_ETIMEDOUT) {
                // After cancel() the entries still queued are dropped while
                // the run winds down.
                if (count_ > 0 && !search_.callables_->pullCancelled.load()) return true;
                count_ = 0;
                continue;
            }
            // The run has ended, so no later call may ask for more.
            over_ = true;
            ending_ = search_.callables_->endingOf(code == FERROW_EITEROVER ? FERROW_OK : code, search_.handle_);
            return false;
        }
    }

    Search search_;
    const ferrow_entry* batch_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t index_ = 0;
    bool over_ = false;
    std::optional<Ending> ending_;  // set at a clean end
};

}  // namespace ferrow

#endif  // FERROW_FERROW_HPP
