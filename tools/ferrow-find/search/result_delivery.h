// The delivery path of a search: what happens to each entry the library
// hands over, in four small steps. The library serialises deliveries, so
// nothing here is thread-safe, and needs not be, except the count that the
// progress reporter reads from its own thread.
//
//   deliver -> ResultFilter::accepts     the tests the tag cannot make
//           -> ResultCount::add          count; at --max-results, stop
//           -> handToCommand             -x / -X take the path, or else
//           -> ResultWriter::write       the output form
#ifndef FERROW_FIND_SEARCH_RESULT_DELIVERY_H
#define FERROW_FIND_SEARCH_RESULT_DELIVERY_H

#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "exec/command_runner.h"
#include "filter/result_filter.h"
#include "output/result_writer.h"

namespace ferrow_find {

// The accepted results so far, and the limit of --max-results (0: none).
class ResultCount {
public:
    // `kept` false: nobody reads the count, so it is not kept; its cache line
    // would otherwise move to the core of every delivery.
    ResultCount(bool kept, std::uint64_t limit) : kept_(kept), limit_(limit) {}

    // Deliveries never overlap, so a plain load and store do; only the
    // progress reporter reads the count from another thread. The result that
    // reaches the limit is still delivered; the search is asked to stop.
    void add() {
        if (!kept_) return;
        const std::uint64_t count = matched_.load(std::memory_order_relaxed) + 1;
        matched_.store(count, std::memory_order_relaxed);
        if (count == limit_) {
            limitReached_ = true;
            FileSearch_Abort();
        }
    }

    bool limitReached() const { return limitReached_; }
    const std::atomic<std::uint64_t>& matched() const { return matched_; }

private:
    const bool kept_;
    const std::uint64_t limit_;
    std::atomic<std::uint64_t> matched_{0};
    bool limitReached_ = false;  // by the serialised delivery; read after a search
};

class ResultDelivery {
public:
    // Exactly one of `commands` and `writer` is set.
    ResultDelivery(const ResultFilter& results, ResultCount& count, CommandRunner* commands, ResultWriter* writer)
        : results_(results), count_(count), commands_(commands), writer_(writer) {}

    // `file` is the callback's own copy; the writer may move from it.
    void deliver(FoundFile& file, const EntryInfo& info) {
        if (count_.limitReached() || !results_.accepts(file, info)) return;
        count_.add();
        if (commands_ != nullptr)
            handToCommand(file);
        else
            writer_->write(std::move(file), info);
    }

private:
    void handToCommand(const FoundFile& file) {
        commands_->add(file.fullPath);
        // As when the output itself cannot be written.
        if (commands_->readerWentAway()) FileSearch_Abort();
    }

    const ResultFilter& results_;
    ResultCount& count_;
    CommandRunner* const commands_;
    ResultWriter* const writer_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_SEARCH_RESULT_DELIVERY_H
