#include "sv/merge/thread_pool.h"

#include <algorithm>
#include <exception>

namespace merge {

// Lives on the stack of the thread that called Run; every access is under the
// pool's mutex, and Run returns only once every started task has been counted.
struct ThreadPool::Job {
    FunctionRef<void(std::size_t)> task;
    std::size_t count;
    std::size_t next = 0;
    std::size_t done = 0;
    std::exception_ptr error;
};

ThreadPool::ThreadPool(unsigned workers)
{
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        threads_.emplace_back([this] { Work(); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

// Takes the next index of the job (the caller holds the lock), runs it
// unlocked and counts it.
void ThreadPool::RunOne(Job& job, std::size_t index, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    std::exception_ptr error;
    try {
        job.task(index);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (error && !job.error)
        job.error = error;
    ++job.done;
}

void ThreadPool::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        Job& job = *queue_.front();
        const std::size_t index = job.next++;
        if (job.next == job.count)
            queue_.pop_front();
        RunOne(job, index, lock);
        if (job.done == job.count)
            finished_.notify_all();
    }
}

void ThreadPool::Run(std::size_t count, FunctionRef<void(std::size_t)> task)
{
    if (count == 0)
        return;
    Job job{task, count, 0, 0, nullptr};
    std::unique_lock<std::mutex> lock(mutex_);
    if (count > 1 && !threads_.empty()) {
        queue_.push_back(&job);
        wake_.notify_all();
    }
    while (job.next < job.count) {
        const std::size_t index = job.next++;
        if (job.next == job.count) {
            const auto it = std::find(queue_.begin(), queue_.end(), &job);
            if (it != queue_.end())
                queue_.erase(it);
        }
        RunOne(job, index, lock);
    }
    finished_.wait(lock, [&] { return job.done == job.count; });
    if (job.error)
        std::rethrow_exception(job.error);
}

ThreadPool& SharedThreadPool()
{
    static ThreadPool pool(std::max(1u, std::thread::hardware_concurrency()) - 1u);
    return pool;
}

} // namespace merge
