/*
 * Spreads a loop's iterations over the workers and the calling thread. ForEach publishes the loop
 * under the mutex and raises generation_ to wake the workers, then every thread draws indices from
 * one shared counter. The caller returns only after each worker has reported in, so body stays
 * alive while it can be called.
 */
#include "segm/thread_pool.h"

#include <algorithm>

namespace segm {

ThreadPool::ThreadPool(unsigned threads)
{
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    workers_.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool()
{
    {
        // Setting stop_ under the lock keeps a worker from missing the wake between testing its
        // condition and falling asleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void ThreadPool::RunShare()
{
    for (;;) {
        if (failed_.load(std::memory_order_relaxed))
            return;
        // The atomic add gives out no index twice: with count_ 3, draws 0 to 2 run and later ones
        // end the share.
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_)
            return;
        try {
            (*body_)(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!error_)
                error_ = std::current_exception();
            failed_.store(true, std::memory_order_relaxed);
        }
    }
}

void ThreadPool::WorkerLoop()
{
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing generations filters out spurious wakes and lets a worker that was late to
            // wait still join the loop.
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            seen = generation_;
        }
        RunShare();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++finished_;
        }
        done_.notify_all();
    }
}

void ThreadPool::ForEach(std::size_t n, const std::function<void(std::size_t)>& body)
{
    if (n == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ = &body;
        count_ = n;
        next_.store(0, std::memory_order_relaxed);
        failed_.store(false, std::memory_order_relaxed);
        error_ = nullptr;
        finished_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    RunShare();
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Every worker takes part in every loop, so none can still be in
        // this one when the next begins.
        done_.wait(lock, [&] { return finished_ == workers_.size(); });
        body_ = nullptr;
        error = error_;
        error_ = nullptr;
    }
    // Rethrown after the lock is released and the loop's state cleared, so the pool can run
    // another loop.
    if (error)
        std::rethrow_exception(error);
}

void parallel_for(ThreadPool* pool, std::size_t n, const std::function<void(std::size_t)>& body)
{
    if (pool && pool->size() > 1 && n > 1) {
        pool->ForEach(n, body);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        body(i);
}

} // namespace segm
