/*
 * Runs an OutputSink against real pipes and compares what arrives at the read end with what was
 * appended. Records go from append into the sink, from there to the pipe's write end, and in the
 * larger tests a DrainedPipe thread collects them. The order of shutdown matters: the sink is
 * finished and destroyed first, and only then is the write end closed, which lets the reader see
 * the end of the data. The tests cover order and wholeness, several threads, prompt writing of a
 * lone record, and a pipe without a reader.
 */
#include "common/output/output_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrow_tools {
namespace {

// Record lengths below are built from the sink's own block size, so they keep crossing block
// borders if that size changes.
constexpr std::size_t kBlock = OutputSink::kBlockSize;

// A pipe whose read end a thread drains into `received` until the write end
// is closed.
class DrainedPipe {
public:
    DrainedPipe() {
        // Thrown because gtest's ASSERT macros cannot be used in a constructor.
        if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        reader_ = std::thread([this] {
            char buffer[65536];
            ssize_t count;
            // read returns 0 only when the write end is closed, so this loop runs as long as the
            // test may still write. It has to drain alongside the sink, because a pipe holds a
            // limited amount and a full one blocks its writer.
            while ((count = read(fds_[0], buffer, sizeof buffer)) > 0)
                received.append(buffer, static_cast<std::size_t>(count));
        });
    }
    // Closing comes before joining: with the write end open the reader would stay in read and join
    // would never return. After finish() the thread is no longer joinable and the join is skipped.
    ~DrainedPipe() {
        closeWriteEnd();
        if (reader_.joinable()) reader_.join();
        close(fds_[0]);
    }
    int writeEnd() const { return fds_[1]; }
    // Everything written, once the writer is done.
    const std::string& finish() {
        // The join also makes `received` readable without a lock, since the thread that fills it
        // has ended. Call this once: joining a second time throws.
        closeWriteEnd();
        reader_.join();
        return received;
    }

    std::string received;

private:
    void closeWriteEnd() {
        // The -1 keeps the destructor, which runs after finish(), from closing the same number
        // again when it may already belong to another file.
        if (fds_[1] >= 0) close(fds_[1]);
        fds_[1] = -1;
    }
    int fds_[2];
    std::thread reader_;
};

TEST(OutputSink, WritesEveryRecordWholeAndInOrderThenTheTrailer) {
    struct Case {
        const char* name;
        std::size_t records;
        std::size_t recordLength;
    } cases[] = {
        {"many short records over more blocks than circulate", 40000, 99},
        {"records that do not divide the block", 3000, kBlock / 7 + 3},
        {"a record longer than a block", 3, 3 * kBlock + 5},
        {"empty records", 10, 0},
    };
    for (const Case& c : cases) {
        DrainedPipe pipe;
        std::string expected;
        int failures = 0;
        {
            // The sink lives in an inner scope so that it is gone before pipe.finish() closes the
            // descriptor it writes to.
            OutputSink sink(
                pipe.writeEnd(), [&] { ++failures; }, nullptr);
            for (std::size_t index = 0; index < c.records; ++index) {
                // The letter changes with the index, so a swapped or lost neighbour shows in the
                // comparison.
                const std::string text(c.recordLength, static_cast<char>('a' + index % 26));
                // Even records pass the terminator as a separate argument, odd ones carry a NUL at
                // the end of the text. With empty records the terminators are all that is written.
                if (index % 2 == 0) {
                    sink.append(text, '\n');
                    expected += text + '\n';
                } else {
                    sink.append(text + '\0');
                    expected += text + '\0';
                }
            }
            EXPECT_EQ(sink.finish("end\n"), 0) << c.name;
            expected += "end\n";
        }
        const std::string& received = pipe.finish();
        EXPECT_EQ(received.size(), expected.size()) << c.name;
        // EXPECT_TRUE on the comparison keeps a failure from printing megabytes: the first case
        // alone is 40000 records of 100 bytes.
        EXPECT_TRUE(received == expected) << c.name;
        EXPECT_EQ(failures, 0) << c.name;
    }
}

// As the library delivers: several threads, one at a time under a lock, each
// into a lane of its own; then, as between two roots, new threads after
// releaseLanes. Every record arrives whole, and each thread's records in the
// order it appended them.
TEST(OutputSink, RecordsOfEachThreadStayWholeAndInTheirOrder) {
    constexpr int kThreads = 16;
    constexpr int kRecordsPerThread = 20000;
    DrainedPipe pipe;
    {
        OutputSink sink(
            pipe.writeEnd(), [] {}, nullptr);
        std::mutex deliveryLock;
        for (int search = 0; search < 2; ++search) {
            std::vector<std::thread> threads;
            for (int thread = 0; thread < kThreads; ++thread)
                threads.emplace_back([&, thread] {
                    for (int record = 0; record < kRecordsPerThread; ++record) {
                        std::lock_guard<std::mutex> lock(deliveryLock);
                        // Thread 1 of the second search writes record 52 as "17 52..": 1 * 16 + 1,
                        // the record number, then 52 % 50 dots. The varying length moves the
                        // records against the block borders.
                        sink.append(std::to_string(search * kThreads + thread) + " " + std::to_string(record) +
                                        std::string(static_cast<std::size_t>(record % 50), '.'),
                                    '\n');
                    }
                });
            // All threads are joined before releaseLanes, so no append can run while lanes are
            // given back.
            for (std::thread& thread : threads) thread.join();
            sink.releaseLanes();
        }
        EXPECT_EQ(sink.finish(), 0);
    }
    // Indexed by the thread number in the line, 0 to 31 over both searches; holds the record that
    // must come next from that thread.
    std::vector<int> nextRecord(2 * kThreads, 0);
    const std::string& received = pipe.finish();
    std::size_t lines = 0;
    for (std::size_t at = 0; at < received.size();) {
        const std::size_t end = received.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = received.substr(at, end - at);
        const std::size_t space = line.find(' ');
        const int thread = std::stoi(line.substr(0, space));
        // stoi stops at the first dot, so the dots can follow the number directly.
        const int record = std::stoi(line.substr(space + 1));
        ASSERT_EQ(record, nextRecord[thread]) << line;
        // The dots must match the record number, which exposes a line that lost or gained bytes in
        // the middle.
        EXPECT_EQ(std::count(line.begin(), line.end(), '.'), record % 50) << line;
        ++nextRecord[thread];
        ++lines;
        at = end + 1;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(2 * kThreads * kRecordsPerThread));
}

TEST(OutputSink, ShowsRecordsOfASlowSearchBeforeItEnds) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    {
        OutputSink sink(
            fds[1], [] {}, nullptr);
        sink.append(std::string("first"), '\n');
        // Nothing more comes: the writer must still write the record.
        pollfd readable{fds[0], POLLIN, 0};
        // Waits at most ten seconds for data before finish() is called. Only after poll has
        // reported the pipe readable is read called, so a sink that holds the record back fails
        // the test instead of hanging it.
        ASSERT_EQ(poll(&readable, 1, 10000), 1);
        char buffer[16];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        ASSERT_GT(count, 0);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "first\n");
        EXPECT_EQ(sink.finish(), 0);
    }
    close(fds[0]);
    close(fds[1]);
}

TEST(OutputSink, AFailedWriteIsReportedOnceAndLaterRecordsAreDropped) {
    // The default action of SIGPIPE would end the whole test process at the first write. The
    // setting is process-wide and is not restored here.
    signal(SIGPIPE, SIG_IGN);  // as the tool does: a closed pipe shows as EPIPE
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // Closed before the sink exists, so already its first write finds no reader.
    close(fds[0]);
    // Atomic because the callback may run on another thread than the test's.
    std::atomic<int> failures{0};
    {
        OutputSink sink(
            fds[1], [&] { ++failures; }, nullptr);
        // Far more than the blocks in circulation: without the failure this
        // would wait for a reader forever.
        const std::string record(1000, 'x');
        for (std::size_t index = 0; index < 20 * OutputSink::kMostBlocks * kBlock / record.size(); ++index)
            sink.append(record, '\n');
        // finish() returns the errno of the failed write, not just a flag.
        EXPECT_EQ(sink.finish("never\n"), EPIPE);
    }
    EXPECT_EQ(failures.load(), 1);
    close(fds[1]);
}

}  // namespace
}  // namespace ferrow_tools
