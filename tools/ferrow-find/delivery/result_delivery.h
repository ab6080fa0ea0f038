// The delivery path of a search: what happens to each entry the library
// hands over, in four small steps. The library serialises deliveries, so
// nothing here is thread-safe, and needs not be, except the count that the
// progress reporter reads from its own thread.
//
//   deliver -> ResultFilter::accepts     the tests the tag cannot make
//           -> ResultCount::add          count; at --max-results, stop
//           -> SortedResults::hold       with --sort: held until the end, or else
//           -> handToCommand             -x / -X take the path, or else
//           -> ResultWriter::write       the output form
//
// With --sort, handHeldResults hands the held results on, sorted, once
// every search has ended, and --max-results keeps the first of them (the
// search is then never stopped early).
#ifndef FERROW_FIND_DELIVERY_RESULT_DELIVERY_H
#define FERROW_FIND_DELIVERY_RESULT_DELIVERY_H

#include <ferrow/ferrow.h>
#include <ferrow/search_options.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "delivery/sorted_results.h"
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
    // After the sorted results were cut to --max-results.
    void setMatched(std::uint64_t count) { matched_.store(count, std::memory_order_relaxed); }
    const std::atomic<std::uint64_t>& matched() const { return matched_; }

private:
    const bool kept_;
    const std::uint64_t limit_;
    std::atomic<std::uint64_t> matched_{0};
    bool limitReached_ = false;  // by the serialised delivery; read after a search
};

class ResultDelivery {
public:
    // Exactly one of `commands` and `writer` is set; `sorted` only with
    // --sort.
    ResultDelivery(const ResultFilter& results, ResultCount& count, CommandRunner* commands, ResultWriter* writer,
                   SortedResults* sorted = nullptr)
        : results_(results), count_(count), commands_(commands), writer_(writer), sorted_(sorted) {}

    // `file` is the callback's own copy; the writer may move from it.
    void deliver(FoundFile& file, const EntryInfo& info) {
        if (count_.limitReached() || !results_.accepts(file, info)) return;
        count_.add();
        if (sorted_ != nullptr)
            sorted_->hold(makeResultRecord(std::move(file), info));
        else if (commands_ != nullptr)
            handToCommand(file);
        else
            writer_->write(std::move(file), info);
    }

    // With --sort, after the last search: hands on the first `limit` (0:
    // all) of the held results in their order.
    void handHeldResults(const Options& options, std::uint64_t limit) {
        if (sorted_ == nullptr) return;
        std::vector<ResultRecord>& records = sorted_->sort(options.sortKey, options.reverse, limit);
        if (limit > 0) count_.setMatched(records.size());
        for (ResultRecord& record : records) {
            if (commands_ != nullptr) {
                handToCommand(record.file);
                if (commands_->readerWentAway()) break;
            } else {
                writer_->write(std::move(record));
            }
        }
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
    SortedResults* const sorted_;
};

}  // namespace ferrow_find

#endif  // FERROW_FIND_DELIVERY_RESULT_DELIVERY_H
