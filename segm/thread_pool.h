#pragma once
// A small pool of worker threads for data-parallel loops whose iterations are
// independent: every iteration writes only its own results, so the outcome
// does not depend on how the iterations are spread over threads.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace segm {

class ThreadPool {
public:
    // threads = 0: one per hardware thread. The calling thread works too, so
    // a pool of n threads starts n - 1 workers.
    explicit ThreadPool(unsigned threads = 0);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    unsigned size() const { return unsigned(workers_.size()) + 1; }

    // body(i) for every i in [0, n); returns when all calls have returned.
    // The first exception thrown by a call is rethrown here (the remaining
    // iterations are skipped). Not re-entrant: one loop at a time per pool.
    void ForEach(std::size_t n, const std::function<void(std::size_t)>& body);

private:
    void WorkerLoop();
    void RunShare();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::uint64_t generation_ = 0;
    bool stop_ = false;
    std::size_t finished_ = 0; // workers done with the current loop
    // The current loop.
    const std::function<void(std::size_t)>* body_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
};

// body(i) for i in [0, n): on the pool when there is one, else in order on
// the calling thread.
void parallel_for(ThreadPool* pool, std::size_t n, const std::function<void(std::size_t)>& body);

} // namespace segm
