#pragma once
// A small pool of worker threads that runs the independent pieces of one job
// (the row bands of a merged frame, for instance). The calling thread works on
// its own job too, so a job started from inside another job never waits for a
// thread that is not coming.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace merge {

// A non-owning reference to a callable, cheap to pass down.
template <class Sig>
class FunctionRef;

template <class R, class... A>
class FunctionRef<R(A...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
    FunctionRef(F&& f) // NOLINT: implicit by design
        : obj_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); })
    {
    }
    R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

private:
    void* obj_;
    R (*call_)(void*, A...);
};

class ThreadPool {
public:
    // workers threads besides the callers; 0 runs every job on its caller.
    explicit ThreadPool(unsigned workers);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool();

    // Threads that can work on one job: the workers and the caller.
    unsigned Concurrency() const { return static_cast<unsigned>(threads_.size()) + 1u; }

    // Runs task(0) ... task(count - 1), in any order and on any of the
    // threads, and returns when all have finished. The first exception a task
    // throws is rethrown here once the others are done.
    void Run(std::size_t count, FunctionRef<void(std::size_t)> task);

private:
    struct Job;
    void Work();
    static void RunOne(Job& job, std::size_t index, std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Job*> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The process's pool: one worker less than the machine has hardware threads.
ThreadPool& SharedThreadPool();

} // namespace merge
